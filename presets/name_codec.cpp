/*
 * Decodes an escaped name from left to right and rejects the whole text at the first character
 * that does not fit the scheme.
 */
#include "name_codec.h"

namespace presets {

namespace {

bool IsPlain(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;  // lower case was never written, so it is not accepted either
}

}  // namespace

// The result is gathered in out, so *name stays untouched when this returns false.
bool DecodeName(const QString& encoded, QString* name) {
    QString out;
    if (encoded == QStringLiteral("_")) {
        *name = out;
        return true;
    }
    if (encoded.isEmpty()) return false;
    for (qsizetype i = 0; i < encoded.size();) {
        const QChar c = encoded.at(i);
        if (IsPlain(c)) {
            out += c;
            ++i;
            continue;
        }
        // Refuses an unescaped character such as a space, and also a "_" with nothing after it.
        if (c != u'_' || i + 1 >= encoded.size()) return false;
        if (encoded.at(i + 1) == u'_') {
            out += u'_';
            i += 2;
            continue;
        }
        if (i + 5 > encoded.size()) return false;
        int unit = 0;
        for (int k = 1; k <= 4; ++k) {
            const int h = HexValue(encoded.at(i + k));
            if (h < 0) return false;
            // "_0410" goes 0, 4, 65, 1040, which is U+0410; four digits reach at most 0xFFFF, so
            // the cast loses nothing.
            unit = unit * 16 + h;
        }
        out += QChar(char16_t(unit));
        i += 5;
    }
    *name = out;
    return true;
}

}  // namespace presets

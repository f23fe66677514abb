/*
 * Finds a caption's access key and makes its plain text, reading "&" as a marker and "&&" as a
 * literal ampersand. The two functions share no state.
 */
#include "command_input.h"

namespace controls {

QChar AccessKeyFromCaption(const QString& caption) {
    const qsizetype n = caption.size();
    if (n < 2) {
        return {};
    }
    const qsizetype p = caption.indexOf(QLatin1Char('&'));
    if (p < 0 || p == n - 1) {
        return {};
    }
    if (caption[p + 1] != QLatin1Char('&')) {
        return caption[p + 1].toLower();
    }
    // The search resumes past both halves of "&&": in "Save && &Exit" p is 5, q is 8 and the key
    // is 'e'.
    const qsizetype q = caption.indexOf(QLatin1Char('&'), p + 2);
    if (q < 0 || q == n - 1) {
        return {};
    }
    if (caption[q + 1] != QLatin1Char('&')) {
        return caption[q + 1].toLower();
    }
    return {};
}

QString CaptionWithoutMarkers(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                // Skips the pair's second half, which would otherwise be taken for a marker
                // itself.
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

}  // namespace controls

/*
 * Derives object names and the Tab order from the kForm1Controls table.
 */
#include "form1_controls.h"

#include <algorithm>

namespace ui {

QString ObjectNameOf(const ControlSlot& slot) {
    const QString name =
        QString::fromLatin1(slot.name.data(), static_cast<qsizetype>(slot.name.size()));
    // A slot "Text" with index 0 becomes "Text_0"; a negative index leaves the bare name.
    return slot.index < 0 ? name : name + u'_' + QString::number(slot.index);
}

QList<int> FocusOrder() {
    QList<int> positions;
    for (std::size_t p = 0; p < kForm1Controls.size(); ++p) {
        // A negative rank keeps a control out; the result holds table positions, not ranks.
        if (kForm1Controls[p].focusRank >= 0) positions << static_cast<int>(p);
    }
    std::sort(positions.begin(), positions.end(), [](int a, int b) {
        return kForm1Controls[static_cast<std::size_t>(a)].focusRank <
               kForm1Controls[static_cast<std::size_t>(b)].focusRank;
    });
    return positions;
}

}  // namespace ui

/*
 * Checks at compile time that the control list keeps its stored positions, and derives object
 * names and the focus order from that same list.
 */
#include "form1_controls.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int StoredCount() {
    int n = 0;
    for (const ControlSlot& slot : kForm1Controls) n += StoredKindOf(slot.name) ? 1 : 0;
    return n;
}

}  // namespace

// Stored presets hold their values under these positions: a control added, removed or moved
// in the list above them must not shift them.
static_assert(PositionOf(Control::Combo1) == 7);
// Check boxes are listed from the highest index down: element i sits at position 34 - i.
static_assert(PositionOf(Control::Check1, 26) == 8 && PositionOf(Control::Check1, 0) == 34);
static_assert(PositionOf(Control::Slider4) == 37 && PositionOf(Control::Slider7) == 40);
static_assert(PositionOf(Control::Option1, 1) == 51 && PositionOf(Control::Option1, 0) == 52);
static_assert(PositionOf(Control::Slider2) == 53 && PositionOf(Control::Slider3) == 54);
// StoredKindOf goes by name prefix, so a new control named "Slid..." raises the count and stops
// the build here.
static_assert(StoredCount() == 1 + core::kStatementCount + 2 + 6);

QString ObjectNameOf(const ControlSlot& slot) {
    const QString name =
        QString::fromLatin1(slot.name.data(), static_cast<qsizetype>(slot.name.size()));
    // Only a negative index means a single control; element 0 keeps its suffix, as in "Check1_0".
    return slot.index < 0 ? name : name + u'_' + QString::number(slot.index);
}

QList<int> FocusOrder() {
    QList<int> positions;
    for (std::size_t p = 0; p < kForm1Controls.size(); ++p) {
        if (kForm1Controls[p].focusRank >= 0) positions << static_cast<int>(p);
    }
    // Ranks are unique, so the unstable sort still gives one order: position 52 (rank 0) precedes
    // 51 (rank 1).
    std::sort(positions.begin(), positions.end(), [](int a, int b) {
        return kForm1Controls[static_cast<std::size_t>(a)].focusRank <
               kForm1Controls[static_cast<std::size_t>(b)].focusRank;
    });
    return positions;
}

}  // namespace ui

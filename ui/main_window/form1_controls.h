#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "assessment.h"
#include "preset_catalogue.h"

namespace ui {

// Every control of the main window; a control array (Check1, Option1, Mail) is one name with
// numbered elements.
enum class Control {
    Picture1,
    Combo2,
    Command1,
    Command2,
    Command3,
    Label11,
    Frame1,
    Combo1,
    Check1,
    Label10,
    Frame3,
    Slider4,
    Slider5,
    Slider6,
    Slider7,
    Label5,
    Label15,
    Label14,
    Label9,
    Label8,
    Label7,
    Label6,
    Label4,
    Frame2,
    Panel3d1,
    Option1,
    Slider2,
    Slider3,
    Label1,
    Label13,
    Label12,
    Label3,
    Label2,
    Mail,
    Image1,
    Label18,
};

struct ControlSlot {
    Control control = Control::Picture1;
    std::string_view name;  // "Check1"
    int index = -1;         // the element of a control array; -1 for a single control
    int focusRank = -1;     // place in the focus order; -1 when the control takes no focus
};

// 36 names; Check1 has one element per statement, Option1 two.
inline constexpr std::size_t kForm1ControlCount = 36 + (core::kStatementCount - 1) + 1;

namespace detail {

constexpr std::array<ControlSlot, kForm1ControlCount> MakeForm1Controls() {
    std::array<ControlSlot, kForm1ControlCount> list{};
    std::size_t n = 0;
    const auto add = [&](Control control, std::string_view name, int index = -1, int rank = -1) {
        list[n++] = {control, name, index, rank};
    };
    // Focus: the sex pair, Slider2 .. Slider7, the statements in index order, the health list,
    // the preset box, delete, calculate, save.
    constexpr int kFirstCheckRank = 8;
    constexpr int kAfterChecks = kFirstCheckRank + core::kStatementCount;
    add(Control::Picture1, "Picture1");
    add(Control::Combo2, "Combo2", -1, kAfterChecks + 1);
    add(Control::Command1, "Command1", -1, kAfterChecks + 3);
    add(Control::Command2, "Command2", -1, kAfterChecks + 4);
    add(Control::Command3, "Command3", -1, kAfterChecks + 2);
    add(Control::Label11, "Label11");
    add(Control::Frame1, "Frame1");
    add(Control::Combo1, "Combo1", -1, kAfterChecks);
    for (int i = core::kStatementCount - 1; i >= 0; --i)
        add(Control::Check1, "Check1", i, kFirstCheckRank + i);
    add(Control::Label10, "Label10");
    add(Control::Frame3, "Frame3");
    add(Control::Slider4, "Slider4", -1, 4);
    add(Control::Slider5, "Slider5", -1, 5);
    add(Control::Slider6, "Slider6", -1, 6);
    add(Control::Slider7, "Slider7", -1, 7);
    add(Control::Label5, "Label5");
    add(Control::Label15, "Label15");
    add(Control::Label14, "Label14");
    add(Control::Label9, "Label9");
    add(Control::Label8, "Label8");
    add(Control::Label7, "Label7");
    add(Control::Label6, "Label6");
    add(Control::Label4, "Label4");
    add(Control::Frame2, "Frame2");
    add(Control::Panel3d1, "Panel3d1");
    // The pair is one stop: the arrow keys move between the two.
    add(Control::Option1, "Option1", 1, 1);
    add(Control::Option1, "Option1", 0, 0);
    add(Control::Slider2, "Slider2", -1, 2);
    add(Control::Slider3, "Slider3", -1, 3);
    add(Control::Label1, "Label1");
    add(Control::Label13, "Label13");
    add(Control::Label12, "Label12");
    add(Control::Label3, "Label3");
    add(Control::Label2, "Label2");
    add(Control::Mail, "Mail", 0);
    add(Control::Image1, "Image1");
    add(Control::Label18, "Label18");
    if (n != list.size()) throw "kForm1ControlCount does not match the list";
    return list;
}

}  // namespace detail

// The main window's controls in definition order. A control's place in this list is its
// position, and presets store its value under "C" + position: never reorder or insert.
inline constexpr std::array<ControlSlot, kForm1ControlCount> kForm1Controls =
    detail::MakeForm1Controls();

// The position of a control (of an array's element), -1 when there is no such control.
constexpr int PositionOf(Control control, int index = -1) {
    for (std::size_t p = 0; p < kForm1Controls.size(); ++p) {
        if (kForm1Controls[p].control == control && kForm1Controls[p].index == index)
            return static_cast<int>(p);
    }
    return -1;
}

// Which controls a preset stores, and as what: decided by the name alone, so that a new
// check box, option button or slider is stored without further ado.
constexpr std::optional<presets::InputKind> StoredKindOf(std::string_view name) {
    if (name.starts_with("Chec")) return presets::InputKind::Check;
    if (name.starts_with("Opti")) return presets::InputKind::Option;
    if (name.starts_with("Slid")) return presets::InputKind::Slider;
    if (name == "Combo1") return presets::InputKind::Combo;
    return std::nullopt;
}

// The object name: "Slider4", or "Check1_5" for an array's element.
QString ObjectNameOf(const ControlSlot& slot);

// The positions of the controls that take the focus, in focus order.
QList<int> FocusOrder();

}  // namespace ui

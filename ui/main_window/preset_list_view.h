#pragma once

class QComboBox;

namespace ui {

// Lets the box's list drop down without measuring every entry: the entries are one line of one
// font each, so every row is as high as the first.
void LayOutListAsUniformRows(QComboBox& box);

}  // namespace ui

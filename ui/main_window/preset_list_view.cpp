/*
 * Turns on uniform row heights when the box's view is a QListView.
 */
#include "preset_list_view.h"

#include <QComboBox>
#include <QListView>

namespace ui {

void LayOutListAsUniformRows(QComboBox& box) {
    if (auto* list = qobject_cast<QListView*>(box.view())) list->setUniformItemSizes(true);
}

}  // namespace ui

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "history_store.h"

namespace ui {

// A name's history as CSV for a spreadsheet: UTF-8 with a byte-order mark, ";" between fields
// and decimal commas, as Russian spreadsheets read them; one row per entry, newest first.
QByteArray HistoryCsv(const QList<presets::HistoryEntry>& entries);
// The same for every entry kept under name in the store, read a page at a time; nothing if a
// read failed (the store's LastFailure says why), never a part of the history.
std::optional<QByteArray> HistoryCsv(const presets::HistoryStore& store, const QString& name);

}  // namespace ui

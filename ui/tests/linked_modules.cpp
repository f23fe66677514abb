// The history and print module, linked into the test instead of loaded from its file.
#include <QtPlugin>

Q_IMPORT_PLUGIN(HistoryAndPrintPlugin)

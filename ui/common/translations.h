#pragma once

#include <QString>

namespace ui {

// The toolkit's own texts (standard buttons, context menus, dialogs) in Russian and the Russian
// locale, whatever the user's language settings say. May be called before the application object
// exists: the work is then done as it is created.
void UseRussian();
// The same for the application object that exists now, and for it alone: the command line's,
// which the windows' does not follow in the same process.
void UseRussianNow();

// Whether the toolkit's Russian translation was found and loaded into the running application.
bool ToolkitTranslationLoaded();

// Where the toolkit's Russian translation is looked for: the toolkit's translations folder.
QString ToolkitTranslationFolder();

}  // namespace ui

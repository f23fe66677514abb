#pragma once

#include <QString>

namespace ui {

// Where the modules the program loads are: at the same path relative to the program in the
// build tree as where they are installed. Found from the program's own file as the kernel
// names it, with or without an application object; empty when neither can tell.
QString ModulePath(const QString& fileName);

// Whether code may be loaded from a file: it runs with all the user's rights, so the file
// must be one that no one but its owner (the system or this user) can change, in a folder
// where no one else can put another in its place.
enum class ModuleFile { Fine, Missing, NotAFile, OthersCanChange };
ModuleFile CheckModuleFile(const QString& path);

}  // namespace ui

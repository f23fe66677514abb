#pragma once

namespace ui {

// Organisation, name and version of this build, for Qt: what the command line needs of the
// program's identity (Qt Core only). Safe to call before any application object exists.
void SetProgramIdentity();

}  // namespace ui

#pragma once

class QApplication;
class QWidget;

namespace ui {

struct ActivationTokens;

// Style, palette, fonts and icon shared by every window; call once before any window exists.
void ConfigureApplication(QApplication& app);

// Brings a running copy's window to the front, with any modal window it has open; tokens are
// those a later start was given by the desktop, for desktops that ask for one.
void BringToFront(QWidget* window);
void BringToFront(QWidget* window, const ActivationTokens& tokens);

// What a start ends with when another copy of the user's runs but did not answer: no window
// was shown and the copy was not brought up. It comes after the command line's codes (1 to 3,
// cli/command_line.h), so that a script tells them apart.
inline constexpr int kExitCopyNotAnswering = 4;

// The program: one copy per user, the main window until it is closed.
int Module1Main(int argc, char* argv[]);

}  // namespace ui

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

// The program: one copy per user, the main window until it is closed.
int Module1Main(int argc, char* argv[]);

}  // namespace ui

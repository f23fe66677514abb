#pragma once

class QApplication;
class QWidget;

namespace ui {

// Style, palette, fonts and icon shared by every window; call once before any window exists.
void ConfigureApplication(QApplication& app);

// Brings a running copy's window to the front, with any modal window it has open.
void BringToFront(QWidget* window);

// The program: one copy per user, the main window until it is closed.
int Module1Main(int argc, char* argv[]);

}  // namespace ui

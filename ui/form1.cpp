/*
 * Sets the window's title and fixes its size in pixels.
 */
#include "form1.h"

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Расчет биологического возраста"));
    setFixedSize(739, 590);
}

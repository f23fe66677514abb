// The yardstick for start-up and memory: a plain Qt Widgets window of the main window's client
// size holding as many stock widgets as it has custom and stock controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(739, 590);

    for (int i = 0; i < 3; ++i) {
        auto* frame = new QGroupBox(QStringLiteral("Frame %1").arg(i), &window);
        frame->setGeometry(5, 53 + i * 120, 729, 110);
    }
    QList<QSlider*> sliders;
    for (int i = 0; i < 6; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, &window);
        slider->setRange(5, 90);
        slider->setGeometry(280, 60 + i * 20, 370, 13);
        sliders.append(slider);
    }
    for (int i = 0; i < 27; ++i) {
        auto* check = new QCheckBox(QStringLiteral("Statement number %1").arg(i), &window);
        check->setGeometry(i < 14 ? 14 : 380, 240 + (i % 14) * 19, 330, 20);
    }
    for (int i = 0; i < 2; ++i) {
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        combo->setEditable(i == 1);
        combo->setGeometry(380 + i * 100, 520, 90, 21);
    }
    for (int i = 0; i < 30; ++i) {
        auto* label = new QLabel(QStringLiteral("Label %1").arg(i), &window);
        label->setGeometry(650, 60 + i * 15, 80, 15);
        // The first slider writes its caption as the main window's age slider does (the drag
        // measured from outside).
        if (i == 0)
            QObject::connect(sliders.first(), &QSlider::valueChanged, label, [label](int value) {
                label->setText(QString::number(value) + QStringLiteral(" лет"));
            });
    }
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QStringLiteral("Button %1").arg(i), &window);
        button->setGeometry(270 + i * 120, 548, 110, 31);
    }
    window.show();
    return app.exec();
}

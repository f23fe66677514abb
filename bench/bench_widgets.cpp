// One drag step and one button paint of the program's controls, each next to the stock Qt
// widget doing the same job under the same style, palette and fonts.
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QWidget>
#include <memory>

#include "age_string.h"
#include "artwork.h"
#include "bench_main.h"
#include "command.h"
#include "fonts.h"
#include "panel3d.h"
#include "slider.h"
#include "twips.h"
#include "window_helpers.h"

namespace {

// Label12 and Slider2 of the main window.
constexpr double kSliderWidth = 5610;
constexpr double kSliderHeight = 195;
constexpr double kCaptionWidth = 885;
constexpr double kCaptionHeight = 225;
constexpr int kStepPixels = 30;

QString AgeCaption(int value) {
    const std::string s = core::AgeString(static_cast<std::int16_t>(value));
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Counts the paints a widget receives, to check that a step really repainted the caption.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void Move(QWidget* target, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)),
                     Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
}

// One step, kept out of line so that an instruction-counting profiler can be limited to it.
[[gnu::noinline]] void DragStep(QWidget* target, QPoint local, QWidget* window);

// Paints what update() marked, now: the repaint the window would do on its next update
// request, ending with the flush of the window's backing store.
void FinishPaint(QWidget* window) {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window, &request);
}

void DragStep(QWidget* target, QPoint local, QWidget* window) {
    Move(target, local, Qt::LeftButton);
    FinishPaint(window);
}

// One paint of a button, out of line for the same reason.
[[gnu::noinline]] void PaintButton(QWidget* button, bool recipe) {
    if (recipe) static_cast<controls::Command*>(button)->Refresh();
    button->repaint();
}

struct SliderWindow {
    QWidget window;
    QLabel* caption = nullptr;
    PaintCounter counter;

    SliderWindow() {
        window.setFont(ui::SmallFont(true));
        window.resize(739, 60);
        caption = ui::MakeLabel(&window, QStringLiteral("Label12"), QStringLiteral("XX лет"),
                                ui::SmallFont(), 9960, 255, kCaptionWidth, kCaptionHeight);
        caption->installEventFilter(&counter);
    }
    void Show() {
        window.show();
        QCoreApplication::processEvents();
        FinishPaint(&window);
    }
};

void BM_SliderDragStep(benchmark::State& state) {
    SliderWindow w;
    auto* slider = new controls::Slider(&w.window);
    slider->setFont(ui::SmallFont());
    ui::PlaceTwips(slider, 4230, 255, kSliderWidth, kSliderHeight);
    slider->setMax(90);
    slider->setMin(5);
    slider->setValue(20);
    QObject::connect(slider, &controls::Slider::Scroll, &w.window,
                     [&w](int& value) { w.caption->setText(AgeCaption(value)); });
    w.Show();
    QWidget* thumb = slider->childAt(controls::TwipsToPixels(slider->ThumbLeft()) + 2, 2);
    if (!thumb || thumb == static_cast<QWidget*>(slider->Track())) {
        state.SkipWithError("no thumb under the pointer");
        return;
    }
    // The pointer holds the thumb at its middle; each step moves it by kStepPixels.
    const int grip = thumb->width() / 2;
    int direction = 1;
    const int before = w.counter.paints;
    for (auto _ : state) {
        DragStep(thumb, QPoint(grip + direction * kStepPixels, grip), &w.window);
        direction = -direction;
    }
    if (w.counter.paints - before < static_cast<int>(state.iterations()))
        state.SkipWithError("a step did not repaint the caption");
}
BENCHMARK(BM_SliderDragStep);

void BM_QSliderDragStep(benchmark::State& state) {
    SliderWindow w;
    auto* slider = new QSlider(Qt::Horizontal, &w.window);
    slider->setFont(ui::SmallFont());
    ui::PlaceTwips(slider, 4230, 255, kSliderWidth, kSliderHeight);
    slider->setRange(5, 90);
    slider->setValue(20);
    QObject::connect(slider, &QSlider::valueChanged, &w.window,
                     [&w](int value) { w.caption->setText(AgeCaption(value)); });
    w.Show();
    // Take hold of the handle, as a user starting a drag does.
    const QPoint start(slider->width() / 3, slider->height() / 2);
    slider->setSliderPosition(QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(),
                                                              start.x(), slider->width()));
    FinishPaint(&w.window);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(slider->mapToGlobal(start)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    FinishPaint(&w.window);
    if (!slider->isSliderDown()) {
        state.SkipWithError("the press missed the handle");
        return;
    }
    int direction = 1;
    const int before = w.counter.paints;
    for (auto _ : state) {
        DragStep(slider, start + QPoint(direction > 0 ? kStepPixels : 0, 0), &w.window);
        direction = -direction;
    }
    if (w.counter.paints - before < static_cast<int>(state.iterations()))
        state.SkipWithError("a step did not repaint the caption");
}
BENCHMARK(BM_QSliderDragStep);

// Command1 of the main window: look 3, 110 x 31 pixels, caption and 24-pixel picture.
struct ButtonWindow {
    QWidget window;
    ButtonWindow() { window.resize(200, 80); }
    void Show() {
        window.show();
        QCoreApplication::processEvents();
        FinishPaint(&window);
    }
};

const QRect kButtonRect = controls::TwipsRect(1650, 600, 1650, 465);

// The main window's "Рассчитать", shown and hovered by a real pointer move.
controls::Command* HoveredCalculateButton(ButtonWindow& w) {
    auto* button = new controls::Command(&w.window);
    button->setObjectName(QStringLiteral("Command1"));
    button->setFont(ui::SmallFont());
    ui::LoadButtonDesign(button, QStringLiteral("Рассчитать"), resources::CheckIcon(), 24);
    button->setGeometry(kButtonRect);
    w.Show();
    Move(button, button->rect().center(), Qt::NoButton);
    FinishPaint(&w.window);
    return button;
}

void BM_CommandPaintHovered(benchmark::State& state) {
    ButtonWindow w;
    controls::Command* button = HoveredCalculateButton(w);
    if (!button->IsHovered() || button->size() != QSize(110, 31)) {
        state.SkipWithError("the button is not hovered at 110 x 31");
        return;
    }
    const quint64 before = button->FacePaintCount();
    for (auto _ : state) {
        // The whole face from its recipe, then onto the window.
        PaintButton(button, true);
    }
    if (button->FacePaintCount() - before != static_cast<quint64>(state.iterations()))
        state.SkipWithError("the face was not painted every time");
}
BENCHMARK(BM_CommandPaintHovered);

// The same button when only the window asks for a repaint: the face is not painted again.
void BM_CommandRepaintOnly(benchmark::State& state) {
    ButtonWindow w;
    controls::Command* button = HoveredCalculateButton(w);
    for (auto _ : state) PaintButton(button, false);
}
BENCHMARK(BM_CommandRepaintOnly);

void BM_QPushButtonPaintHovered(benchmark::State& state) {
    ButtonWindow w;
    auto* button = new QPushButton(QStringLiteral("Рассчитать"), &w.window);
    button->setFont(ui::SmallFont());
    button->setIcon(resources::CheckIcon());
    button->setIconSize(QSize(24, 24));
    button->setGeometry(kButtonRect);
    w.Show();
    // What the application sets when the pointer enters; the style then draws the hover look.
    button->setAttribute(Qt::WA_UnderMouse, true);
    for (auto _ : state) PaintButton(button, false);
}
BENCHMARK(BM_QPushButtonPaintHovered);

}  // namespace

LUMETRA_BENCHMARK_MAIN();

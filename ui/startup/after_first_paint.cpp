#include "after_first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, int fallbackMs, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work)) {
        window->installEventFilter(this);
        // A timer of the watch's own, gone with it: no wake-up once the work is done.
        fallback_.setSingleShot(true);
        connect(&fallback_, &QTimer::timeout, this, &FirstPaintWatch::Run);
        fallback_.start(fallbackMs);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The paint itself is not held up: the work waits for the next turn.
        if (watched == window_ && event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, &FirstPaintWatch::Run, Qt::QueuedConnection);
        return false;
    }

private:
    void Run() {
        if (!work_) return;
        window_->removeEventFilter(this);
        fallback_.stop();
        const std::function<void()> work = std::move(work_);
        work_ = nullptr;
        deleteLater();
        work();
    }

    QWidget* window_;
    std::function<void()> work_;
    QTimer fallback_;
};

}  // namespace

void AfterFirstPaint(QWidget* window, int fallbackMs, std::function<void()> work) {
    new FirstPaintWatch(window, fallbackMs, std::move(work));
}

}  // namespace ui

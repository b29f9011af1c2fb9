// The user pressing Стій while a call waits: a timer of the event loop ticks every
// 20 ms (its ticks show that the window served its events all along) and, once
// the call has lasted the time given, presses Стій at each tick: RunLevel 0, as
// the Stop command does, or the press given (the menu item with the mouse).
#pragma once
#include "runtime/operation.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <utility>

namespace testsupport {

// Стій once the engine has drawn row stopAtEngineRow of a map: registered with
// the engine in place of the frame's own progress procedure
// (EngineRegisterProgress(&StopAtEngineRow)) once the frame is up.
inline int stopAtEngineRow = 0;
inline std::int32_t StopAtEngineRow(std::int32_t n)
{
    if (n >= stopAtEngineRow)
        RequestStop();
    return EngineProgressCallback(n);
}

class StopPresser {
public:
    explicit StopPresser(qint64 afterMs = 1000, std::function<void()> press = {})
        : afterMs_(afterMs), press_(std::move(press))
    {
        clock_.start();
        tick_.setInterval(20);
        QObject::connect(&tick_, &QTimer::timeout, [this] { Tick(); });
        tick_.start();
    }
    StopPresser(const StopPresser&) = delete;
    StopPresser& operator=(const StopPresser&) = delete;

    void stop() { tick_.stop(); }
    // Counts the time again from now, the timer ticking again.
    void restart()
    {
        clock_.restart();
        tick_.start();
    }
    int ticks() const { return ticks_; }
    bool pressed() const { return pressed_; }
    qint64 elapsed() const { return clock_.elapsed(); }

    std::function<void()> atFirstTick;    // at the first tick (what the user saw first)
    std::function<void()> atFirstPress;   // just before Стій is first pressed

private:
    void Tick()
    {
        if (++ticks_ == 1 && atFirstTick)
            atFirstTick();
        if (clock_.elapsed() < afterMs_)
            return;
        if (!pressed_ && atFirstPress)
            atFirstPress();
        pressed_ = true;
        if (press_)
            press_();
        else
            RunLevel = 0;   // Стій
    }

    qint64 afterMs_;
    std::function<void()> press_;
    QElapsedTimer clock_;
    QTimer tick_;
    int ticks_ = 0;
    bool pressed_ = false;
};

}  // namespace testsupport

#include "platform/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

namespace {
std::function<qint64()> gMonotonic;
std::function<double()> gSeconds;
std::function<void(int)> gSleep;
}

qint64 MonotonicMs()
{
    if (gMonotonic)
        return gMonotonic();
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

double SecondsSinceMidnight()
{
    if (gSeconds)
        return gSeconds();
    const QTime now = QTime::currentTime();
    return now.msecsSinceStartOfDay() / 1000.0;
}

void SleepMs(int ms)
{
    if (gSleep) {
        gSleep(ms);
        return;
    }
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void SetMonotonicSource(std::function<qint64()> source) { gMonotonic = std::move(source); }
void SetSecondsSinceMidnightSource(std::function<double()> source) { gSeconds = std::move(source); }
void SetSleepHook(std::function<void(int)> hook) { gSleep = std::move(hook); }

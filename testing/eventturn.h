// A wait for "whatever the program does later has had its turn", by order instead
// of by time: a marker is posted behind everything already queued for the
// interface thread, and the wait ends once it has run. The turn of the event loop
// that runs it also delivers what the window system has queued by then (on the
// offscreen platform that is every activation, focus, expose and resize it
// makes) and whatever those post in turn; a second marker, posted once the first
// has run, takes in what was posted while the first ran. A check after it sees
// the program as it settled however busy the machine is. It does not wait for
// other threads, other processes or timers set to a later time: wait for what
// those do by its own condition.
#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <memory>

namespace testsupport {

// The bound of a test's wait for a condition (this marker's included): reached
// only when the condition never comes, so generous enough for a loaded machine.
constexpr int kWaitBoundMs = 30000;

[[nodiscard]] inline bool QueuedEventsRan(int boundMs = kWaitBoundMs)
{
    for (int round = 0; round < 2; ++round) {
        auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&ran] { return *ran; }, boundMs))
            return false;
    }
    return true;
}

}  // namespace testsupport

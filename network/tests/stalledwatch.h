// A share that stopped answering, watched from the interface thread: its looks
// stall (testing/stalledfiles.h); once a worker waits on one, the watch (a timer
// of the interface thread, so only while that thread serves its events) notes
// how many looks that thread took there so far and lets the stall go.
#pragma once
#include "runtime/interfacealive.h"
#include "testing/stalledfiles.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class StalledLookWatch {
public:
    explicit StalledLookWatch(const QString& folder)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (testsupport::WaitingLooks() == 0)
                return;
            servedWhileHeld = true;
            looksBeforeRelease = testsupport::MainThreadLooks();
            testsupport::ReleaseStalledFolder();
        });
        testsupport::StallFolder(folder.toStdString());
        timer_.start(5);
    }
    // Ends the watch: the workers done, the looks the interface thread took in
    // all (and the first), the folder no longer stalled.
    void End()
    {
        timer_.stop();
        WaitForWorkers();
        looks = testsupport::MainThreadLooks();
        firstLook = testsupport::FirstMainThreadLook();
        testsupport::StallFolder({});
    }
    ~StalledLookWatch()
    {
        if (timer_.isActive())
            End();
    }

    bool servedWhileHeld = false;
    int looksBeforeRelease = -1;
    int looks = -1;
    std::string firstLook;

private:
    QTimer timer_;
};

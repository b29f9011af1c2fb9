// A clean GPS feed for the live tests: a small units table, injected clock and date,
// recorded lamps, a scratch program folder, and every feed closed afterwards.
#pragma once
#include "live/feedstate.h"
#include "live/gpsfeed.h"
#include "live/nmea.h"
#include "live/settings_vars.h"
#include "live/sockets.h"
#include "network/netmodel.h"
#include "platform/clock.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "testing/testsupport.h"

#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>
#include <map>

// The system's Python, which sees the system's packages (the oracles).
inline QString SystemPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

class LiveFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The worked sentences' status lines are written with ".": the decimal
        // comma has a test of its own.
        QLocale::setDefault(QLocale::c());
        folder = testsupport::scratchDir();
        SetProgramFolder(folder);
        ClearUnits();
        GpsSettings = {};
        GpsSettings.GPSunit = 1;
        GpsSettings.GPSlog = QStringLiteral("GPS.TXT");
        GpsSettings.GPSplay = 2;
        GpsAssembler = {};
        GpsTime.clear();
        UnitsMoved = false;
        LampOffTime = {};
        StatusText.clear();
        SetSecondsSinceMidnightSource([this] { return now; });
        SetCurrentDateSource([] { return QDate(2026, 12, 11); });
        LampHooks.colour = [this](int i, QRgb c) { colour[i] = c; };
        LampHooks.show = [this](int i, bool shown) { visible[i] = shown; };
    }
    void TearDown() override
    {
        CloseGpsLog();
        CloseGpsSerial();
        CloseGpsSockets();
        CloseGpsReplay();
        StopSockets();
        AprsSocket = -1;
        LampHooks = {};
        SetSecondsSinceMidnightSource(nullptr);
        SetCurrentDateSource(nullptr);
        SetHostResolver(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    // Three units, none placed.
    static void ClearUnits()
    {
        InitNetData(1, 3, 1);
        for (UnitRecord& u : Units.raw())
            u = {};
    }
    QString folder;
    double now = 1000;
    std::map<int, QRgb> colour;
    std::map<int, bool> visible;
};

// The worked example sentence with its checksum and CR LF.
inline const QByteArray kWorkedRmc =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

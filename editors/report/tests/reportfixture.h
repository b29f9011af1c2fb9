// A project for the network report: 2 nets, 5 units, 2 systems, a map of 120 km on a
// 1024 x 768 grid centred at 50.5° N, a filled link table and a fixed clock.
//
// Net 1 "Net A" (voice, 144-148 MHz): Alpha, Bravo, Київ-центр and Off map (placed,
// but east of the map). Alpha-Bravo link directly (57/50), Alpha-Київ through one
// relay (45/49), Bravo-Київ link with no relay path (40/0); Off map links nobody.
// Net 2 "Net B" (star, 430 MHz): Alpha, Bravo, Київ-центр; Spare (not placed) is a
// member too and is left out.
#pragma once

#include "editors/report/networkreport.h"
#include "network/netmodel.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "radio/nettopology.h"
#include "runtime/settings_vars.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

class ReportProject : public ::testing::Test {
protected:
    // The report writes numbers with the user's separator; the cases that look at
    // its layout and figures read it with a point, under either locale of the run.
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        BuildReportProject();
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        SetLocalDateTimeSource({});
        SetLaunchRecording(false);
        ClearRecordedLaunches();
        ClearPrompts();
        LinkCache.Redim(1, 1);
    }

public:
    static void BuildReportProject()
    {
        InitNetData(2, 5, 2);
        AppTitle = QStringLiteral("OvxUkr");
        DegreeSign = QStringLiteral("°");   // set at start-up
        NetFileName = QStringLiteral("/data/nets/demo.net");
        MapFileName = QStringLiteral("/data/maps/kyiv.map");
        PropParams.PropagationMode = 0;
        CurrentNet = 1;

        MapRecord = MapRecordType{};
        MapRecord.lon = 30.5f;
        MapRecord.lat = 50.5f;
        MapRecord.size = 120;
        ElevationGrid.Redim(1024, 768);
        ComputeMapCorners(MapRecord);

        struct U { const char* name; float lon, lat, elevation; int16_t flags; };
        const U units[5] = {{"Alpha", 30.3f, 50.4f, 120.5f, 1},
                            {"Bravo", 30.6f, 50.6f, 98.0f, 1},
                            {"Київ-центр", 30.52f, 50.45f, 179.25f, 1},
                            {"Off map", 35.0f, 55.0f, 210.0f, 1},
                            {"Spare", 30.4f, 50.5f, 150.0f, 0}};
        for (int u = 1; u <= 5; ++u) {
            Units(u).name = FixedText(QString::fromUtf8(units[u - 1].name), kUnitNameLength);
            Units(u).lon = units[u - 1].lon;
            Units(u).lat = units[u - 1].lat;
            Units(u).elevation = units[u - 1].elevation;
            Units(u).flags = units[u - 1].flags;
        }

        RadioSystems(1).name = FixedText(QStringLiteral("Handheld"), kSystemNameLength);
        RadioSystems(1).TxPower = 5;
        RadioSystems(1).RxThreshold = -110;
        RadioSystems(1).LineLoss = 1.5f;
        RadioSystems(1).AntennaGain = 2.15f;
        RadioSystems(1).AntennaHeight = 2;
        SystemAntenna(1) = QString();
        RadioSystems(2).name = FixedText(QStringLiteral("Base station with a yagi"), kSystemNameLength);
        RadioSystems(2).TxPower = 25;
        RadioSystems(2).RxThreshold = -117.5f;
        RadioSystems(2).LineLoss = 3;
        RadioSystems(2).AntennaGain = 9;
        RadioSystems(2).AntennaHeight = 20;
        SystemAntenna(2) = QStringLiteral("yagi.ant");
        SystemCableLoss(2) = 0.1f;

        NetRecord& a = Nets(1);
        a.name = FixedText(QStringLiteral("Net A"), kNetNameLength);
        a.Topology = 256;
        a.FreqMin = 144;
        a.FreqMax = 148;
        a.Polarization = 1;
        a.Refractivity = 301;
        a.Conductivity = 0.005f;
        a.Permittivity = 15;
        a.Climate = 5;
        a.VariabilityMode = 0;
        a.PctSituation = 70;
        NetExtraLoss(1) = 0;
        for (int u = 1; u <= 4; ++u)
            NetMember(1, u) = 0x80 | (u == 1 ? 0 : 1);
        NetMemberSystem(1, 1) = 1;
        NetMemberSystem(1, 2) = 2;   // the yagi, pointed by azimuth and tilt
        NetMemberAzimuth(1, 2) = 450;
        NetMemberTilt(1, 2) = 50;
        NetMemberSystem(1, 3) = 1;
        NetMemberHeight(1, 3) = 12.5f;
        NetMemberSystem(1, 4) = 1;

        NetRecord& b = Nets(2);
        b.name = FixedText(QStringLiteral("Net B"), kNetNameLength);
        b.Topology = 256 + 1;
        b.FreqMin = 430;
        b.FreqMax = 430;
        b.Polarization = 0;
        b.Refractivity = 280;
        b.Conductivity = 0.01f;
        b.Permittivity = 25;
        b.Climate = 6;
        b.VariabilityMode = 103;
        b.PctTime = 50;
        b.PctLocation = 60;
        b.PctSituation = 90;
        NetExtraLoss(2) = 12.5;
        for (int u : {1, 2, 3, 5})
            NetMember(2, u) = 0x80 | (u == 1 ? 0 : 1);
        for (int u = 1; u <= 5; ++u)
            NetMemberSystem(2, u) = 1;

        LinkCache.Redim(2, 5);
        SetLink(1, 1, 2, 57, 50);
        SetLink(1, 1, 3, 45, 49);
        SetLink(1, 2, 3, 40, 0);
        SetLink(2, 1, 2, 55, 50);
        SetLink(2, 1, 3, 48, 0);

        SetLocalDateTimeSource([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)); });
    }

    // Units a < b of net: their direct value and relay value.
    static void SetLink(int net, int a, int b, int direct, int relay)
    {
        LinkCache.Set(net, b, a, static_cast<uint8_t>(direct));
        LinkCache.Set(net, a, b, static_cast<uint8_t>(relay));
    }
};

// A project of 3 nets, 4 units and 2 systems for the network properties window.
#pragma once

#include "editors/nets/netedit.h"
#include "editors/nets/ui/frmnet.h"
#include "network/coveragesettings.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "platform/promptsink.h"
#include "radio/linkgeometry.h"
#include "radio/linkstate.h"
#include "runtime/operation.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QPalette>

#include <cmath>
#include <memory>

// Puts the shared project and window state back to known values before each test, as the models
// keep it in globals that an earlier test may have changed. Tests rely on the exact values set
// here, so a change to one can break expectations elsewhere.
class NetProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three nets, four units, two systems. This comes first because the entries filled below
        // are numbered from 1 up to these counts.
        InitNetData(3, 4, 2);
        const char* names[4] = {"Alpha", "Bravo", "Charlie", "Delta"};
        const float lon[4] = {30.0f, 30.5f, 31.0f, 30.0f};
        const float lat[4] = {50.0f, 50.3f, 49.8f, 50.0f};
        for (int u = 1; u <= 4; ++u) {
            Units(u).name = FixedText(QString::fromLatin1(names[u - 1]), kUnitNameLength);
            Units(u).lon = lon[u - 1];
            Units(u).lat = lat[u - 1];
            // Gives 110, 120, 130 and 140; Alpha and Delta share one position but differ in
            // elevation.
            Units(u).elevation = 100.0f + 10 * u;
        }
        Units(3).flags = 0;   // disabled
        // The leading blanks make this stored name differ from its trimmed text.
        Nets(1).name = FixedText(QStringLiteral("  North net"), kNetNameLength);
        Nets(2).name = FixedText(QStringLiteral("South net"), kNetNameLength);
        Nets(3).name = FixedText(QStringLiteral("Data net"), kNetNameLength);
        Nets(2).FreqMin = 430;
        Nets(2).FreqMax = 440;
        Nets(2).Topology = 256 + 1;
        Nets(3).Topology = 256 + 2;
        Nets(3).MaxRelays = 3;
        NetExtraLoss(1) = 0;
        NetExtraLoss(2) = 12.5;
        // Net 1: Alpha commands on system 1, Bravo is subordinate on system 2 with an own
        // height and a fixed direction; Charlie is no member but keeps a role.
        NetMember(1, 1) = 0x80;
        // 0x80 marks a member and the low bits are the role, so 0x81 is a member with role 1, and
        // 0x02 is role 2 without membership.
        NetMember(1, 2) = 0x81;
        NetMember(1, 3) = 0x02;
        NetMemberSystem(1, 2) = 2;
        NetMemberHeight(1, 2) = 12.5f;
        // Angles are held in tenths of a degree: 450 is 45.0 and -20 is -2.0.
        NetMemberAzimuth(1, 2) = 450;
        NetMemberTilt(1, 2) = -20;
        NetMember(2, 3) = 0x80;
        NetMember(2, 4) = 0x81;
        NetMemberSystem(2, 4) = 2;
        RadioSystems(1).name = FixedText(QStringLiteral("Handheld"), kSystemNameLength);
        RadioSystems(2).name = FixedText(QStringLiteral("Base"), kSystemNameLength);
        RadioSystems(1).AntennaHeight = 2;
        RadioSystems(2).AntennaHeight = 20;
        RadioSystems(2).AntennaGain = 9;
        SystemAntenna(1) = QString();
        SystemAntenna(2) = QStringLiteral("yagi.ant");
        SystemCableLoss(2) = 0.1f;
        CurrentNet = 1;
        RunLevel = 0;
        NetWindowTab = 0;
        NetWindowUnit = 0;
        NetWindowSystem = 0;
        LandCoverMode = false;
        SetSlaveFlag = false;
        NetLineStyle = {175, 181, 129};
        PropParams.PropagationMode = 0;
        NetModified = false;
        // Drops callbacks that may still point into the window of an earlier test.
        NetSystemsPage = {};
        NetEditorHooks = {};
        ClearPrompts();
    }
    void TearDown() override
    {
        // The window goes first, while its page callbacks and hooks are still in place.
        window.reset();
        NetSystemsPage = {};
        NetEditorHooks = {};
        ClearPrompts();
    }
    frmNet* Open()
    {
        // The fixture owns the window; the pointer returned is good until the next Open() or
        // TearDown(). Project values a test changes for the window's start must be set before this
        // call.
        window = std::make_unique<frmNet>();
        return window.get();
    }
    // Reads the colour from the box's palette, where a test can check how the box is marked.
    static QColor TextColour(QLineEdit* box) { return box->palette().color(QPalette::Text); }
    static QColor BackColour(QLineEdit* box) { return box->palette().color(QPalette::Base); }

    std::unique_ptr<frmNet> window;
};

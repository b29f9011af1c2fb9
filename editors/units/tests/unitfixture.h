// A project of 10 units in 2 nets for the unit editor tests.
#pragma once

#include "coverage/plots/coveragestate.h"
#include "editors/units/unithooks.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"

#include <gtest/gtest.h>

#include <QStringList>

// Rebuilds the global project before each test: ten units in two nets, with values computed from
// unit and net numbers so that a swapped or shifted entry shows. Units, nets and tables count from
// 1.
class UnitProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNetData(2, 10, 2);
        for (int u = 1; u <= 10; ++u) {
            Units(u).name = FixedText(QStringLiteral("Unit%1").arg(u), kUnitNameLength);
            Units(u).lon = 30.0f + u;
            Units(u).lat = 50.0f + u;
            Units(u).elevation = 100.0f + u;
            UnitNote(u) = QStringLiteral("note %1").arg(u);
            UnitIcon(u) = uint8_t(u);
            UnitSelected(u) = int16_t(u);
            UnitAntennaFile(u) = QStringLiteral("ant%1.ant").arg(u);
            UnitAntennaAzimuth(u) = float(u * 10);
            UnitAntennaTilt(u) = float(u);
            for (int n = 1; n <= 2; ++n) {
                NetMember(n, u) = uint8_t(0x80 + n);
                // The number names its own place: net 2, unit 3 holds 203.
                NetMemberSystem(n, u) = int16_t(100 * n + u);
                NetMemberHeight(n, u) = float(10 * n + u);
                NetMemberAzimuth(n, u) = int16_t(n * 1000 + u);
                NetMemberTilt(n, u) = int16_t(n * 10 + u);
            }
        }
        LinkCache.Redim(2, 10);
        CurrentUnit = 1;
        PlotUnits = {};
        CombMobile = 0;
        RunLevel = 0;
        UnitFontSize = 0;
        UnitShowIfMember = 0;
        // Emptied before the recorder is set, so no hook from an earlier test stays.
        UnitEditorHooks = {};
        // Writes each redraw request as text, for example unit 4 in mode 1 as "4,1". It captures
        // the fixture, so TearDown must remove it.
        UnitEditorHooks.DrawUnits = [this](int unit, int mode) { draws << QStringLiteral("%1,%2").arg(unit).arg(mode); };
        ClearPrompts();
    }
    void TearDown() override
    {
        UnitEditorHooks = {};
        ClearPrompts();
    }
    // Replaces the project by one unit per name; names[u - 1] bridges the two ways of counting.
    void SetNames(const QStringList& names)
    {
        InitNetData(2, int(names.size()), 2);
        LinkCache.Redim(2, int(names.size()));
        for (int u = 1; u <= names.size(); ++u)
            Units(u).name = FixedText(names[u - 1], kUnitNameLength);
    }
    // Trims the padding so the order can be compared with plain names.
    QStringList Names() const
    {
        QStringList out;
        for (int u = 1; u <= Units.Upper(); ++u)
            out << Units(u).name.trimmed();
        return out;
    }
    QStringList draws;
};

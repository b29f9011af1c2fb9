// The project the coverage dialog tests open: a flat 64 x 64 map with the
// free-space engine (coverage/studies/tests/coveragefixture.h), three placed units
// in two nets (Hill and Tower in "Net 1", Hill and Car in "Net 2"), two radio
// systems and an antenna folder with two pattern files.
#pragma once

#include "coverage/plots/ui/coveragewindows.h"
#include "coverage/studies/tests/coveragefixture.h"
#include "network/netproject.h"
#include "platform/promptsink.h"
#include "radio/settings_vars.h"
#include "render/legend.h"
#include "runtime/commandindex.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "testing/namelists_check.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QWidget>

#include <clocale>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "radio/tests/viewer_request.h"
#include "runtime/commandindex.h"

struct DialogProject {
    std::unique_ptr<CoverageFixture> fx;
    QString folder;

    DialogProject()
    {
        folder = testsupport::scratchDir() + "/dialogs";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + "/antenna");
        QByteArray yagi;
        for (int i = 0; i < 720; ++i)
            yagi += (i < 360 ? QByteArray::number(i < 30 || i > 330 ? 10 : -10) : QByteArray("0")) + "\n";
        testsupport::writeBytes(folder + "/antenna/yagi.ant", yagi);
        testsupport::writeBytes(folder + "/antenna/panel.ant", QByteArray("3\n"));
        AntennaFolder = folder + "/antenna/";
        SettingsFilePath = folder + "/ovx.ini";   // a fresh store: no dialog keys yet
        testsupport::writeBytes(SettingsFilePath, QByteArray());
        fx = std::make_unique<CoverageFixture>(64, 3);
        InitNetData(2, 3, 2);
        Nets(1).name = FixedText("Net 1", kNetNameLength);
        Nets(2).name = FixedText("Net 2", kNetNameLength);
        for (int n = 1; n <= 2; ++n)
            Nets(n).FreqMin = Nets(n).FreqMax = 100;
        RadioSystems(1) = SystemRecord{10, -107, 0, 0, 10, {}};
        RadioSystems(2) = SystemRecord{10, -110, 0, 0, 10, {}};
        SystemAntenna(1) = QStringLiteral("omni.ant");
        SystemAntenna(2) = QStringLiteral("yagi.ant");
        const char* names[3] = {"Hill", "Tower", "Car"};
        for (int u = 1; u <= 3; ++u) {
            Units(u).name = FixedText(QString::fromLatin1(names[u - 1]), kUnitNameLength);
            Units(u).elevation = 100;
            Units(u).flags = 1;
            Units(u).backcolor = 0xFFFFFF;
            UnitAntennaFile(u) = QStringLiteral("omni.ant");
        }
        fx->Place(1, 32, 32);
        fx->Place(2, 10, 10);
        fx->Place(3, 50, 40);
        Member(1, 1, 1);
        Member(1, 2, 1);
        Member(2, 1, 1);
        Member(2, 3, 2);
        PlotUnits = {1, 2, 1};
        NetLineStyle = {175, 181, 129};
        ResetCoverageState();
        PatternViewerOpenings.clear();
        // The pattern viewer records the request it was shown with.
        WindowShownHook = [](const QString& name, QObject*, WindowShow) {
            if (name == QLatin1String("frmAntenna"))
                PatternViewerOpenings.append(PatternViewerRequest());
        };
        ClearPrompts();
    }
    ~DialogProject()
    {
        WindowShownHook = nullptr;
        AntennaFolder.clear();
        SettingsFilePath.clear();
        fx.reset();
    }

    static void Member(int net, int unit, int system)
    {
        NetMember(net, unit) = 0x80;
        NetMemberSystem(net, unit) = int16_t(system);
    }

    // The coverage plot state as a new project leaves it, with no dialog keys stored.
    static void ResetCoverageState()
    {
        DMax = 50;
        DMin = 0.01f;
        AztMin = 0;
        AztMax = 360;
        AztInc = 1;
        AntAzt = 0;
        AntElv = 0;
        ThresholdMode = 1;
        AreaStyle = 1;
        ColorArea = 0x00FFFF;
        FillColor = 0x00FFFF;
        Contour = 0;
        ColorContour = 0;
        PlotFlags = 32;
        CovLow = CovHigh = 0;
        PatternFile = QStringLiteral("omni.ant");
        LegendKind = 0;
        LevelValues = {};
        RainbowNbCol = 12;
        CombSize = 5;
        CombNet = 1;
        CombMobile = 2;
        CombThresholdMode = 1;
        const float ranges[8] = {1, -107, 1, 50, 40, -67, 100, 200};
        for (int i = 0; i < 8; ++i)
            CombThresholds(i) = ranges[i];
        CombFixedRole = 0;
        CombRainbow = 0;
        UseSelection = 0;
        for (int i = 0; i < 12; ++i)
            LevelPalette[size_t(i)] = qRgb(20 * i, 255 - 20 * i, 128);
    }
};

// Runs body once under the C locale and once under uk_UA (decimal comma), or
// reports that uk_UA is not generated.
template <typename Body>
void UnderEachLocale(const Body& body)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"C", "uk_UA.UTF-8"}) {
        if (!std::setlocale(LC_ALL, name)) {
            std::cout << "[ SKIPPED  ] the " << name << " locale is not generated\n";
            continue;
        }
        QLocale::setDefault(name[0] == 'C' ? QLocale::c() : QLocale(QStringLiteral("uk_UA")));
        body(QLocale().decimalPoint());
    }
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(QLocale::c());
}

// A box text with the locale's decimal separator.
inline QString Local(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return s;
}

inline bool IsRed(const QLineEdit* box)
{
    return box->palette().color(QPalette::Text) == QColor(255, 0, 0);
}

// Saves a picture of the dialog into OVX_SHOT_DIR (when set) and the test's output.
inline void SaveDialogPicture(QWidget* w, const QString& name)
{
    w->adjustSize();
    w->show();
    QCoreApplication::processEvents();
    const QImage shot = w->grab().toImage();
    QString dir = qEnvironmentVariable("OVX_SHOT_DIR");
    if (dir.isEmpty())
        dir = testsupport::scratchDir();
    QDir().mkpath(dir);
    shot.save(dir + QLatin1Char('/') + name);
    std::cout << "[ PICTURE  ] " << (dir + QLatin1Char('/') + name).toStdString() << "\n";
    w->hide();
}

// The project's unit 1 (Hill) and net 1 (Net 1) renamed, as the unit and net
// windows do it, with the window each is checked in opened anew on a fresh project.
struct ProjectRename {
    const char* what;
    QString before, after;
    std::function<void()> rename;
    bool ofNet;
};
inline std::vector<ProjectRename> DialogProjectRenames()
{
    return {
        {"unit 1", "Hill", "Пагорб", [] { Units(1).name = FixedText(QStringLiteral("Пагорб"), kUnitNameLength); },
         false},
        {"net 1", "Net 1", "Мережа 1", [] { Nets(1).name = FixedText(QStringLiteral("Мережа 1"), kNetNameLength); },
         true},
    };
}

// Windows that list units (and, where listsNets, nets): each opened on a fresh
// project, each rename in turn; every entry that showed the old name shows the new one.
struct NamedWindow {
    const char* window;
    bool listsNets;
    std::function<std::unique_ptr<QWidget>()> open;
};
inline void ExpectNamesAsTheyAreAfterRenames(const std::vector<NamedWindow>& windows)
{
    for (const NamedWindow& c : windows) {
        for (const ProjectRename& r : DialogProjectRenames()) {
            SCOPED_TRACE(std::string(c.window) + ", " + r.what);
            DialogProject p;
            std::unique_ptr<QWidget> w = c.open();
            const testsupport::RenameSeen seen = testsupport::RenameAndLook(w.get(), r.before, r.after, r.rename);
            if (!r.ofNet || c.listsNets)
                EXPECT_GT(seen.entries, 0) << "the window lists it";
            EXPECT_TRUE(seen.stale.isEmpty()) << seen.stale.join(" | ").toStdString();
        }
    }
}

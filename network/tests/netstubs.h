// Stand-ins for the services the project operations use, recording every call.
#pragma once

#include "network/coveragesettings.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "picture/picdoc.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs what in a child process, once become (when given) made it someone else:
// what it answers; "not become" where that failed, "ended by signal N" where
// the child did not end by itself (a test's alarm, a crash).
inline QByteArray ChildAnswer(const std::function<QByteArray()>& what, const std::function<bool()>& become = {})
{
    int said[2];
    if (::pipe(said) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        const QByteArray out = !become || become() ? what() : QByteArray("not become");
        (void)!::write(said[1], out.constData(), size_t(out.size()));
        std::_Exit(0);
    }
    ::close(said[1]);
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? QByteArray("ended by signal ") + QByteArray::number(WTERMSIG(status)) : got;
}

// Becomes the member uid, in a primary group of its own (gid = uid) with the
// team's group beside it: for ChildAnswer.
inline std::function<bool()> BecomeMember(uid_t member, gid_t team)
{
    return [member, team] {
        const gid_t groups[] = {team};
        return ::setgroups(1, groups) == 0 && ::setgid(member) == 0 && ::setuid(member) == 0;
    };
}

// The project operations call the real settings store, recent list, message box
// (the prompt sink), status bar, operation frame, map file, clutter tables and
// picture documents; the fixture gives them a settings file, a program folder and
// a recording frame of their own, and reads back what they did. What lies above
// this folder (drawing the nets, the screen) keeps its stand-ins.
// Every saved value of the model, one line each, for comparing two models.
inline QStringList ModelText()
{
    QStringList t;
    auto f = [](double v) { return QString::number(v, 'g', 9); };
    t << QStringLiteral("counts %1 %2 %3").arg(Nets.Upper()).arg(Units.Upper()).arg(RadioSystems.Upper());
    for (int u = 1; u <= Units.Upper(); ++u) {
        const UnitRecord& r = Units(u);
        t << QStringLiteral("unit %1 [%2] %3 %4 %5 flags=%6 style=%7 locked=%8 fc=%9 bc=%10 icon=%11 note=[%12]")
                 .arg(u)
                 .arg(r.name)
                 .arg(f(r.lat), f(r.lon), f(r.elevation))
                 .arg(r.flags)
                 .arg(r.style)
                 .arg(r.locked)
                 .arg(r.forecolor)
                 .arg(r.backcolor)
                 .arg(UnitIcon(u))
                 .arg(UnitNote(u));
    }
    for (int n = 1; n <= Nets.Upper(); ++n) {
        const NetRecord& r = Nets(n);
        t << QStringLiteral("net %1 [%2] %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15 loss=%16")
                 .arg(n)
                 .arg(r.name)
                 .arg(f(r.FreqMin), f(r.FreqMax))
                 .arg(r.Polarization)
                 .arg(f(r.Permittivity), f(r.Conductivity), f(r.Refractivity))
                 .arg(r.Climate)
                 .arg(r.VariabilityMode)
                 .arg(f(r.PctTime), f(r.PctLocation), f(r.PctSituation))
                 .arg(r.MaxRelays)
                 .arg(r.Topology)
                 .arg(f(NetExtraLoss(n)));
        for (int u = 1; u <= Units.Upper(); ++u)
            t << QStringLiteral("cell %1 %2: %3 %4 %5 %6 %7")
                     .arg(n)
                     .arg(u)
                     .arg(NetMember(n, u))
                     .arg(NetMemberSystem(n, u))
                     .arg(f(NetMemberHeight(n, u)))
                     .arg(NetMemberAzimuth(n, u))
                     .arg(NetMemberTilt(n, u));
    }
    for (int s = 1; s <= RadioSystems.Upper(); ++s) {
        const SystemRecord& r = RadioSystems(s);
        t << QStringLiteral("system %1 [%2] %3 %4 %5 %6 %7 cable=%8 ant=[%9]")
                 .arg(s)
                 .arg(r.name)
                 .arg(f(r.TxPower), f(r.RxThreshold), f(r.LineLoss), f(r.AntennaGain), f(r.AntennaHeight))
                 .arg(f(SystemCableLoss(s)))
                 .arg(SystemAntenna(s));
    }
    const CoverageSettingsRecord& c = CoverageSettings;
    t << QStringLiteral("coverage %1 %2 %3 %4 %5 [%6] %7 %8 %9 %10 %11 %12 %13 %14 %15 %16")
             .arg(f(c.MaxDistance), f(c.AzimuthMin), f(c.AzimuthMax), f(c.AzimuthStep), f(c.AntennaAzimuth))
             .arg(c.AntennaFile)
             .arg(c.ThresholdMode)
             .arg(f(c.ThresholdLevel))
             .arg(c.AreaStyle)
             .arg(c.AreaColor)
             .arg(c.ContourStyle)
             .arg(c.ContourColor)
             .arg(f(c.SensorHeight), f(c.TargetHeight), f(c.MinDistance))
             .arg(c.VisualColor);
    t << QStringLiteral("style %1 %2 %3 mode %4 library %5 map [%6]")
             .arg(NetLineStyle[0])
             .arg(NetLineStyle[1])
             .arg(NetLineStyle[2])
             .arg(PropParams.PropagationMode)
             .arg(RadioSysFileIndex)
             .arg(MapFileName);
    return t;
}

class NetServicesTest : public ::testing::Test {
protected:
    // The operation frame's window: "begin <code>" and "end" into ops, each status
    // text into statuses.
    class RecordingFrame : public OperationWindow {
    public:
        explicit RecordingFrame(NetServicesTest* t) : t_(t) {}
        int MenuCount() const override { return 0; }
        void SetMenuEnabled(int, bool) override {}
        void SetStopEnabled(bool on) override
        {
            if (on)
                beginning_ = true;
            else
                t_->ops << QStringLiteral("end");
        }
        int ToolbarButtonCount() const override { return 0; }
        void SetToolbarButtonVisible(int, bool) override {}
        bool ToolbarButtonSelected(int) const override { return false; }
        bool LandCoverSwitchSelected() const override { return false; }
        void SetLandCoverSwitchVisible(bool) override {}
        void SetBevelLinesVisible(bool) override {}
        bool StatusBarVisible() const override { return false; }
        int ProgressFrameWidth() const override { return 0; }
        bool ProgressFrameVisible() const override { return false; }
        int ProgressBarWidth() const override { return 0; }
        void SetProgressBarWidth(int) override {}
        void SetProgressBarVisible(bool) override {}
        QString PercentLabel() const override { return {}; }
        void SetPercentLabel(const QString&) override {}
        // The frame writes the operation's status text once its code is set.
        void SetStatusLabel(const QString& text) override
        {
            if (beginning_) {
                beginning_ = false;
                t_->ops << QStringLiteral("begin %1").arg(RunLevel);
            }
            t_->statuses << text;
        }
        void SetPictureWindowsBusy(bool) override {}
        void SetLinkWindowsBusy(bool) override {}
        void Relayout() override {}

    private:
        NetServicesTest* t_;
        bool beginning_ = false;
    };

    // An open map picture that says when it gets the focus ("focus" into ops).
    class RecordingPicture : public PicDoc {
    public:
        explicit RecordingPicture(QStringList* ops) : ops_(ops) {}
        void FocusWindow() override { *ops_ << QStringLiteral("focus"); }

    private:
        QStringList* ops_;
    };

    // The settings file.
    struct SettingsView {
        QString value(const QString& key) const { return GetIniSetting(key, QString()); }
        bool contains(const QString& key) const
        {
            return GetIniSetting(key, QStringLiteral("\x01none")) != QStringLiteral("\x01none");
        }
        void clear() { QFile::remove(SettingsFilePath); }
    } settings;

    // The recent projects list.
    struct RecentView {
        QString value(int i) const { return i >= 0 && i < kRecentCount ? RecentNets[size_t(i)] : QString(); }
        bool isEmpty() const { return RecentNets[0].isEmpty(); }
        void clear() { RecentNets = {}; }
    } recent;

    // The message boxes shown since the last clear(), as (text, style); with
    // ignoreMissingFiles the reports of a project map and pictures that are nowhere
    // are left out.
    struct MessagesView {
        const bool* ignoreMissingFiles = nullptr;
        qsizetype base = 0;
        std::vector<std::pair<QString, int>> list() const
        {
            std::vector<std::pair<QString, int>> out;
            const QList<PromptRequest> asked = AskedPrompts();
            // The record may have been cleared since (ClearPrompts).
            for (qsizetype i = base <= asked.size() ? base : 0; i < asked.size(); ++i) {
                if (asked[i].kind != PromptKind::Message)
                    continue;
                if (*ignoreMissingFiles && (asked[i].text.startsWith(QStringLiteral("Карту проекту не знайдено"))
                                            || asked[i].text.startsWith(QStringLiteral("Зображення проекту не знайдено"))))
                    continue;
                out.emplace_back(asked[i].text, asked[i].style);
            }
            return out;
        }
        bool empty() const { return list().empty(); }
        size_t size() const { return list().size(); }
        std::pair<QString, int> operator[](size_t i) const { return list().at(i); }
        std::pair<QString, int> front() const { return list().at(0); }
        void clear() { base = AskedPrompts().size(); }
    } messages;

    // The open map pictures the project is saved with: one document per name,
    // in place of every picture open before.
    struct OpenPicturesView {
        NetServicesTest* t = nullptr;
        OpenPicturesView& operator=(const QStringList& names)
        {
            clear();
            for (const QString& n : names) {
                auto* doc = new RecordingPicture(&t->ops);
                doc->InitSurfaces(nullptr);
                doc->Pictype = 2;
                doc->filename = n;
                doc->OwnFile = n;   // read from its file
                t->pictures.push_back(doc);
            }
            return *this;
        }
        void clear()
        {
            for (PicDoc* d : PictureWindows())
                delete d;
            t->pictures.clear();
        }
    } openPictures;

    bool ignoreMissingFiles = false;   // projects of tests that name a map or pictures they do not have
    QString& status = StatusText;
    QStringList ops;        // "begin 3", "end", "draw 0", "focus"
    QStringList statuses;   // every status text, in order
    std::vector<PicDoc*> pictures;
    ScreenMetricsRecord screen;
    QString savedCwd;
    bool savedLandCoverMode = true;
    RecordingFrame frame{this};

    void SetUp() override
    {
        savedCwd = QDir::currentPath();
        messages.ignoreMissingFiles = &ignoreMissingFiles;
        openPictures.t = this;
        // In a folder of its own: tests list the files of the scratch folder.
        const QString settingsFolder = testsupport::scratchDir() + QStringLiteral("/net-settings");
        QDir().mkpath(settingsFolder);
        SettingsFilePath = settingsFolder + QStringLiteral("/ovx.ini");
        QFile::remove(SettingsFilePath);
        RecentNets = {};
        ClearPrompts();
        messages.base = 0;
        StatusText.clear();
        RunLevel = 0;
        OperationHost = &frame;
        SetProgramFolder(QStringLiteral("/nonexistent-program-folder"));
        NetServices = {};
        NetServices.DrawNetworks = [this](int m) {
            ops << QStringLiteral("draw %1").arg(m);
            EndOperation();
        };
        NetServices.ScreenMetrics = [this] { return screen; };
        LandHeightFile.clear();
        MapFileName.clear();
        savedLandCoverMode = LandCoverMode;
        LandCoverMode = false;   // a map opened by a load brings no land-cover tiles
        InitNetData(25, 50, 25);
        ForgetKeptProjectPictures();
        NetModified = false;
    }

    void TearDown() override
    {
        QDir::setCurrent(savedCwd);
        NetServices = {};
        openPictures.clear();
        for (PicDoc* w : PictureWindows())
            delete w;
        OperationHost = nullptr;
        RunLevel = 0;
        LandCoverMode = savedLandCoverMode;
        QFile::remove(SettingsFilePath);
        SettingsFilePath.clear();
        SetProgramFolder(QString());
    }

    // A small valid map file at path; the map in memory and its name stay.
    static void WriteMap(const QString& path)
    {
        const QString name = MapFileName;
        const ElevationGridType grid = ElevationGrid;
        const MapRecordType record = MapRecord;
        QDir().mkpath(QFileInfo(path).absolutePath());
        ElevationGrid.Redim(4, 3);
        MapRecord.size = 1;
        ComputeMapCorners(MapRecord);
        ASSERT_TRUE(SaveMapFile(path));
        MapFileName = name;
        ElevationGrid = grid;
        MapRecord = record;
        ComputeMapCorners(MapRecord);
    }

    // A small picture file at path (folders made), in the format of its ending.
    static void WritePicture(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(path, QFileInfo(path).suffix().toLower().toLatin1().constData()));
    }

    // A failed save's one message: the file, then the reason on the lines after it.
    static bool SaveFailureSaid(const std::pair<QString, int>& said, const QString& path)
    {
        const QString head = QStringLiteral("Не вдається зберегти ") + path + QStringLiteral("\r\n");
        return said.second == 48 && said.first.startsWith(head) && !said.first.mid(head.size()).trimmed().isEmpty();
    }

    // Whether a picture document shows the file of that name.
    static bool PictureOpen(const QString& filename)
    {
        for (PicDoc* w : PictureWindows())
            if (w->filename == filename)
                return true;
        return false;
    }

    static QString Script() { return QStringLiteral(OVX_TEST_DATA_DIR "/netfmt.py"); }
    // The system's interpreter when there is one (a wrapper on PATH may start slowly).
    static QString Python()
    {
        return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                      : QStringLiteral("python3");
    }

    // Writes a fixture with the independent writer; empty when python is missing.
    QString MakeFixture(const QString& kind, const QString& name, const QStringList& extra = {})
    {
        const QString out = testsupport::scratchDir() + QLatin1Char('/') + name;
        int code = -1;
        testsupport::runProgram(Python(),
                                QStringList{Script(), QStringLiteral("make"), kind, out} + extra, &code);
        EXPECT_EQ(code, 0) << "fixture " << kind.toStdString();
        return out;
    }

    static QJsonObject RunJson(const QStringList& args)
    {
        int code = -1;
        const QByteArray out = testsupport::runProgram(Python(), QStringList{Script()} + args, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        return QJsonDocument::fromJson(out).object();
    }

    static QJsonObject Parse(const QString& file) { return RunJson({QStringLiteral("parse"), file}); }
    static QJsonObject Model(int nn, int nu, int ns)
    {
        static QMap<QString, QJsonObject> cache;
        const QString key = QStringLiteral("%1 %2 %3").arg(nn).arg(nu).arg(ns);
        if (!cache.contains(key))
            cache[key] = RunJson({QStringLiteral("model"), QString::number(nn), QString::number(nu), QString::number(ns)});
        return cache[key];
    }
};

#define REQUIRE_PYTHON()                                                                                  \
    do {                                                                                                  \
        if (!testsupport::haveTool(QStringLiteral("python3")))                                            \
            GTEST_SKIP() << "python3 is needed for the independent layout oracle";                         \
    } while (0)

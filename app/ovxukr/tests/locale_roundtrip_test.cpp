// Files that one program writes and another program (or a later run) reads, written
// under one locale and read under the other: the decimal comma of the users'
// uk_UA.UTF-8 against the decimal point of C.
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/tests/program_run.h"

#include "coverage/studies/bestsites.h"
#include "editors/units/stationclip.h"
#include "editors/units/stationfiles.h"
#include "network/coveragesettings.h"
#include "network/csvset.h"
#include "network/netmodel.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "radio/settings_vars.h"
#include "radio/ui/frmexport.h"
#include "radio/ui/frmlink.h"
#include "runtime/programfolder.h"
#include "viewer/pathfile.h"
#include "testing/testsupport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <functional>
#include <optional>
#include <vector>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>

using namespace stations;

namespace {

const QLocale kC(QLocale::C);
const QLocale kUk(QLocale::Ukrainian, QLocale::Ukraine);

struct ViewerRun {
    int exitCode = -1;
    QString out, err;
};

// The real path viewer program on file, offscreen, in the given locale.
ViewerRun RunPathViewer(const QString& file, const QString& locale)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), testsupport::scratchDir());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OVX_PROGRAM_DIR "/ovxprofukr"), {file});
    ViewerRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class LocaleRoundTrip : public ProgramRun {
protected:
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        ProfileExportPoints = 0;
        SetLaunchRecording(false);
        ClearRecordedLaunches();
        ProgramRun::TearDown();
    }
};

// Редагувати > Експортувати до... of the link window, under either locale, with the
// profile's own points and with 2000 records from the terrain (the defaults): the
// real path viewer reads every file under either locale, shows no "Помилка у
// файлі!" and draws the profile.
TEST_F(LocaleRoundTrip, LinkProfileOpensInThePathViewerUnderEitherLocale)
{
    ASSERT_TRUE(QFileInfo(QStringLiteral(OVX_PROGRAM_DIR "/ovxprofukr")).isExecutable());
    InitNetData(1, 3, 1);
    linkfixture::RidgeMap();
    linkfixture::PlaceUnit(1, 20, 50);
    linkfixture::PlaceUnit(2, 80, 50);
    Units(1).name = QStringLiteral("Альфа");
    Units(2).name = QStringLiteral("Bravo");
    SetLaunchRecording(true);

    struct Case {
        const char* name;
        int net;
        int records;   // 0: the profile's own points
    };
    const Case cases[] = {{"own points", 0, 0}, {"2000 records", 0, 2000}};
    for (const Case& c : cases) {
        for (const QLocale& writer : {kUk, kC}) {
            const QString name = QString::fromLatin1(c.name) + QStringLiteral(" / written in ") + writer.name();
            SCOPED_TRACE(name.toStdString());
            QLocale::setDefault(writer);
            PlotUnits = {1, 2, int16_t(c.net)};
            WindowShownHook = [&c](const QString& id, QObject* window, WindowShow) {
                if (auto* d = qobject_cast<frmExport*>(window); d && id == QLatin1String("frmExport")) {
                    d->Option1[0]->click();   // the path viewer
                    d->Option2[c.records != 0 ? 1 : 0]->click();
                    if (c.records != 0)
                        d->Text1->setText(QString::number(c.records));
                    d->Command1->click();
                }
            };
            ClearRecordedLaunches();
            const QString file = testsupport::scratchDir() + QStringLiteral("/profile.txt");
            QueuePromptText(file);
            ASSERT_TRUE(RunMainCommand(QStringLiteral("mnuRadioLink_Click")));
            frmLink* w = frmLink::Current();
            ASSERT_NE(w, nullptr);
            w->menu1[3]->trigger();
            WindowShownHook = nullptr;
            ASSERT_EQ(RecordedLaunches().size(), 1);
            EXPECT_EQ(RecordedLaunches()[0].args, QStringList{file});
            const QList<QByteArray> lines = testsupport::readBytes(file).split('\n');
            ASSERT_GT(lines.size(), 22);
            // The antenna height and the first row carry the writer's separator.
            const char sep = writer.decimalPoint().at(0).toLatin1();
            EXPECT_TRUE(lines[15].contains(sep)) << lines[15].toStdString();
            EXPECT_TRUE(lines[20].split('\t').value(0).contains(sep)) << lines[20].toStdString();
            const int rows = int(lines.size()) - 1 - 20;
            if (c.records != 0)
                EXPECT_EQ(rows, c.records + 1);

            for (const char* reader : {"uk_UA.UTF-8", "C.UTF-8"}) {
                SCOPED_TRACE(reader);
                const ViewerRun r = RunPathViewer(file, QString::fromLatin1(reader));
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                EXPECT_FALSE(r.err.contains(QStringLiteral("Помилка у файлі!"))) << r.err.toStdString();
                // Every row the export writes is drawn, its last point included.
                EXPECT_EQ(r.out.trimmed(),
                          QStringLiteral("ovxprofukr: %1 points drawn").arg(std::min(rows, kViewerPoints)))
                    << r.err.toStdString();
            }
            w->close();
        }
    }
}

// The files the main program writes for a later run (the CSV project set, the
// station TXT, DAT and KML files, the station text as a route for the best sites)
// and the station clipboard text for another program, each written under one
// locale and read under the other: what comes back is what was written.
TEST_F(LocaleRoundTrip, FilesAndTheClipboardReadBackUnderEitherLocale)
{
    struct Place {
        float lat, lon, elevation;
    };
    // A station on the prime meridian: its longitude is written with an exponent.
    const Place places[] = {{50.4567f, 0.00005f, 181.5f}, {-12.25f, -73.125f, 12.75f}};
    const auto setUp = [&places] {
        InitNetData(1, 3, 1);
        for (int u = 1; u <= 2; ++u) {
            Units(u).lat = places[u - 1].lat;
            Units(u).lon = places[u - 1].lon;
            Units(u).elevation = places[u - 1].elevation;
            Units(u).name = QStringLiteral("Станція %1").arg(u);
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
        }
        RadioSystems(1).TxPower = 12.5f;
        CoverageSettings.MinDistance = 0.25f;
    };
    using Read = std::vector<Place>;
    struct Format {
        const char* name;
        std::function<void(const QString& dir)> write;   // in the writer's locale
        std::function<Read(const QString& dir)> read;    // in the reader's locale
    };
    const auto stations = [](const std::optional<std::vector<Station>>& list) {
        Read r;
        for (const Station& s : list.value_or(std::vector<Station>{}))
            r.push_back({s.rec.lat, s.rec.lon, s.rec.elevation});
        return r;
    };
    const Format formats[] = {
        {"CSV project set",
         [](const QString& dir) {
             const CsvSetFiles set = BuildCsvSet(dir + "/set.csv", QLatin1Char(','), QString(), {}, QString());
             for (size_t i = 0; i < set.paths.size(); ++i)
                 ASSERT_TRUE(testsupport::writeBytes(set.paths[i], set.bytes[i]));
         },
         [](const QString& dir) {
             InitNetData(1, 1, 1);
             EXPECT_EQ(ReadCsvSet(dir + "/set.csv").end, CsvReadEnd::Read);
             EXPECT_FLOAT_EQ(RadioSystems(1).TxPower, 12.5f);
             EXPECT_FLOAT_EQ(CoverageSettings.MinDistance, 0.25f);
             Read r;
             for (int u = 1; u <= 2 && u <= Units.Upper(); ++u)
                 r.push_back({Units(u).lat, Units(u).lon, Units(u).elevation});
             return r;
         }},
        {"station TXT",
         [](const QString& dir) { ASSERT_EQ(ExportStations(dir + "/s.txt", {1, 2}), ExportResult::Written); },
         [&stations](const QString& dir) { return stations(ReadStationFile(dir + "/s.txt")); }},
        {"station DAT",
         [](const QString& dir) { ASSERT_EQ(ExportStations(dir + "/s.dat", {1, 2}), ExportResult::Written); },
         [&stations](const QString& dir) {
             Read r = stations(ReadStationFile(dir + "/s.dat"));
             for (Place& p : r)
                 p.elevation = -1;   // a label carries no elevation
             return r;
         }},
        {"station KML",
         [](const QString& dir) { ASSERT_EQ(ExportStations(dir + "/s.kml", {1, 2}), ExportResult::Written); },
         [&stations](const QString& dir) { return stations(ReadKmlFile(dir + "/s.kml")); }},
        {"station TXT as a best-sites route",
         [](const QString& dir) { ASSERT_EQ(ExportStations(dir + "/r.txt", {1, 2}), ExportResult::Written); },
         [](const QString& dir) {
             std::vector<RoutePoint> points;
             bool elevation = true;
             EXPECT_EQ(ReadRoutePoints(dir + "/r.txt", points, elevation), RouteReadStatus::Ok);
             Read r;
             for (const RoutePoint& p : points)
                 r.push_back({p.lat, p.lon, p.elevation});
             return r;
         }},
        {"station clipboard text",
         [](const QString& dir) {
             QString text;
             for (int u = 1; u <= 2; ++u)
                 text += stationclip::CopyText(Units(u).lat, Units(u).lon, Units(u).elevation);
             ASSERT_TRUE(testsupport::writeBytes(dir + "/clip.txt", text.toUtf8()));
         },
         [](const QString& dir) {
             Read r;
             for (const QString& line : QString::fromUtf8(testsupport::readBytes(dir + "/clip.txt"))
                                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                 const stationclip::PasteReading p = stationclip::ReadPaste(line);
                 QString elevation = p.elevationText;
                 elevation.replace(QLatin1Char(','), QLatin1Char('.'));   // the box reads either
                 r.push_back({float(p.lat.value_or(0)), float(p.lon.value_or(0)), elevation.toFloat()});
             }
             return r;
         }},
    };
    for (const Format& f : formats) {
        for (const QLocale& writer : {kUk, kC}) {
            for (const QLocale& reader : {kC, kUk}) {
                SCOPED_TRACE(std::string(f.name) + ", written in " + writer.name().toStdString() + ", read in "
                             + reader.name().toStdString());
                const QString dir = testsupport::scratchDir();
                setUp();
                QLocale::setDefault(writer);
                f.write(dir);
                QLocale::setDefault(reader);
                InitNetData(1, 3, 1);
                const Read got = f.read(dir);
                QLocale::setDefault(QLocale::system());
                ASSERT_EQ(got.size(), 2u);
                for (size_t i = 0; i < 2; ++i) {
                    EXPECT_FLOAT_EQ(got[i].lat, places[i].lat) << i;
                    EXPECT_FLOAT_EQ(got[i].lon, places[i].lon) << i;
                    if (got[i].elevation != -1)
                        EXPECT_FLOAT_EQ(got[i].elevation, places[i].elevation) << i;
                }
            }
        }
    }
}

}  // namespace

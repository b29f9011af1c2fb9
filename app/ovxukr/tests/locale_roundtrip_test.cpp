// Files that one program writes and another program (or a later run) reads, written
// under one locale and read under the other: the decimal comma of the users'
// uk_UA.UTF-8 against the decimal point of C.
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/tests/program_run.h"

#include "network/netmodel.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "radio/settings_vars.h"
#include "radio/ui/frmexport.h"
#include "radio/ui/frmlink.h"
#include "runtime/programfolder.h"
#include "testing/testsupport.h"

#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>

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
// profile's own points (no net: " 0 " and "1.333") and with 2000 records from the
// terrain (a net: frequency and k-factor with decimals): the real path viewer reads
// every file under either locale, shows no "Помилка у файлі!" and draws the profile.
TEST_F(LocaleRoundTrip, LinkProfileOpensInThePathViewerUnderEitherLocale)
{
    ASSERT_TRUE(QFileInfo(QStringLiteral(OVX_PROGRAM_DIR "/ovxprofukr")).isExecutable());
    InitNetData(1, 3, 1);
    linkfixture::RidgeMap();
    linkfixture::PlaceUnit(1, 20, 50);
    linkfixture::PlaceUnit(2, 80, 50);
    Units(1).name = QStringLiteral("Альфа");
    Units(2).name = QStringLiteral("Bravo");
    NetMember(1, 1) = NetMember(1, 2) = 0x80;
    SetLaunchRecording(true);

    struct Case {
        const char* name;
        int net;
        int records;   // 0: the profile's own points
    };
    const Case cases[] = {{"own points, no net", 0, 0}, {"2000 records, net", 1, 2000}};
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
                EXPECT_EQ(r.out.trimmed(),
                          QStringLiteral("ovxprofukr: %1 points drawn").arg(std::min(rows, 2000)))
                    << r.err.toStdString();
            }
            w->close();
        }
    }
}

}  // namespace

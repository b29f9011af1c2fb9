/*
 * Runs the version check against a local web server and looks at what comes out of it: the
 * prompts, the status line, the launches and the requests in the server's log. The fixture resets
 * the program-wide settings before each test and sets hooks that supply the program's own version
 * and count the closing and ending of the program instead of doing it. A test first writes the
 * server's answer and queues the reply to the expected prompt, then runs the check, which has
 * finished when the call returns.
 */
#include "runtime/versioncheck.h"

#include "runtime/tests/dl_servers.h"
#include "platform/helpers.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/download.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "shell/startup_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace dltest;

namespace {

// Digits and dots are kept from the whole answer, then the last six characters of them. "build 7
// of 2024.1" followed by "3.4.5" gives "72024.13.4.5", cut to "13.4.5". A shorter result such as
// "9.1" stays whole.
TEST(VersionAnswer, KeepsTheLastSixDigitsAndDots)
{
    struct Case {
        const char* answer;
        const char* version;
    } cases[] = {
        {"<html>Version 10.2.6</html>", "10.2.6"},
        {"Current:\r\nVersion 10.2.6\r\nthanks", "10.2.6"},
        {"build 7 of 2024.1\r\n3.4.5", "13.4.5"},   // all lines run together
        {"v9.1", "9.1"},
        {"no digits here", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerVersionFromAnswer(c.answer), QString::fromLatin1(c.version)) << c.answer;
}

class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy from the environment would come between the check and the loopback server.
        qunsetenv("http_proxy");
        InternetSettings = InternetSettingsRecord{};
        InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
        CloseInternet();
        RunLevel = 0;
        ClearPrompts();
        // Launches are noted instead of carried out, so a test can check them without starting a
        // browser or an updater.
        SetLaunchRecording(true);
        ClearRecordedLaunches();
        root = scratchDir();
        folder = scratchDir();
        SetProgramFolder(folder);
        VersionCheckSettings = VersionCheckRecord{};
        // The second site is the one with an address; without it the check sends no query.
        VersionCheckSettings.WWWsite2 = true;
        AppId = "1A2B3C4D";
        own = "10.2.5";
        // Reads the member at the time of the call, so a test can change its own version between
        // runs.
        VersionCheckHooks.ownVersion = [this] { return own; };
        // The return value says whether the window did close. On false the check must go no
        // further towards ending the program.
        VersionCheckHooks.closeMainWindow = [this] {
            ++closes;
            return closeGoesThrough;
        };
        VersionCheckHooks.endProgram = [this](int) { ++ends; };
    }
    void TearDown() override
    {
        // The hooks hold a pointer to this fixture, which is destroyed after the test.
        VersionCheckHooks = VersionCheckHookSet{};
        VersionCheckSite = QString::fromLatin1(kVersionSiteRoot);
        SetLaunchRecording(false);
        SetProgramFolder(QString());
    }
    void Serve(const QByteArray& answer) { writeBytes(root + "/version.txt", answer); }
    void Run(bool interactive, HttpServer& http)
    {
        // The port is known once the server is up, so the address is set here and not in SetUp.
        VersionCheckSite = QStringLiteral("http://127.0.0.1:%1").arg(http.port());
        CheckNewVersion(interactive);
    }
    // Joins style and text of every prompt, so one comparison covers the number of prompts, their
    // order, their kind and their wording.
    QStringList Texts() const
    {
        QStringList t;
        for (const PromptRequest& r : AskedPrompts())
            t << QStringLiteral("%1|%2").arg(r.style).arg(r.text);
        return t;
    }

    QString root, folder, own;
    int closes = 0, ends = 0;
    bool closeGoesThrough = true;
};

TEST_F(VersionCheck, QueryCarriesInstallationAndVersion)
{
    Serve("<p>Version 10.2.5</p>");
    HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    // The names are taken before the run and compared afterwards, so files left by others in the
    // temporary folder do not matter.
    const QStringList before = QDir(GetTempDir()).entryList({"*.html"});
    Run(true, http);
    // The tab ends the address in the log line, so anything added after the version would make
    // this fail.
    EXPECT_TRUE(http.log().contains("GET /download/version.aspx?ID=OVXukr1A2B3C4D&VER=10.2.5\t"))
        << http.log().toStdString();
    EXPECT_EQ(Texts(), QStringList{"64|Фактична версія 10.2.5 оновлено"});
    EXPECT_EQ(RunLevel, 0);   // the operation was ended
    EXPECT_EQ(QDir(GetTempDir()).entryList({"*.html"}), before);   // the answer file is gone

    // The automatic check says nothing when we are up to date.
    ClearPrompts();
    Run(false, http);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(VersionCheck, AnswersAndTheirMessages)
{
    HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    struct Case {
        const char* own;
        const char* answer;
        bool interactive;
        // The prompts expected, each as style and text. A lower number is offered as well: own
        // 10.2.5 against 10.2.3 on the server asks the same question as against 10.2.6.
        QStringList texts;
    } cases[] = {
        {"10.2.5", "Version 10.2.6", false, {"68|Нова версія 10.2.6 доступна. Завантажити нову версію?"}},
        {"10.2.5", "Version 10.2.3", true, {"68|Нова версія 10.2.3 доступна. Завантажити нову версію?"}},
        {"9.1.4", "Version 10.2.6", true, {"0|Неможливо перевірити версію!"}},
        {"10.2.5", "10.2.6.7", true, {}},   // three dots after the cut: silent
        {"10.2.5", "nothing", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ClearPrompts();
        own = c.own;
        Serve(c.answer);
        // Declines the download where one is offered, so that no case goes on to the updater or
        // the download page.
        QueuePromptButton(MsgAnswer::No);
        Run(c.interactive, http);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(RunLevel, 0);
    }
    EXPECT_TRUE(RecordedLaunches().isEmpty());
    EXPECT_EQ(closes, 0);
}

TEST_F(VersionCheck, WithoutASiteNothingIsAsked)
{
    HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    // Interactive, no site chosen: the message, and the operation frame is ended;
    // nothing ran, so the status line says why, not that the user stopped it.
    VersionCheckSettings.WWWsite2 = false;
    // A marker that shows whether the check wrote to the status line at all.
    SetStatus("busy");
    Run(true, http);
    EXPECT_EQ(Texts(), QStringList{"48|У параметрах Інтернету не визначено жодного сайту"});
    EXPECT_EQ(StatusText, QStringLiteral("У параметрах Інтернету не визначено жодного сайту"));
    EXPECT_EQ(RunLevel, 0);
    // Only the first site: it has no address, so there is no query and no
    // message; the status line says the same.
    ClearPrompts();
    SetStatus("busy");
    VersionCheckSettings.WWWsite1 = true;
    Run(true, http);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(StatusText, QStringLiteral("У параметрах Інтернету не визначено жодного сайту"));
    EXPECT_EQ(RunLevel, 0);
    // Covers both runs above: neither sent a request.
    EXPECT_TRUE(http.log().isEmpty());
}

// A query that brings no answer is a failure, told as one: never "Завершено.".
// The check from the menu says so in a message; the one at start-up only on the
// status line.
TEST_F(VersionCheck, AFailedQuerySaysItFailed)
{
    // A loopback port where nothing listens.
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe stops listening at the end of this
        // block, which leaves a port number that refuses connections.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // The site answers the query with 404.
    QDir(root).mkpath("download");
    writeBytes(root + "/download/version.aspx", "<html>missing</html>");
    // The file beside the page gives the server the status code to answer with.
    writeBytes(root + "/download/version.aspx.status", "404");
    HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    const QString refused = QStringLiteral("Неможливо перевірити версію!\r\nНе вдалося підключитися до Інтернету");
    const QString missing = QStringLiteral("Неможливо перевірити версію!\r\nHTTP 404");
    struct Case {
        QString site;
        bool interactive;
        QString text;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1").arg(closedPort), true, refused},
        {QStringLiteral("http://127.0.0.1:%1").arg(closedPort), false, refused},
        {QStringLiteral("http://127.0.0.1:%1").arg(http.port()), true, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site.toStdString() + (c.interactive ? " from the menu" : " at start-up"));
        ClearPrompts();
        SetStatus("busy");
        VersionCheckSite = c.site;
        CheckNewVersion(c.interactive);
        if (c.interactive)
            EXPECT_EQ(Texts(), QStringList{"48|" + c.text});
        else
            EXPECT_TRUE(AskedPrompts().isEmpty());
        // The status line has a single line, so the line break between message and reason becomes
        // a blank there. A copy is used because replace() changes the string in place.
        QString line = c.text;
        EXPECT_EQ(StatusText, line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        EXPECT_EQ(RunLevel, 0);
    }
    EXPECT_TRUE(RecordedLaunches().isEmpty());
}

TEST_F(VersionCheck, YesHandsOverToTheDeliveredUpdater)
{
    Serve("Version 10.2.6");
    HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(http.port());
    // A fake updater that writes down its arguments; an older copy is in place.
    const QString record = folder + "/args.txt";
    // The script writes the number of its arguments and then each of them on a line of its own, so
    // the record also shows how they were split.
    writeBytes(folder + "/ovxfreshukr_",
               QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(record).toUtf8());
    QFile::setPermissions(folder + "/ovxfreshukr_", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeBytes(folder + "/ovxfreshukr", "old updater");
    // This test needs the updater to really start, so recording is switched off again.
    SetLaunchRecording(false);

    QueuePromptButton(MsgAnswer::Yes);
    Run(true, http);
    // The copy with the underscore has taken the place of the old updater before the start.
    EXPECT_EQ(readBytes(folder + "/ovxfreshukr"), readBytes(folder + "/ovxfreshukr_"));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ends, 1);
    // The updater runs on its own: its record is written in one go.
    ASSERT_TRUE(QTest::qWaitFor([&record] { return QFileInfo(record).size() > 0; }, 60000));
    // A count of 1 means that language and address arrive as one argument, joined by a comma.
    EXPECT_EQ(readBytes(record), ("1\nukr," + site + "/download/\n").toUtf8());
}

TEST_F(VersionCheck, RefusedCloseKeepsTheProgramRunning)
{
    Serve("Version 10.2.6");
    HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    // With an updater in place, the check takes the way through closing the window and not the one
    // to the download page.
    writeBytes(folder + "/ovxfreshukr", "#!/bin/sh\n");
    closeGoesThrough = false;
    QueuePromptButton(MsgAnswer::Yes);
    Run(true, http);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ends, 0);
    // The window is asked to close before the updater is started, so a refusal leaves nothing
    // running.
    EXPECT_TRUE(RecordedLaunches().isEmpty());
}

TEST_F(VersionCheck, WithoutUpdaterTheDownloadPageOpens)
{
    Serve("Version 10.2.6");
    HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    QueuePromptButton(MsgAnswer::Yes);
    Run(true, http);
    // The program folder is empty here, so Yes leads to the download page, and the program stays
    // open.
    ASSERT_EQ(RecordedLaunches().size(), 1);
    EXPECT_EQ(RecordedLaunches()[0].kind, LaunchCall::Open);
    EXPECT_EQ(RecordedLaunches()[0].target, VersionCheckSite + "/download/download.html");
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(ends, 0);
}

TEST(VersionSite, BuiltInSiteIsHttps)
{
    EXPECT_TRUE(QString::fromLatin1(kVersionSiteRoot).startsWith("https://"));
    // Paths are appended with their own leading slash, so a slash at the end of the root would be
    // doubled.
    EXPECT_FALSE(QString::fromLatin1(kVersionSiteRoot).endsWith("/"));
    EXPECT_EQ(VersionQueryAddress(kVersionSiteRoot, "aspx", "ID1", "10.2.5"),
              QString::fromLatin1(kVersionSiteRoot) + "/download/version.aspx?ID=OVXukrID1&VER=10.2.5");
}

} // namespace

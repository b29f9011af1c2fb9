// The built program ovxfreshukr_: one instance at a time, and the hand-over from the
// main program's version check.
#include "updater/tests/site_fixture.h"

#include "platform/registry.h"
#include "runtime/download.h"
#include "runtime/uitext/uitext.h"
#include "runtime/settings_vars.h"
#include "runtime/versioncheck.h"

#include <QLockFile>
#include <QProcessEnvironment>

using namespace updatertest;

namespace {

const QString kUpdater = QStringLiteral(OVX_PROGRAM_DIR "/ovxfreshukr_");

// Runs the built updater offscreen with its runtime folder in runtimeDir.
int RunUpdater(const QString& runtimeDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(kUpdater, {"ukr,http://127.0.0.1:1/download/"});
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(UpdaterProgram, SecondInstanceEndsAtOnce)
{
    const QString runtimeDir = scratchDir();   // mode 0700, as a runtime folder must be
    EXPECT_EQ(RunUpdater(runtimeDir), 0);
    EXPECT_FALSE(QFile::exists(runtimeDir + "/ovxfresh.lock"));   // released at the end

    QLockFile held(runtimeDir + "/ovxfresh.lock");
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_EQ(RunUpdater(runtimeDir), kUpdaterAlreadyRunning);
    held.unlock();
    EXPECT_EQ(RunUpdater(runtimeDir), 0);
}

TEST(UpdaterProgram, BindingReadsTheLanguageIndexAndNamesItself)
{
    const QString app = QString::fromLatin1(kRegistryApp), section = QString::fromLatin1(kRegistrySection);
    const QString before = RegistryGet(app, section, "LangueIndex", "absent");
    RegistrySet(app, section, "LangueIndex", "3");
    BindUpdaterProgram();
    EXPECT_EQ(LanguageIndex, 3);
    EXPECT_EQ(AppTitle, QStringLiteral("OvxFresh"));
    EXPECT_EQ(RegistryGet(app, section, "LangueIndex", ""), QStringLiteral("3"));
    if (before == "absent")
        RegistryRemove(app, section, "LangueIndex");
    else
        RegistrySet(app, section, "LangueIndex", before);
    LanguageIndex = 0;
}

class UpdaterHandOver : public UpdaterSite {};

TEST_F(UpdaterHandOver, VersionCheckStartsTheDeliveredUpdaterWithItsSite)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    ASSERT_TRUE(QFile::copy(kUpdater, program + "/ovxfreshukr_"));
    Write(root + "/version.txt", "Version 10.2.6");
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    InternetSettings = InternetSettingsRecord{};
    InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
    CloseInternet();
    VersionCheckSettings = VersionCheckRecord{};
    VersionCheckSettings.WWWsite2 = true;
    AppId = "1A2B3C4D";
    int ends = 0;
    VersionCheckHooks.ownVersion = [] { return QStringLiteral("10.2.5"); };
    VersionCheckHooks.closeMainWindow = [] { return true; };
    VersionCheckHooks.endProgram = [&ends](int) { ++ends; };
    const QString siteRoot = QStringLiteral("http://127.0.0.1:%1").arg(http.port());
    VersionCheckSite = siteRoot;

    QueuePromptButton(MsgAnswer::Yes);
    CheckNewVersion(true);
    VersionCheckHooks = VersionCheckHookSet{};
    VersionCheckSite = QString::fromLatin1(kVersionSiteRoot);

    EXPECT_EQ(ends, 1);
    EXPECT_EQ(readBytes(program + "/ovxfreshukr"), readBytes(kUpdater));
    ASSERT_EQ(RecordedLaunches().size(), 1);
    const LaunchCall call = RecordedLaunches()[0];
    EXPECT_EQ(call.target, program + "/ovxfreshukr");
    EXPECT_EQ(call.args, QStringList({"ukr," + siteRoot + "/download/"}));

    // Started so, the updater names that site in step 1.
    form = OpenUpdaterWindow(call.args);
    form->Command2->click();
    EXPECT_TRUE(form->Label1->text().startsWith(updatertext::kUseSite + "\r\n" + siteRoot + "/download/\r\n"));
    EXPECT_TRUE(form->Command2->isEnabled());
}

} // namespace

// The updater as the user meets it: its window through the program's own binding,
// against a site served from 127.0.0.1.
#include "updater/tests/site_fixture.h"
#include "runtime/updatejournal.h"
#include "testing/nolocks.h"
#include "updater/install.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRadioButton>
#include <QGroupBox>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using namespace updatertest;
using namespace updatertext;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

class UpdaterWizardWindow : public UpdaterSite {};

TEST_F(UpdaterWizardWindow, StepsTextsAndButtons)
{
    // No site: step 1 offers the two built-in sites; Next waits for a choice.
    form = OpenUpdaterWindow({});
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Оновлення Orvanta"));
    EXPECT_EQ(form->wizard().languageWord(), QStringLiteral("ukr"));
    EXPECT_EQ(form->Label1->text(), kStep0Line1 + kCrLf + kStep0Line2 + kCrLf + kStep0Line3);
    EXPECT_FALSE(form->Command1->isEnabled());
    EXPECT_TRUE(form->Command2->isEnabled());
    EXPECT_TRUE(form->Frame2->isHidden());
    form->Command2->click();
    EXPECT_EQ(form->Label1->text(), QStringLiteral("В") + QStringLiteral("виберіть сайт нижче") + kCrLf + kForYourUpdate);
    EXPECT_TRUE(form->Command1->isEnabled());
    EXPECT_FALSE(form->Command2->isEnabled());
    EXPECT_FALSE(form->Frame2->isHidden());
    form->Option1[1]->click();
    EXPECT_TRUE(form->Command2->isEnabled());
    EXPECT_EQ(UpdateSite, BuiltInUpdateSites().at(1));
    EXPECT_FALSE(UpdateSite.contains("://"));
    form->Command1->click();   // back to step 0
    EXPECT_EQ(form->wizard().step(), 0);
    EXPECT_FALSE(form->Command1->isEnabled());
    delete form;

    // A site on the command line: named in step 1, Next at once; an option replaces it.
    form = OpenUpdaterWindow({"ENG,x"});
    EXPECT_EQ(form->wizard().languageWord(), QStringLiteral("eng"));
    form->Command2->click();
    EXPECT_EQ(form->Label1->text(), kUseSite + kCrLf + "x" + kCrLf + " або в" + kChooseSite + kCrLf + kForYourUpdate);
    EXPECT_TRUE(form->Command2->isEnabled());
    form->Option1[0]->click();
    EXPECT_EQ(UpdateSite, BuiltInUpdateSites().at(0));
}

TEST_F(UpdaterWizardWindow, InstallsTheCheckedArchiveInPlace)
{
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    EXPECT_EQ(RunUpdate(http), kSuccess + kCrLf + "Версія 11.6.8");
    EXPECT_EQ(form->Command3->text(), kFinish);
    EXPECT_FALSE(form->Command1->isEnabled());
    EXPECT_FALSE(form->Command2->isEnabled());

    // Every member directly in the program folder, as unzip -p reads it.
    const QString archive = site + "/" + kArchive;
    for (const char* member : {"bin/ovxukr", "doc/en/readme.txt", "data/ovx.dat"}) {
        const QString base = QFileInfo(member).fileName();
        int code = -1;
        const QByteArray bytes = runProgram("unzip", {"-p", archive, member}, &code);
        ASSERT_EQ(code, 0) << member;
        EXPECT_EQ(readBytes(program + "/" + base), bytes) << member;
    }
    EXPECT_EQ(readBytes(program + "/keep.dat"), QByteArray("kept as it is\n"));
    EXPECT_TRUE(QFileInfo(program + "/ovxukr").permissions() & QFileDevice::ExeOther);
    EXPECT_FALSE(QFileInfo(program + "/ovx.dat").permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".ovx-folder.lock", ".ovxfresh-installed", "keep.dat", "ovx.dat", "ovxukr", "readme.txt"}));
    EXPECT_EQ(TempLeft(), QStringList());
    const QString ua = "\tUA OvxFresh";
    EXPECT_EQ(Requests(http), QStringList({"/download/version.html" + ua, "/download/ovx1168ukr.zip" + ua,
                                           "/download/ovx1168ukr.zip.sha256" + ua}));
}

TEST_F(UpdaterWizardWindow, FailedChecksChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(UpdaterWizardWindow&)> spoil;
        QString text;
        bool archiveAsked;
    } cases[] = {
        {"digest missing", [](auto& t) { QFile::remove(t.site + "/ovx1168ukr.zip.sha256"); }, kDigestMissing, true},
        {"digest names another file",
         [](auto& t) {
             QByteArray d = readBytes(t.site + "/ovx1168ukr.zip.sha256");
             writeBytes(t.site + "/ovx1168ukr.zip.sha256", d.left(64) + "  other.zip\n");
         },
         kDigestMissing, true},
        {"one byte changed",
         [](auto& t) {
             QByteArray z = readBytes(t.site + "/ovx1168ukr.zip");
             z[z.size() / 2] = char(z[z.size() / 2] ^ 1);
             writeBytes(t.site + "/ovx1168ukr.zip", z);
         },
         kDigestMismatch, true},
        {"version page 404 with digits",
         [](auto& t) { writeBytes(t.site + "/version.html.status", "404"); }, kConnectFailed, false},
        {"three digits", [](auto& t) { writeBytes(t.site + "/version.html", "1.6.8\r\n"); }, kConnectFailed, false},
        {"archive 404", [](auto& t) { writeBytes(t.site + "/ovx1168ukr.zip.status", "404"); }, kConnectFailed, true},
        {"archive cut off", [](auto& t) { writeBytes(t.site + "/ovx1168ukr.zip.cut", "5000"); }, kUnzipFailed, true},
        {"broken zip, matching digest",
         [](auto& t) {
             writeBytes(t.site + "/ovx1168ukr.zip", "PK\x03\x04 this is no archive at all");
             t.WriteDigest();
         },
         kUnzipFailed, true},
        {"dot-dot member",
         [](auto& t) { t.MakePythonArchive("z.writestr('ovxukr', 'evil')\nz.writestr('../x', 'evil')"); },
         kUnzipFailed, true},
        {"absolute member",
         [](auto& t) { t.MakePythonArchive("z.writestr('ovxukr', 'evil')\nz.writestr('/abs/x', 'evil')"); },
         kUnzipFailed, true},
        {"backslash dot-dot member",
         [](auto& t) { t.MakePythonArchive("z.writestr('ovxukr', 'evil')\nz.writestr('bin\\\\..\\\\..\\\\x', 'evil')"); },
         kUnzipFailed, true},
        {"drive-letter member",
         [](auto& t) { t.MakePythonArchive("z.writestr('ovxukr', 'evil')\nz.writestr('C:x', 'evil')"); },
         kUnzipFailed, true},
        {"more members than an update holds",
         [](auto& t) { t.MakePythonArchive("for i in range(4097): z.writestr('f%04d.txt' % i, 'x')"); },
         kUnzipFailed, true},
        {"symlink member",
         [](auto& t) {
             ASSERT_TRUE(QFile::link("/etc/hostname", t.src + "/bin/link"));
             t.MakeArchive({"bin", "doc"}, {"-y"});
         },
         kUnzipFailed, true},
        {"a folder where a member goes",
         [](auto& t) {
             QFile::remove(t.program + "/readme.txt");
             QDir().mkpath(t.program + "/readme.txt");
         },
         kReplaceFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.spoil(*this);
        const QByteArray before = Listing(program);
        const QByteArray parentBefore = Listing(parent);
        dltest::HttpServer http(root, scratchDir() + "/log");
        ASSERT_TRUE(http.ok());
        EXPECT_EQ(RunUpdate(http), c.text);
        EXPECT_EQ(Listing(program), before);
        EXPECT_EQ(Listing(parent), parentBefore);
        EXPECT_FALSE(QFile::exists("/abs/x"));
        EXPECT_EQ(form->Command3->text(), kFinish);
        EXPECT_EQ(TempLeft(), QStringList());
        const QStringList asked = Requests(http);
        EXPECT_EQ(asked.value(1).startsWith("/download/ovx1168ukr.zip\t"), c.archiveAsked) << asked.join(' ').toStdString();
        if (c.text == kUnzipFailed && c.name == std::string("archive cut off"))
            EXPECT_EQ(asked.size(), 2) << "no digest after an incomplete archive";
    }
}

// An archive beyond any cap (a member too large, too many entries, too many bytes
// in all, the last met only after members were already unpacked) changes nothing
// and leaves no staging folder; within them it is installed.
TEST_F(UpdaterWizardWindow, CapsOfTheArchiveChangeNothing)
{
    // The site's archive: entries bin/, bin/ovxukr (17 bytes), doc/, doc/en/,
    // doc/en/readme.txt (11 bytes), data/, data/ovx.dat (3000 bytes).
    const QString archive = site + "/" + kArchive;
    const struct {
        const char* name;
        UpdateArchiveCaps caps;
        InstallResult result;
    } cases[] = {
        {"a member too large", {.memberBytes = 2999}, InstallResult::UnzipFailed},
        {"too many entries", {.members = 6}, InstallResult::UnzipFailed},
        {"too many bytes in all", {.totalBytes = 3027}, InstallResult::UnzipFailed},
        {"just within", {.memberBytes = 3000, .members = 7, .totalBytes = 3028}, InstallResult::Installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = Listing(program);
        EXPECT_EQ(InstallUpdateArchive(archive, program, c.caps), c.result);
        EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"program"});
        if (c.result != InstallResult::Installed) {
            EXPECT_EQ(Listing(program), before);
        } else {
            EXPECT_EQ(readBytes(program + "/ovx.dat"), QByteArray(3000, 'd'));
            EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList({".ovx-folder.lock", ".ovxfresh-installed", "keep.dat", "ovx.dat", "ovxukr", "readme.txt"}));
        }
    }
}

TEST_F(UpdaterWizardWindow, FailedMoveRollsBack)
{
    // The second member's move into place fails: the first is back with its old bytes.
    int moves = 0;
    UpdaterSeams.renameFile = [&moves](const QByteArray& from, const QByteArray& to) {
        if (from.contains("/new/") && ++moves == 2) {
            errno = EIO;
            return -1;
        }
        return std::rename(from.constData(), to.constData());
    };
    const QByteArray before = Listing(program);
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    EXPECT_EQ(RunUpdate(http), kReplaceFailed);
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(Listing(program), before);
}

// The list of files earlier updates installed is there and cannot be read (its
// bytes damaged, or a folder at its name): the update is not installed over it,
// says which list and why, and changes nothing (the list kept as it was).
TEST_F(UpdaterWizardWindow, AnUnreadableListOfInstalledFilesIsToldNeverWrittenOver)
{
    const QString list = program + "/" + kUpdateInstalledName;
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged bytes" : "a folder at its name");
        if (damaged) {
            Write(list, "ovx installed 1\nlibovxsound.so\n");   // cut before its end
        } else {
            QFile::remove(list);
            ASSERT_TRUE(QDir().mkpath(list + "/inside"));
        }
        const QByteArray before = Listing(program);
        dltest::HttpServer http(root, scratchDir() + "/log");
        ASSERT_TRUE(http.ok());
        const QString said = RunUpdate(http);
        EXPECT_TRUE(said.startsWith(kInstalledListUnreadable.left(30)) && said.contains(list)) << said.toStdString();
        EXPECT_EQ(Listing(program), before);
        QDir(list).removeRecursively();
    }
}

TEST_F(UpdaterWizardWindow, AMoveThatCannotBeUndoneIsLeftToTheNextStart)
{
    // The second member's move into place fails, and so does every rename after it:
    // the roll-back cannot put the first back. The wizard says so; the record
    // stays, and the next start of the updater finishes the update and says so
    // above step 0.
    int moves = 0;
    bool failing = false;
    UpdaterSeams.renameFile = [&moves, &failing](const QByteArray& from, const QByteArray& to) {
        if (from.contains("/new/") && ++moves == 2)
            failing = true;
        if (failing) {
            errno = EIO;
            return -1;
        }
        return std::rename(from.constData(), to.constData());
    };
    const QString archive = site + "/" + kArchive;
    {
        // The wizard says what is left and that the next start finishes it.
        dltest::HttpServer http(root, scratchDir() + "/log");
        ASSERT_TRUE(http.ok());
        const QString said = RunUpdate(http);
        EXPECT_TRUE(said.startsWith(QStringLiteral("Не вдалося замінити файли програми, і не вдалося повернути всі "
                                                   "попередні: не на своєму місці ")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Наступний запуск програми або програми оновлення завершить")));
        EXPECT_FALSE(said.contains(QStringLiteral("нічого не змінено")));
    }
    UpdaterSeams.renameFile = nullptr;
    EXPECT_TRUE(QFile::exists(program + "/.ovxfresh-journal"));
    // No second install over a record not yet cleared.
    const QByteArray cut = Listing(program);
    EXPECT_EQ(InstallUpdateArchive(archive, program), InstallResult::ReplaceFailed);
    EXPECT_EQ(Listing(program), cut);

    form = OpenUpdaterWindow({});
    EXPECT_TRUE(form->Label1->text().startsWith(QStringLiteral("Оновлення програми було перервано. Його завершено")))
        << form->Label1->text().toStdString();
    EXPECT_TRUE(form->Label1->text().endsWith(kStep0Line1 + kCrLf + kStep0Line2 + kCrLf + kStep0Line3));
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".ovx-folder.lock", ".ovxfresh-installed", "keep.dat", "ovx.dat", "ovxukr", "readme.txt"}));
    EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("new main program\n"));
    // Back at step 0 from step 1, the notice is still there to read.
    form->Command2->click();
    form->Command1->click();
    EXPECT_TRUE(form->Label1->text().startsWith(QStringLiteral("Оновлення програми було перервано")));
}

TEST_F(UpdaterWizardWindow, AnInstallUnderWayElsewhereIsNotJoined)
{
    // The program folder held by another install (or a start recovering one).
    const QByteArray before = Listing(program);
    {
        const ProgramFolderLock other(program);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program), InstallResult::ReplaceFailed);
        // The updater's window opens at once all the same, and says why the
        // install will wait.
        form = OpenUpdaterWindow({});
        EXPECT_TRUE(form->Label1->text().startsWith(kFolderBusyAtStart + kCrLf + kCrLf + kStep0Line1))
            << form->Label1->text().toStdString();
        delete form;
    }
    EXPECT_EQ(Listing(program), before);
    EXPECT_EQ(InstallUpdateArchive(site + "/" + kArchive, program), InstallResult::Installed);
}

TEST_F(UpdaterWizardWindow, SymlinkTargetIsReplacedNotFollowed)
{
    const QString outside = scratchDir() + "/outside.txt";
    writeBytes(outside, "outside\n");
    QFile::remove(program + "/readme.txt");
    ASSERT_TRUE(QFile::link(outside, program + "/readme.txt"));
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    EXPECT_EQ(RunUpdate(http), kSuccess + kCrLf + "Версія 11.6.8");
    EXPECT_EQ(readBytes(outside), QByteArray("outside\n"));
    EXPECT_FALSE(QFileInfo(program + "/readme.txt").isSymLink());
    EXPECT_EQ(readBytes(program + "/readme.txt"), QByteArray("new readme\n"));
}

TEST_F(UpdaterWizardWindow, ModeBitsOfMembersWithoutThem)
{
    // Members made on another system carry no mode bits: they take the mode of the file they
    // replace, or 0644; the executable bits of a member never exceed 0755.
    QFile::setPermissions(program + "/readme.txt",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    MakePythonArchive("for n in ('readme.txt', 'new.txt'):\n"
                      "    i = zipfile.ZipInfo(n)\n    i.create_system = 0\n    z.writestr(i, 'plain')\n"
                      "i = zipfile.ZipInfo('tool')\ni.external_attr = 0o106777 << 16\nz.writestr(i, 'x')");
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    EXPECT_EQ(RunUpdate(http), kSuccess + kCrLf + "Версія 11.6.8");
    EXPECT_EQ(RunIn(program, "stat", {"-c", "%n %a", "readme.txt", "new.txt", "tool"}),
              QByteArray("readme.txt 640\nnew.txt 644\ntool 755\n"));
}

TEST_F(UpdaterWizardWindow, EncryptedMemberAsksInEnglish)
{
    QtMessageHandler previous = qInstallMessageHandler(nullptr);
    static QStringList messages;
    messages.clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    MakeArchive({"bin", "doc"}, {"-P", "s3cretWord"});
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    QueuePromptText("s3cretWord");
    EXPECT_EQ(RunUpdate(http), kSuccess + kCrLf + "Версія 11.6.8");
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("OvxFresh"));
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Please Enter The Password!"));
    EXPECT_EQ(readBytes(program + "/readme.txt"), QByteArray("new readme\n"));
    qInstallMessageHandler(previous);
    EXPECT_FALSE(messages.join('\n').contains("s3cretWord"));
    EXPECT_FALSE(http.log().contains("s3cretWord"));
    EXPECT_EQ(RunIn(program, "grep", {"-r", "-l", "s3cretWord", "."}), QByteArray());

    // An empty answer: the unzip text, and no further question in this run.
    TearDown();
    SetUp();
    MakeArchive({"bin", "doc"}, {"-P", "s3cretWord"});
    const QByteArray before = Listing(program);
    dltest::HttpServer http2(root, scratchDir() + "/log");
    QueuePromptText("");
    EXPECT_EQ(RunUpdate(http2), kUnzipFailed);
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(Listing(program), before);
}

TEST_F(UpdaterWizardWindow, CancelDuringASlowArchive)
{
    struct Case {
        const char* slow;   // wait before the first block, then between blocks (ms)
        QString text;
    } cases[] = {{"0 150", kUnzipFailed}, {"4000 150", kConnectFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slow);
        TearDown();
        SetUp();
        writeBytes(site + "/ovx1168ukr.zip.slow", c.slow);
        const QByteArray before = Listing(program);
        dltest::HttpServer http(root, scratchDir() + "/log");
        ASSERT_TRUE(http.ok());
        siteAddress = QStringLiteral("http://127.0.0.1:%1/download/").arg(http.port());
        form = OpenUpdaterWindow({"ukr," + siteAddress});
        form->Command2->click();
        QTimer::singleShot(600, form, [this] {
            EXPECT_EQ(TransferState, 1);
            form->Command3->click();   // cancel: the window stays
        });
        form->Command2->click();
        EXPECT_EQ(form->Label1->text(), c.text);
        EXPECT_FALSE(form.isNull());
        EXPECT_EQ(RecordedLaunches().size(), 0);
        EXPECT_EQ(Listing(program), before);
        EXPECT_EQ(TempLeft(), QStringList());
        EXPECT_EQ(Requests(http).size(), 2);
    }
}

TEST_F(UpdaterWizardWindow, FinishOrCancelWhileIdleStartsTheMainProgram)
{
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ClearRecordedLaunches();
        form = OpenUpdaterWindow({"ukr,http://127.0.0.1:1/download/"});
        int ended = 0;
        QObject::connect(form.data(), &UpdaterForm::finished, [&ended] { ++ended; });
        for (int i = 0; i < step; ++i)
            form->Command2->click();
        form->Command3->click();
        ASSERT_EQ(RecordedLaunches().size(), 1);
        EXPECT_EQ(RecordedLaunches()[0].target, program + "/ovxukr");
        EXPECT_EQ(RecordedLaunches()[0].args, QStringList());
        EXPECT_EQ(ended, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull());
    }
    // The close box starts nothing.
    ClearRecordedLaunches();
    form = OpenUpdaterWindow({});
    form->close();
    EXPECT_EQ(RecordedLaunches().size(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A folder that holds no main program: said, nothing started, the updater ends.
    // Nothing was installed (no update tried, or the connection failed): the words
    // say so and send nobody looking for an update.
    ASSERT_TRUE(QFile::remove(program + "/ovxukr"));
    for (const int step : {0, 2}) {
        SCOPED_TRACE(step == 0 ? "no update tried" : "the connection failed");
        ClearRecordedLaunches();
        ClearPrompts();
        form = OpenUpdaterWindow({"ukr,http://127.0.0.1:1/download/"});
        for (int i = 0; i < step; ++i)
            form->Command2->click();
        if (step == 2)
            EXPECT_EQ(form->Label1->text(), kConnectFailed);
        form->Command3->click();
        EXPECT_EQ(RecordedLaunches().size(), 0);
        ASSERT_EQ(AskedPrompts().size(), 1);
        const QString said = AskedPrompts()[0].text;
        EXPECT_TRUE(said.contains(program + "/ovxukr")) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Оновлення не встановлено"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("куди встановлено"))) << said.toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull());
    }
}

TEST_F(UpdaterWizardWindow, HttpsIsVerifiedAndPlainHttpStaysOnLoopback)
{
    const QString dir = scratchDir();
    int code = -1;
    runProgram("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/k.pem", "-out",
                           dir + "/c.pem", "-days", "1", "-subj", "/CN=127.0.0.1"},
               &code);
    ASSERT_EQ(code, 0);
    dltest::HttpServer https(root, scratchDir() + "/log", {"--tls", dir + "/c.pem", dir + "/k.pem"});
    ASSERT_TRUE(https.ok());
    int sockets = 0;
    UpdaterSeams.socketOpening = [&sockets] { ++sockets; };
    // No scheme: TLS, and the self-signed certificate is refused.
    form = OpenUpdaterWindow({QStringLiteral("ukr,127.0.0.1:%1/download").arg(https.port())});
    form->Command2->click();
    form->Command2->click();
    EXPECT_EQ(form->Label1->text(), kConnectFailed);
    EXPECT_GE(sockets, 1);
    EXPECT_TRUE(https.log().contains("TLS handshake"));
    EXPECT_FALSE(https.log().contains("GET "));
    delete form;

    // Plain http to any other host: refused before a socket is opened.
    sockets = 0;
    form = OpenUpdaterWindow({"ukr,http://www.example.com/download/"});
    form->Command2->click();
    form->Command2->click();
    EXPECT_EQ(form->Label1->text(), kConnectFailed);
    EXPECT_EQ(sockets, 0);
}

} // namespace

TEST_F(UpdaterWizardWindow, ModeBitsOfA0600ArchiveAreNotApplied)
{
    // Python's zipfile gives every member 0600. A replaced file keeps its own mode;
    // a new program gets 0755 and a new data file 0644.
    QFile::setPermissions(program + "/readme.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther);
    MakePythonArchive("z.writestr('ovxukr', 'new main program')\n"
                      "z.writestr('readme.txt', 'new readme')\n"
                      "z.writestr('ovx_showtext', b'\\x7fELF' + b'\\0' * 60)\n"
                      "z.writestr('runme', '#!/bin/sh\\necho hi\\n')\n"
                      "z.writestr('new.dat', 'data')\n"
                      "assert all((i.external_attr >> 16) & 0o777 == 0o600 for i in z.infolist())");
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    EXPECT_EQ(RunUpdate(http), kSuccess + kCrLf + "Версія 11.6.8");
    EXPECT_EQ(RunIn(program, "stat", {"-c", "%n %a", "ovxukr", "readme.txt", "ovx_showtext", "runme", "new.dat"}),
              QByteArray("ovxukr 755\nreadme.txt 644\novx_showtext 755\nrunme 755\nnew.dat 644\n"));
    EXPECT_EQ(readBytes(program + "/readme.txt"), QByteArray("new readme"));
}

// An added file is made as the user makes files: its mode is that of a new file
// (0666) or a new program (0777) less the user's umask; a replaced file keeps its own.
TEST_F(UpdaterWizardWindow, AddedFilesAreMadeUnderTheUmask)
{
    const struct {
        mode_t umask;
        const char* modes;   // of readme.txt (replaced, 0640 before), new.dat and tool (a new program)
    } cases[] = {{077, "readme.txt 640\nnew.dat 600\ntool 700\n"},
                 {022, "readme.txt 640\nnew.dat 644\ntool 755\n"},
                 {002, "readme.txt 640\nnew.dat 664\ntool 775\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        TearDown();
        SetUp();
        QFile::setPermissions(program + "/readme.txt",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        MakePythonArchive("z.writestr('readme.txt', 'new readme')\n"
                          "z.writestr('new.dat', 'data')\n"
                          "i = zipfile.ZipInfo('tool')\ni.external_attr = 0o100755 << 16\nz.writestr(i, 'x')");
        dltest::HttpServer http(root, scratchDir() + "/log");
        ASSERT_TRUE(http.ok());
        const mode_t before = ::umask(c.umask);
        const QString said = RunUpdate(http);
        ::umask(before);
        EXPECT_EQ(said, kSuccess + kCrLf + "Версія 11.6.8");
        EXPECT_EQ(RunIn(program, "stat", {"-c", "%n %a", "readme.txt", "new.dat", "tool"}), QByteArray(c.modes));
    }
}

// The unpacking, and the password question it asks, hold nothing of the program
// folder: a start then takes the folder at once. Only the moves hold it; while
// another process holds it, the install waits with the window serving events,
// says so, and Cancel ends the wait with nothing changed.
TEST_F(UpdaterWizardWindow, TheFolderIsHeldOnlyAcrossTheMoves)
{
    MakeArchive({"bin", "doc"}, {"-P", "s3cretWord"});
    int asked = 0;
    SetPromptSpy([this, &asked](const PromptRequest& r) {
        if (r.text != kPasswordPrompt)
            return;
        ++asked;
        const ProgramFolderLock probe(program);
        EXPECT_TRUE(probe.held()) << "the question is asked with the program folder held";
        EXPECT_EQ(QDir(program).entryList({".ovxfresh-stage-*", ".ovxfresh-journal"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    });
    QueuePromptText("s3cretWord");
    dltest::HttpServer http(root, scratchDir() + "/log");
    ASSERT_TRUE(http.ok());
    EXPECT_EQ(RunUpdate(http), kSuccess + kCrLf + "Версія 11.6.8");
    EXPECT_EQ(asked, 1);
    SetPromptSpy(nullptr);
    // Nothing of the unpacking is left beside the program files.
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".ovx-folder.lock", ".ovxfresh-installed", "keep.dat", "ovxukr", "readme.txt"}));

    // The folder held elsewhere: the install waits, the window's events run
    // (a timer ticks), the label says why; the holder gone, it installs.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        TearDown();
        SetUp();
        const QByteArray before = Listing(program);
        auto other = std::make_unique<ProgramFolderLock>(program);
        ASSERT_TRUE(other->held());
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (++ticks == 8) {
                EXPECT_EQ(form->Label1->text(), kFolderBusy);
                // The long text wraps: the window keeps about the width it opened with.
                EXPECT_LE(form->width(), 640);
                EXPECT_LE(form->minimumSizeHint().width(), 640);
                // Unpacked beside the program files, nothing staged or moved.
                EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("old main program\n"));
                EXPECT_EQ(QDir(program).entryList({".ovxfresh-stage-*", ".ovxfresh-journal"},
                                                  QDir::AllEntries | QDir::Hidden),
                          QStringList());
                if (cancel)
                    form->Command3->click();
                else
                    other.reset();
            }
        });
        ticker.start(50);
        dltest::HttpServer http2(root, scratchDir() + "/log");
        ASSERT_TRUE(http2.ok());
        const QString said = RunUpdate(http2);
        ticker.stop();
        other.reset();
        EXPECT_GE(ticks, 8);
        if (cancel) {
            EXPECT_EQ(said, kFolderWaitCancelled);
            EXPECT_EQ(Listing(program), before);
            EXPECT_EQ(RecordedLaunches().size(), 0);
        } else {
            EXPECT_EQ(said, kSuccess + kCrLf + "Версія 11.6.8");
            EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("new main program\n"));
        }
        EXPECT_EQ(TransferState, 0);
    }

    // A folder of files at its lock file's place is told, untouched, and nothing
    // is installed; once it is gone, the update installs.
    TearDown();
    SetUp();
    ASSERT_TRUE(QFile::remove(program + "/" + kFolderLockName));
    Write(program + "/" + kFolderLockName + "/inside", "not a lock");
    {
        dltest::HttpServer http3(root, scratchDir() + "/log");
        ASSERT_TRUE(http3.ok());
        const QString said = RunUpdate(http3);
        EXPECT_TRUE(said.contains(program + "/" + kFolderLockName) && said.contains(QStringLiteral("тека")))
            << said.toStdString();
        EXPECT_EQ(readBytes(program + "/" + kFolderLockName + "/inside"), QByteArray("not a lock"));
        EXPECT_EQ(readBytes(program + "/ovxukr"), QByteArray("old main program\n"));
    }
    ASSERT_TRUE(QDir(program + "/" + kFolderLockName).removeRecursively());
    dltest::HttpServer http4(root, scratchDir() + "/log");
    ASSERT_TRUE(http4.ok());
    EXPECT_EQ(RunUpdate(http4), kSuccess + kCrLf + "Версія 11.6.8");
}

// A file system that cannot lock: the update says so, naming the system's
// reason, whichever lock it meets first (the unpack folder's, the program
// folder's), and nothing is changed or left behind.
TEST_F(UpdaterWizardWindow, AFolderThatCannotLockIsToldSo)
{
    // The lock file is compared aside: a lock leaves it in place.
    QFile::remove(program + "/" + kFolderLockName);
    const QByteArray before = Listing(program);
    const QString noLocks = QString::fromLocal8Bit(std::strerror(ENOLCK));
    {
        testsupport::NoLocks none;
        dltest::HttpServer http(root, scratchDir() + "/log");
        ASSERT_TRUE(http.ok());
        const QString said = RunUpdate(http);
        EXPECT_EQ(said, kFolderCannotLock.arg(noLocks));
    }
    // Nothing else is changed.
    QFile::remove(program + "/" + kFolderLockName);
    EXPECT_EQ(Listing(program), before);
    EXPECT_EQ(QDir(program).entryList({".ovxfresh-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

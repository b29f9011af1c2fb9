// The common dialogs through the prompt sink: what each asks and what it answers.
#include "runtime/dialogs.h"

#include "platform/promptsink.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "runtime/uitext/uitext.h"
#include "testing/stoppresser.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        ClearPrompts();
        savedCwd = QDir::currentPath();
        dir = QDir(testsupport::scratchDir()).canonicalPath();
        testsupport::writeBytes(dir + "/a.net", "x");
    }
    void TearDown() override
    {
        ClearPrompts();
        QDir::setCurrent(savedCwd);
    }
    PromptRequest Last() const { return AskedPrompts().last(); }

    QString savedCwd, dir;
};

PromptAnswer Accepted(const QVariant& value)
{
    PromptAnswer a;
    a.accepted = true;
    a.button = MsgAnswer::Ok;
    a.value = value;
    return a;
}

} // namespace

TEST_F(Dialogs, OpenStartsInTheRightFolderWithAnExistingName)
{
    QDir::setCurrent(dir);
    struct Case {
        QString initial, folder, name;
    } cases[] = {
        {"a.net", QDir::currentPath(), "a.net"},          // bare name: current directory
        {dir + "/a.net", dir + "/", "a.net"},
        {dir + "/missing.net", dir + "/", ""},              // missing file: its folder, no name
        {"", QDir::currentPath(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial.toStdString());
        QueuePromptText(dir + "/a.net");
        EXPECT_EQ(ShowOpenDialog(nullptr, c.initial, "Мережі", "*.net", "Відкрити", "net"),
                  dir + "/a.net");
        const PromptRequest r = Last();
        EXPECT_EQ(r.kind, PromptKind::OpenFile);
        EXPECT_EQ(r.folder, c.folder);
        EXPECT_EQ(r.defaultText, c.name);
        EXPECT_EQ(r.title, QStringLiteral("Відкрити"));
        EXPECT_EQ(r.filter, QStringLiteral("Мережі|*.net"));
    }
    QueuePromptText({}, false);
    EXPECT_EQ(ShowOpenDialog(nullptr, "a.net", "d", "*.net", "t", "net"), "");
}

// A file to be read that is not there (a name mistyped, a path relative to another
// folder, a folder) is told by its name and the dialog comes again, in that name's
// folder when there is one; a dialog that may name a new file takes any name.
TEST_F(Dialogs, OpenTellsAMissingFileByNameAndAsksAgain)
{
    QDir().mkpath(dir + "/pics");
    const QString existing = dir + "/a.net";
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pics/pipe.net").constData(), 0600), 0);
    QDir::setCurrent(dir);
    const struct {
        QString chosen, folderAfter, nameAfter, told;
    } cases[] = {
        // No such folder: the folder stays, the name keeps its own.
        {dir + "/pics/b/r.gif", dir + "/", dir + "/pics/b/r.gif", OpenFileMissingText(dir + "/pics/b/r.gif")},
        {"pics/b/r.gif", dir + "/", "pics/b/r.gif", OpenFileMissingText("pics/b/r.gif")},
        {dir + "/pics/r.gif", dir + "/pics", "r.gif", OpenFileMissingText(dir + "/pics/r.gif")},
        // What stands there is said: a folder, a named pipe.
        {dir + "/pics", dir, "pics", NotPlainFileText(dir + "/pics", S_IFDIR)},
        {dir + "/pics/pipe.net", dir + "/pics", "pipe.net", NotPlainFileText(dir + "/pics/pipe.net", S_IFIFO)},
    };
    EXPECT_NE(NotPlainFileText("x", S_IFDIR), NotPlainFileText("x", S_IFIFO));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        ClearPrompts();
        QueuePromptText(c.chosen);
        QueuePromptButton(MsgAnswer::Ok);
        QueuePromptText(existing);
        EXPECT_EQ(ShowOpenDialog(nullptr, existing, "Мережі", "*.net", "Відкрити", "net"), existing);
        const QList<PromptRequest> asked = AskedPrompts();
        ASSERT_EQ(asked.size(), 3);
        EXPECT_EQ(asked[1].kind, PromptKind::Message);
        EXPECT_EQ(asked[1].text, c.told);
        EXPECT_TRUE(asked[1].text.startsWith(c.chosen));
        EXPECT_EQ(asked[1].style, MsgStyle::Exclamation);
        EXPECT_EQ(asked[2].kind, PromptKind::OpenFile);
        EXPECT_EQ(asked[2].folder, c.folderAfter);
        EXPECT_EQ(asked[2].defaultText, c.nameAfter);
    }
    // Told, then the dialog closed: nothing chosen.
    ClearPrompts();
    QueuePromptText(dir + "/missing.net");
    EXPECT_EQ(ShowOpenDialog(nullptr, existing, "Мережі", "*.net", "Відкрити", "net"), "");
    EXPECT_EQ(AskedPrompts().size(), 3);
    // A log still to be made: taken as named, nothing said.
    ClearPrompts();
    QueuePromptText(dir + "/new-log.txt");
    EXPECT_EQ(ShowOpenDialog(nullptr, "", "Журнал", "*.txt", "Журнал", "txt", OpenDialogNeeds::AnyName),
              dir + "/new-log.txt");
    EXPECT_EQ(AskedPrompts().size(), 1);
}

// The file chosen is looked at while the window answers: a look that does not
// come back (a share that hangs) leaves the events served, and Стій ends the
// open with nothing chosen and nothing said.
TEST_F(Dialogs, ALookAtTheChosenFileThatHangsEndsOnStop)
{
    const QString existing = dir + "/a.net";
    std::atomic<bool> looked{false}, release{false};
    std::atomic<int> hanging{0};
    ChosenFileLookHook = [&](const QString&) {
        looked = true;
        ++hanging;
        // Delayed, as on a share that hangs, until the test lets it go (a
        // minute at most, reached only when the open waits the look out).
        for (int i = 0; i < 12000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --hanging;
    };
    RunLevel = 0;
    testsupport::StopPresser stop;
    QueuePromptText(existing);
    const QString chosen = ShowOpenDialog(nullptr, dir + "/", "Мережі", "*.net", "Відкрити", "net");
    stop.stop();
    const qint64 took = stop.elapsed();
    EXPECT_TRUE(looked);
    EXPECT_EQ(hanging, 1) << "the open ended while the look still hung";
    EXPECT_EQ(chosen, "");
    EXPECT_GE(stop.ticks(), 25) << "the window served its events while the file did not answer";
    EXPECT_LT(took, 6000);
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(StatusText, StoppedStatusText());
    // The file the dialog would offer is looked at the same way: Стій there
    // ends the open before any dialog.
    ClearPrompts();
    stop.restart();
    EXPECT_EQ(ShowOpenDialog(nullptr, existing, "Мережі", "*.net", "Відкрити", "net"), "");
    stop.stop();
    EXPECT_EQ(AskedPrompts().size(), 0);
    release = true;
    WaitForWorkers();
    ChosenFileLookHook = nullptr;
    // Looked at as quickly as the file answers.
    ClearPrompts();
    QueuePromptText(existing);
    EXPECT_EQ(ShowOpenDialog(nullptr, existing, "Мережі", "*.net", "Відкрити", "net"), existing);
    EXPECT_EQ(RunLevel, 0);
}

// A look at the chosen file that fails is told for what it is: want of memory
// as memory, any other failure in its own words with the name chosen; the open
// ends with nothing chosen either way.
TEST_F(Dialogs, ALookAtTheChosenFileThatFailsIsToldInItsOwnWords)
{
    const QString existing = dir + "/a.net";
    const struct {
        const char* name;
        std::function<void()> fail;
        QString said;
    } failures[] = {
        {"memory", [] { throw std::bad_alloc(); }, NotEnoughMemoryText()},
        {"another failure", [] { throw std::runtime_error("broken"); }, FileLookFailedText(existing, EIO)},
        {"a system cause", [] { throw std::system_error(EACCES, std::generic_category()); },
         FileLookFailedText(existing, EACCES)},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        ClearPrompts();
        ChosenFileLookHook = [&](const QString&) { f.fail(); };
        RunLevel = 0;
        QueuePromptText(existing);
        EXPECT_EQ(ShowOpenDialog(nullptr, dir + "/", "Мережі", "*.net", "Відкрити", "net"), "");
        WaitForWorkers();
        ChosenFileLookHook = nullptr;
        ASSERT_EQ(AskedPrompts().size(), 2);
        EXPECT_EQ(AskedPrompts()[1].text, f.said);
    }
    ClearPrompts();
    QueuePromptText(existing);
    EXPECT_EQ(ShowOpenDialog(nullptr, dir + "/", "Мережі", "*.net", "Відкрити", "net"), existing);
}

TEST_F(Dialogs, SaveAsksBeforeReplacingAndMovesToTheFileFolder)
{
    const QString sub = dir + "/sub";
    QDir().mkpath(sub);
    const QString existing = sub + "/b.map";
    testsupport::writeBytes(existing, "x");

    // New file: no question; the current directory becomes its folder.
    QueuePromptText(sub + "/new.map");
    EXPECT_EQ(ShowSaveDialog(nullptr, dir + "/x.map", "Карта", "*.map", "Зберегти", "map"),
              sub + "/new.map");
    EXPECT_EQ(QDir::currentPath(), sub);
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].defaultText, dir + "/x.map");

    // Existing file: No goes back to the dialog, Yes replaces.
    QDir::setCurrent(dir);
    ClearPrompts();
    QueuePromptText(existing);
    QueuePromptButton(MsgAnswer::No);
    QueuePromptText(existing);
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_EQ(ShowSaveDialog(nullptr, "", "Карта", "*.map", "Зберегти", "map"), existing);
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[1].kind, PromptKind::Message);
    EXPECT_TRUE(asked[1].text.contains(existing));
    EXPECT_EQ(asked[1].style & 15, 4);
    EXPECT_TRUE(asked[0].flags & kPromptCallerConfirmsOverwrite);   // the dialog does not ask too
    EXPECT_EQ(QDir::currentPath(), sub);

    // Cancel: empty, the current directory stays.
    QDir::setCurrent(dir);
    QueuePromptText({}, false);
    EXPECT_EQ(ShowSaveDialog(nullptr, existing, "Карта", "*.map", "Зберегти", "map"), "");
    EXPECT_EQ(QDir::currentPath(), dir);
}

// Whether a file stands at the chosen name is looked at on a worker, as an
// open's chosen file is: a share that stalls holds no window while the save
// dialog asks before replacing, and a look ended by Стій still asks, so that
// nothing is replaced without the question.
TEST_F(Dialogs, TheQuestionBeforeReplacingLooksAtTheNameOnAWorker)
{
    const QString existing = dir + "/a.net";
    const Qt::HANDLE ui = QThread::currentThreadId();
    std::atomic<int> looks{0}, looksOnUi{0};
    std::atomic<bool> hang{false};
    ChosenFileLookHook = [&](const QString&) {
        ++looks;
        if (QThread::currentThreadId() == ui)
            ++looksOnUi;
        // Until let go (a minute at most, reached only when the look is waited out).
        for (int i = 0; i < 12000 && hang; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    RunLevel = 0;
    // There: asked, and Yes replaces.
    QueuePromptText(existing);
    QueuePromptButton(MsgAnswer::Yes);
    EXPECT_EQ(ShowSaveDialog(nullptr, "", "Мережі", "*.net", "Зберегти", "net"), existing);
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[1].kind, PromptKind::Message);
    // Not there: nothing asked.
    ClearPrompts();
    QueuePromptText(dir + "/new.net");
    EXPECT_EQ(ShowSaveDialog(nullptr, "", "Мережі", "*.net", "Зберегти", "net"), dir + "/new.net");
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(looksOnUi, 0);
    // A look that does not come back, ended by Стій: still asked; No goes back
    // to the dialog, whose cancel ends the save.
    ClearPrompts();
    hang = true;
    testsupport::StopPresser stop;
    QueuePromptText(dir + "/stalled.net");
    QueuePromptButton(MsgAnswer::No);
    QueuePromptText({}, false);
    EXPECT_EQ(ShowSaveDialog(nullptr, "", "Мережі", "*.net", "Зберегти", "net"), "");
    stop.stop();
    hang = false;
    WaitForWorkers();
    ChosenFileLookHook = nullptr;
    ASSERT_EQ(AskedPrompts().size(), 3);
    EXPECT_EQ(AskedPrompts()[1].kind, PromptKind::Message);
    EXPECT_EQ(looksOnUi, 0);
}

TEST_F(Dialogs, PickColorKeepsTheGreyRampOfCustomColours)
{
    for (quint32& c : CustomColors)
        c = 0;
    QueuePromptText({}, false);
    EXPECT_EQ(PickColor(nullptr, RgbValue(10, 20, 30)), RgbValue(10, 20, 30));   // cancel
    for (int k = 0; k < 16; ++k) {
        const int v = 16 * (k + 1) - 1;   // 15, 31, ... 255
        EXPECT_EQ(CustomColors[k], RgbValue(v, v, v)) << k;
    }
    EXPECT_EQ(Last().kind, PromptKind::Color);
    EXPECT_EQ(Last().value.value<QColor>(), QColor(10, 20, 30));

    // The user set entry 0 to black: the next call refills the ramp.
    CustomColors[0] = 0;
    CustomColors[7] = RgbValue(1, 2, 3);
    QueuePromptAnswer(Accepted(QColor(200, 100, 50)));
    EXPECT_EQ(PickColor(nullptr, 0), RgbValue(200, 100, 50));
    EXPECT_EQ(CustomColors[0], RgbValue(15, 15, 15));
    EXPECT_EQ(CustomColors[7], RgbValue(127, 127, 127));

    // Another first entry is kept as it is.
    CustomColors[0] = RgbValue(9, 9, 9);
    CustomColors[7] = RgbValue(1, 2, 3);
    QueuePromptText({}, false);
    PickColor(nullptr, 0);
    EXPECT_EQ(CustomColors[7], RgbValue(1, 2, 3));
}

TEST_F(Dialogs, ChooseDrawFontCutsTheNameAndReadsTheChoice)
{
    DrawFont = {};
    DrawFont.Name = QString(40, u'F');
    DrawFont.Size = 9;
    QueuePromptText({}, false);
    ChooseDrawFont(nullptr);
    EXPECT_EQ(Last().kind, PromptKind::Font);
    EXPECT_EQ(Last().value.value<QFont>().family(), QString(31, u'F'));
    EXPECT_EQ(DrawFont.Name, QString(40, u'F'));   // cancel changes nothing

    struct Case {
        int weight;
        bool bold;
    } cases[] = {{400, false}, {550, false}, {600, true}, {700, true}};
    for (const Case& c : cases) {
        QFont f("DejaVu Sans");
        f.setPointSize(14);
        f.setWeight(QFont::Weight(c.weight));
        f.setItalic(true);
        QueuePromptAnswer(Accepted(f));
        ChooseDrawFont(nullptr);
        EXPECT_EQ(DrawFont.Name, "DejaVu Sans");
        EXPECT_EQ(DrawFont.Size, 14);
        EXPECT_EQ(DrawFont.Bold, c.bold) << c.weight;
        EXPECT_TRUE(DrawFont.Italic);
    }
}

TEST_F(Dialogs, BrowseForFolderOpensOnAnExistingFolder)
{
    QueuePromptText(dir);
    EXPECT_EQ(BrowseForFolder(nullptr, "Тека", 0x40, dir), dir);
    EXPECT_EQ(Last().kind, PromptKind::Folder);
    EXPECT_EQ(Last().folder, dir);
    EXPECT_EQ(Last().flags, 0x40);

    QueuePromptText({}, false);
    EXPECT_EQ(BrowseForFolder(nullptr, "Тека", 0, dir + "/missing"), "");
    EXPECT_EQ(Last().folder, "");   // missing: the dialog opens at its own start

    QueuePromptText(dir + "/a.net");   // a choice that is no folder
    EXPECT_EQ(BrowseForFolder(nullptr, "Тека", 0, ""), "");
}

// The toolkit's own dialogs speak the program's language once the widget
// back end is installed: a file dialog's buttons and labels in Ukrainian.
#include "runtime/ui/filechooser.h"
#include "runtime/ui/widgetprompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>

namespace {
TEST(ToolkitLanguage, FileDialogButtonsAreUkrainian)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + "/qtbase_uk.qm"))
        GTEST_SKIP() << "qt6-translations-l10n is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(InstallToolkitTranslations(QStringLiteral("uk")));
    QFileDialog dlg(nullptr, QStringLiteral("Зберегти"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    auto* box = dlg.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Скасувати"))) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")));
    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_FALSE(labels.join(" ").contains(QStringLiteral("Look in"))) << labels.join(" | ").toStdString();
    // The standard buttons of any dialog too.
    QDialogButtonBox plain(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(plain.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Скасувати"));
    InstallToolkitTranslations(QStringLiteral("en"));   // others tests read English toolkit texts
}
}  // namespace

// The open dialog's request for a network file, starting in folder.
static PromptRequest OpenNetRequest(const QString& folder)
{
    PromptRequest r;
    r.kind = PromptKind::OpenFile;
    r.title = "Відкрити";
    r.filter = "Мережі|*.net";
    r.folder = folder;
    return r;
}

// The file dialog of the window back end (called as the prompt sink
// calls it with a screen): a folder typed is entered; a name typed is looked
// at on a worker while the dialog is still up and the window answers, and Стій
// during that look ends the dialog as a cancel.
TEST_F(Dialogs, TheFileDialogLooksAtATypedNameOnAWorker)
{
    ASSERT_TRUE(QDir(dir).mkpath("sub"));
    testsupport::writeBytes(dir + "/sub/b.net", "x");
    std::atomic<bool> hang{false}, looking{false}, release{false};
    ChosenFileLookHook = [&](const QString&) {
        looking = true;
        // Until let go (a minute at most, reached only when the look is waited out).
        for (int i = 0; hang && i < 12000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        looking = false;
    };
    // Types each text and Enter into the dialog's name box once it is up.
    std::vector<QString> toType;
    bool upWhileLooking = false;
    QString folderShown;
    QTimer poll;
    poll.setInterval(20);
    QPointer<FileChooser> shown;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* up = qobject_cast<FileChooser*>(QApplication::activeModalWidget()))
            shown = up;
        FileChooser* d = shown && shown->isVisible() ? shown.data() : nullptr;
        if (d && looking) {
            upWhileLooking = true;
            RunLevel = 0;   // Стій
        }
        if (!d || looking || toType.empty())
            return;
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        const QString text = toType.front();
        toType.erase(toType.begin());
        // Typed from a timer of its own: this one goes on watching while the
        // dialog's OK waits on the look (a timer is not served again inside
        // its own call).
        QTimer::singleShot(0, edit, [edit, text, d, &folderShown] {
            if (text.isEmpty()) {   // Esc
                QTest::keyClick(d, Qt::Key_Escape);
                return;
            }
            edit->clear();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
            folderShown = d->Folder();
        });
    });
    poll.start();
    PromptRequest r = OpenNetRequest(dir);
    toType = {"sub", "b"};
    PromptAnswer a = WidgetPromptHandler(r);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.text, dir + "/sub/b") << "the name as typed, for the caller to judge";
    EXPECT_EQ(folderShown, dir + "/sub") << "the folder typed was entered";
    r.value = "net";   // the default extension
    toType = {"b"};
    r.folder = dir + "/sub";
    EXPECT_EQ(WidgetPromptHandler(r).text, dir + "/sub/b.net");
    toType = {""};
    a = WidgetPromptHandler(r);
    EXPECT_FALSE(a.accepted) << "Esc closes the dialog as a cancel";
    EXPECT_EQ(a.text, "");

    // A name whose look does not come back: looked at with the dialog up, and
    // Стій ends the dialog.
    hang = true;
    upWhileLooking = false;
    RunLevel = 0;
    toType = {"a.net"};
    r.folder = dir;
    a = WidgetPromptHandler(r);
    EXPECT_FALSE(a.accepted);
    EXPECT_EQ(a.text, "");
    EXPECT_TRUE(upWhileLooking) << "the name was looked at with the dialog up";
    EXPECT_FALSE(shown && shown->isVisible());
    poll.stop();
    release = true;
    WaitForWorkers();
    ChosenFileLookHook = nullptr;
}

// Esc while the typed name is looked at (a look of seconds, as on a slow share):
// the open ends with nothing chosen and the look is not waited out; an OK while
// the look runs starts no second look.
TEST_F(Dialogs, ACancelDuringTheDialogsLookEndsTheOpen)
{
    std::atomic<int> looks{0};
    std::atomic<bool> looking{false}, release{false};
    ChosenFileLookHook = [&](const QString&) {
        ++looks;
        looking = true;
        // Until let go (a minute at most, reached only when the look is waited out).
        for (int i = 0; i < 12000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        looking = false;
    };
    RunLevel = 0;
    bool typed = false, pressed = false;
    QPointer<FileChooser> shown;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* up = qobject_cast<FileChooser*>(QApplication::activeModalWidget()))
            shown = up;
        FileChooser* d = shown && shown->isVisible() ? shown.data() : nullptr;
        if (!d)
            return;
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        if (!typed) {
            typed = true;
            QTimer::singleShot(0, edit, [edit] {
                edit->clear();
                QTest::keyClicks(edit, "a.net");
                QTest::keyClick(edit, Qt::Key_Return);
            });
            return;
        }
        if (!looking || pressed)
            return;
        // Past the quiet start: the look shows in the status line, the user's
        // input goes through.
        if (StatusText != ChosenFileLookText(QStringLiteral("a.net")))
            return;
        pressed = true;
        QTimer::singleShot(0, edit, [edit, d] {
            QTest::keyClick(edit, Qt::Key_Return);   // a second OK
            QTest::keyClick(d, Qt::Key_Escape);
        });
    });
    poll.start();
    PromptRequest r = OpenNetRequest(dir);
    QElapsedTimer clock;
    clock.start();
    const PromptAnswer a = WidgetPromptHandler(r);
    const qint64 took = clock.elapsed();
    const bool stillLooking = looking;
    poll.stop();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(stillLooking) << "the look was waited out";
    EXPECT_FALSE(a.accepted) << "Esc during the look cancels the open";
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(looks, 1) << "the OK during the look started no look of its own";
    EXPECT_LT(took, 5000) << "the cancel ended the look";
    EXPECT_FALSE(shown && shown->isVisible());
    release = true;
    WaitForWorkers();
    ChosenFileLookHook = nullptr;
    RunLevel = 0;
}

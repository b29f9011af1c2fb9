// The program's file dialog over a folder whose looks stall (a network share
// that does not answer): the window answers, typed names and Esc are taken at
// once, and no look at that folder is taken on the interface thread.
#include "runtime/ui/filechooser.h"
#include "runtime/ui/widgetprompt.h"

#include "platform/promptsink.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "testing/stalledfiles.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStringListModel>
#include <QCompleter>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

PromptRequest OpenNetRequest(const QString& folder)
{
    PromptRequest r;
    r.kind = PromptKind::OpenFile;
    r.title = QStringLiteral("Відкрити");
    r.filter = QStringLiteral("Мережі|*.net");
    r.folder = folder;
    return r;
}

// Asks the window back end (as the prompt sink does with a screen) while act
// runs, once, on the dialog shown; a watch measures the longest the events
// waited meanwhile.
struct Asked {
    PromptAnswer answer;
    qint64 longestGapMs = 0;
    bool seen = false;
};
Asked AskWithDialog(const PromptRequest& r, const std::function<void(QDialog*)>& act)
{
    Asked out;
    QElapsedTimer gap;
    gap.start();
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        out.longestGapMs = std::max(out.longestGapMs, gap.restart());
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || out.seen || !d->isVisible())
            return;
        out.seen = true;
        // From a timer of its own: this one goes on watching meanwhile.
        QTimer::singleShot(0, d, [d, act] { act(d); });
    });
    watch.start();
    out.answer = WidgetPromptHandler(r);
    watch.stop();
    return out;
}

class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLevel = 0;
        dir = QDir(testsupport::scratchDir()).canonicalPath();
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("share/sub")));
        share = dir + QStringLiteral("/share");
        testsupport::writeBytes(share + QStringLiteral("/a.net"), "x");
        testsupport::writeBytes(share + QStringLiteral("/b.net"), "x");
        testsupport::writeBytes(share + QStringLiteral("/c.txt"), "x");
    }
    void TearDown() override
    {
        testsupport::ReleaseStalledFolder();
        WaitForWorkers();
        testsupport::StallFolder({});
        RunLevel = 0;
    }
    QString dir, share;
};

}  // namespace

// The dialog opened on a stalled folder: the window answers, a name typed
// shows at once, Esc closes it at once, also while the typed name's own look
// waits; no look under that folder is taken on the interface thread.
TEST_F(FileChooserTest, AStalledFolderHoldsNoWindow)
{
    testsupport::StallFolder(share.toStdString());
    const PromptRequest r = OpenNetRequest(share);

    // Typed names, then Esc, while the listing waits.
    qint64 typing = -1, escape = -1;
    bool listingShown = false;
    QElapsedTimer sinceEsc;
    Asked a = AskWithDialog(r, [&](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        if (auto* c = qobject_cast<FileChooser*>(d))
            listingShown = c->Listing();
        QElapsedTimer t;
        t.start();
        for (const char* name : {"a", "a.", "a.n", "b.net", "sub/"}) {
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(name));
        }
        typing = t.elapsed();
        EXPECT_EQ(edit->text(), QStringLiteral("sub/"));
        sinceEsc.start();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    escape = sinceEsc.isValid() ? sinceEsc.elapsed() : -1;
    ASSERT_TRUE(a.seen) << "no dialog was shown";
    EXPECT_TRUE(listingShown) << "the listing still waited";
    EXPECT_FALSE(a.answer.accepted);
    EXPECT_GE(typing, 0);
    EXPECT_LT(typing, 1000) << "typed names were taken at once";
    EXPECT_GE(escape, 0);
    EXPECT_LT(escape, 1000) << "Esc closed the dialog at once";
    EXPECT_LT(a.longestGapMs, 1000) << "the window answered all along";
    EXPECT_EQ(testsupport::MainThreadLooks(), 0)
        << "the interface thread looked at " << testsupport::FirstMainThreadLook();

    // A name typed and chosen: looked at on a worker, which waits too; Esc
    // then ends the dialog with nothing chosen, and "Скасувати" does the same.
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Скасувати" : "Esc");
        QElapsedTimer sinceCancel;
        qint64 closedAfter = -1;
        a = AskWithDialog(r, [&](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(edit);
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("a.net"));
            // Past the look's quiet start, with the look still waiting.
            QTimer::singleShot(800, d, [d, byButton, &sinceCancel, &closedAfter] {
                sinceCancel.start();
                if (byButton)
                    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                        if (b->text().remove(u'&') == QStringLiteral("Скасувати") && b->isVisible())
                            b->click();
                if (d->isVisible() && !byButton)
                    QTest::keyClick(d, Qt::Key_Escape);
                if (!d->isVisible())
                    closedAfter = sinceCancel.elapsed();
            });
            QTest::keyClick(edit, Qt::Key_Return);
        });
        ASSERT_TRUE(a.seen);
        EXPECT_FALSE(a.answer.accepted);
        EXPECT_GE(closedAfter, 0) << "the cancel closed the dialog";
        EXPECT_LT(closedAfter, 1000) << "the cancel closed the dialog at once";
        // The look left to its worker after a moment's grace, never waited out.
        ASSERT_TRUE(sinceCancel.isValid());
        EXPECT_LT(sinceCancel.elapsed(), 5000);
        EXPECT_LT(a.longestGapMs, 1000) << "the window answered all along";
        EXPECT_GT(testsupport::WaitingLooks(), 0) << "the look still waited";
    }
    EXPECT_EQ(testsupport::MainThreadLooks(), 0)
        << "the interface thread looked at " << testsupport::FirstMainThreadLook();
}

// Once the folder answers: its listing (folders first, the filter's files),
// names completing from it, a folder typed entered, a name chosen with the
// default extension.
TEST_F(FileChooserTest, TheListingFillsTheListAndTheNames)
{
    PromptRequest r = OpenNetRequest(share);
    r.value = QStringLiteral("net");
    QStringList listed, completions;
    QString folderAfterSub;
    const Asked a = AskWithDialog(r, [&](QDialog* d) {
        auto* c = qobject_cast<FileChooser*>(d);
        ASSERT_TRUE(c);
        ASSERT_TRUE(QTest::qWaitFor([c] { return !c->Listing(); }, 20000));
        auto* list = c->findChild<QListWidget*>(QStringLiteral("fileList"));
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        auto* edit = c->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (auto* m = qobject_cast<QStringListModel*>(edit->completer()->model()))
            completions = m->stringList();
        edit->setText(QStringLiteral("sub"));
        QTest::keyClick(edit, Qt::Key_Return);
        folderAfterSub = c->Folder();
        QTest::keyClicks(edit, QStringLiteral("new"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(listed, QStringList({"sub", "a.net", "b.net"}));
    EXPECT_EQ(completions, listed);
    EXPECT_EQ(folderAfterSub, share + QStringLiteral("/sub"));
    EXPECT_TRUE(a.answer.accepted);
    EXPECT_EQ(a.answer.text, share + QStringLiteral("/sub/new.net"));
}

TEST(FileChooserFilter, PatternsOfTheToolkitsForm)
{
    struct Case {
        const char* name;
        const char* filter;
        bool match;
    } cases[] = {
        {"a.net", "Мережі (*.net *.csv)", true},  {"A.CSV", "Мережі (*.net *.csv)", true},
        {"a.txt", "Мережі (*.net *.csv)", false}, {"a.net.bak", "Мережі (*.net)", false},
        {"x", "", true},                          {"photo.JPG", "Зображення (*.jpg;*.png)", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilter(QString::fromUtf8(c.name), QString::fromUtf8(c.filter)), c.match) << c.name;
}

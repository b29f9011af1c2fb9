/*
 * Checks that questions put through Prompt() are answered without a person and that launches can
 * be noted instead of started. A queued answer is taken first; with none queued, a headless run
 * takes the default, and an UnattendedPrompts scope bypasses an installed handler. The queue, the
 * asked questions, the handler and the recording switch outlive a single call, so a test sets or
 * clears what it depends on first.
 */
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {
PromptRequest message(const QString& text, int style)
{
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.title = QStringLiteral("Orvanta");
    r.text = text;
    r.style = style;
    return r;
}
}  // namespace

TEST(PromptSink, QueuedAnswersComeBackInOrderWithTheQuestionsRecorded)
{
    ClearPrompts();
    QueuePromptButton(MsgAnswer::No);
    QueuePromptText(QStringLiteral("Київ"));
    EXPECT_EQ(Prompt(message(QStringLiteral("Зберегти?"), MsgStyle::YesNo | MsgStyle::Question)).button,
              MsgAnswer::No);
    PromptRequest in;
    in.kind = PromptKind::Input;
    in.text = QStringLiteral("Назва");
    in.defaultText = QStringLiteral("x");
    const PromptAnswer a = Prompt(in);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.text, QStringLiteral("Київ"));
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].text, QStringLiteral("Зберегти?"));
    // The literal 36 is YesNo | Question, so renumbering the flags in a way that changes their
    // combined value fails here although the names still match.
    EXPECT_EQ(asked[0].style, 36);
    EXPECT_EQ(asked[1].kind, PromptKind::Input);
    EXPECT_EQ(QueuedPromptCount(), 0);
}

TEST(PromptSink, UnqueuedQuestionTakesTheDefaultAtOnceWhenHeadless)
{
    // Without a headless run the questions below could wait for a person, so the test stops here
    // instead.
    ASSERT_TRUE(PromptIsHeadless());
    ClearPrompts();
    struct Case {
        int style;
        int answer;
    } cases[] = {
        {MsgStyle::OkOnly, MsgAnswer::Ok},
        {MsgStyle::YesNo | MsgStyle::Question, MsgAnswer::Yes},
        {MsgStyle::YesNo | MsgStyle::DefaultButton2, MsgAnswer::No},
        {MsgStyle::YesNoCancel | MsgStyle::DefaultButton3, MsgAnswer::Cancel},
        {MsgStyle::AbortRetryIgnore | MsgStyle::Exclamation, MsgAnswer::Abort},
        // a third default button on a two-button box falls back to the first
        {MsgStyle::OkCancel | MsgStyle::DefaultButton3, MsgAnswer::Ok},
    };
    QElapsedTimer t;
    t.start();
    for (const Case& c : cases)
        EXPECT_EQ(Prompt(message(QStringLiteral("q"), c.style)).button, c.answer) << c.style;
    PromptRequest in;
    in.kind = PromptKind::Input;
    in.defaultText = QStringLiteral("5");
    EXPECT_EQ(Prompt(in).text, QStringLiteral("5"));
    PromptRequest open;
    open.kind = PromptKind::OpenFile;
    EXPECT_FALSE(Prompt(open).accepted);  // a dialog nobody answers is cancelled
    EXPECT_LT(t.elapsed(), 5000);
    // Six cases plus the input and the file dialog make 8: a question answered by default is
    // recorded too.
    EXPECT_EQ(AskedPrompts().size(), qsizetype(std::size(cases)) + 2);
}

// An unattended run: every question takes the headless answer and is never handed
// to the window back end; its texts are kept, in order, until taken, and go with
// the last scope.
TEST(PromptSink, AnUnattendedRunAsksNobodyAndKeepsWhatWasSaid)
{
    ClearPrompts();
    int handed = 0;
    // The handler refers to a local counter, so it has to be removed before this test returns; the
    // checks in between are EXPECTs, which do not leave early.
    SetPromptHandler([&handed](const PromptRequest&) {
        ++handed;
        return PromptAnswer{};
    });
    {
        UnattendedPrompts run;
        EXPECT_TRUE(PromptIsHeadless());
        EXPECT_EQ(Prompt(message(QStringLiteral("Немає плитки"), MsgStyle::Exclamation)).button, MsgAnswer::Ok);
        {
            UnattendedPrompts inner;
            EXPECT_EQ(Prompt(message(QStringLiteral("Продовжити?"), MsgStyle::YesNo | MsgStyle::DefaultButton2)).button,
                      MsgAnswer::No);
        }
        // The inner scope has ended, but its text is still here because the outer one lives:
        // nested scopes share one list.
        EXPECT_EQ(UnattendedPrompts::TakeTexts(), (QStringList{QStringLiteral("Немає плитки"), QStringLiteral("Продовжити?")}));
        EXPECT_EQ(UnattendedPrompts::TakeTexts(), QStringList());
        // Left untaken, so the empty list in the next scope shows that it was dropped when this
        // one ended.
        Prompt(message(QStringLiteral("left"), MsgStyle::OkOnly));
    }
    UnattendedPrompts again;
    EXPECT_EQ(UnattendedPrompts::TakeTexts(), QStringList());
    EXPECT_EQ(handed, 0);
    SetPromptHandler(nullptr);
}

TEST(Launcher, RecordsCallsInsteadOfStartingWhenTestsAskForIt)
{
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    EXPECT_TRUE(LaunchProgram(QStringLiteral("/opt/ovx/ovxprofukr"), {QStringLiteral("a b.txt")}));
    EXPECT_TRUE(OpenAddress(QStringLiteral("https://example.org/x?y=1")));
    EXPECT_FALSE(OpenAddress(QStringLiteral("ftp://host/x.zip")));
    EXPECT_FALSE(OpenAddress(QStringLiteral("smb://host/share")));
    // Four calls leave two records: a refused address returns false and is not noted.
    const QList<LaunchCall> calls = RecordedLaunches();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].kind, LaunchCall::Program);
    EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("a b.txt")});
    EXPECT_EQ(calls[1].kind, LaunchCall::Open);
    SetLaunchRecording(false);
}

TEST(Launcher, ArgumentsReachTheProgramLiterallyWithoutAShell)
{
    // With recording on, the launch would only be noted and the file waited for below would not
    // appear.
    SetLaunchRecording(false);
    const QString dir = testsupport::scratchDir();
    const QString name = dir + QStringLiteral("/a;b $(echo x) `c`");
    ASSERT_TRUE(LaunchProgram(QStringLiteral("touch"), {name}));
    // A generous bound: a minute, reached only when the program never ran.
    for (int i = 0; i < 3000 && !QFileInfo::exists(name); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(name));
    // One file means touch got one argument; a shell would have split the name at its spaces and
    // semicolon. The count needs a scratch folder that starts empty.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
}

// The scope guard of the long-operation frame and the default operation feedback.
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(OperationScope, EndsTheFrameOnEveryExitAndOnlyOnce)
{
    RunLevel = 0;
    try {
        OperationScope op(OperationCode::Coverage);
        EXPECT_EQ(RunLevel, 11);
        throw std::runtime_error("failed inside the frame");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));

    {
        OperationScope op(OperationCode::ExtractSrtm);
        EXPECT_EQ(RunLevel, 14);
        op.End();
        EXPECT_EQ(RunLevel, 0);
        SetStatus(QStringLiteral("after the end"));
    }
    EXPECT_EQ(StatusText, QStringLiteral("after the end"));   // no second EndOperation
}

// A later stage begins the same frame again and it still ends once; a frame handed
// over stays running for whoever ends it.
TEST(OperationScope, RestartAndHandOver)
{
    RunLevel = 0;
    {
        OperationScope op(OperationCode::MapStatistics);
        op.End();
        SetStatus(QStringLiteral("between"));
        op.Restart(OperationCode::DrawMap);
        EXPECT_EQ(RunLevel, 1);
    }
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));

    {
        OperationScope op(OperationCode::DrawMap);
        op.Restart(OperationCode::DrawMap);
    }
    EXPECT_EQ(RunLevel, 0);
    // A second end would report a stop.
    EXPECT_EQ(StatusText, QStringLiteral("Завершено.")) << "one end for two begins";

    OperationScope(OperationCode::NetworkLinks).HandOver();
    EXPECT_EQ(RunLevel, 20);
    EndOperation();
    EXPECT_EQ(RunLevel, 0);
}

TEST(OperationFeedback, DefaultForwardsToTheFrameAndThePromptSink)
{
    ClearPrompts();
    RunLevel = 0;
    EXPECT_TRUE(CurrentFeedback().Stopped());
    {
        OperationScope op(OperationCode::Coverage);
        EXPECT_FALSE(CurrentFeedback().Stopped());
        RunLevel = 0;   // the user's stop
        EXPECT_TRUE(CurrentFeedback().Stopped());
    }
    QueuePromptButton(MsgAnswer::No);
    EXPECT_EQ(CurrentFeedback().Ask(QStringLiteral("Далі?"), MsgStyle::YesNo), MsgAnswer::No);
    QueuePromptText(QStringLiteral("/tmp/x.txt"));
    EXPECT_EQ(CurrentFeedback().ChooseSaveFile({QStringLiteral("a.txt"), QStringLiteral("Text file (TXT)"),
                                                QStringLiteral("*.txt"), QStringLiteral("Зберегти"),
                                                QStringLiteral("txt")}),
              QStringLiteral("/tmp/x.txt"));
    const auto asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].text, QStringLiteral("Далі?"));

    // A scope of its own replaces the default and restores it afterwards.
    struct Silent : OperationFeedback {
        int Ask(const QString&, int) override { return MsgAnswer::Yes; }
    } silent;
    {
        FeedbackScope scope(silent);
        EXPECT_EQ(&CurrentFeedback(), &silent);
        EXPECT_EQ(CurrentFeedback().Ask(QStringLiteral("?"), MsgStyle::YesNo), MsgAnswer::Yes);
    }
    EXPECT_NE(&CurrentFeedback(), &silent);
    EXPECT_EQ(AskedPrompts().size(), 2);
}

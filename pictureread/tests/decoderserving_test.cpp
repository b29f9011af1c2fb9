// The serving run under odd decoders: a spare decoder stopped from outside
// (SIGSTOP), or one that ended while a process it started holds its output
// open (a zombie), is never handed a read, and what it started is ended with
// it; a decoder stopped in the middle of a read is told as stopped from
// outside, not waited on till its stall time; the stall watch counts the
// decoder's own processor time only, so a process it started that spins does
// not keep a read going.
#include "pictureread/decoderpool.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "testing/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace decoderwire;

const QString kServedPng = QStringLiteral(OVX_TEST_DATA_DIR "/small/rgb16-transparent.png");

// The state letter of process pid (0: gone).
char StateOf(pid_t pid)
{
    const QByteArray stat = testsupport::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.size() < close + 3 ? 0 : stat.at(close + 2);
}

// Waits up to a generous bound for done to hold.
template <class Done>
bool WaitFor(Done done, int ms = 30'000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Whether any process is left in the group pgid.
bool GroupLeft(pid_t pgid)
{
    return ::kill(-pgid, 0) == 0;
}

class DecoderServing : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::scratchDir();
        EndIdlePictureDecoders();
        ClearPrompts();
    }
    void TearDown() override
    {
        PictureDecoderProgramHook = nullptr;
        EndIdlePictureDecoders();
        qunsetenv("OVX_BREAKOUT");
        ClearPrompts();
    }
    // A stand-in decoder: a script that starts a process of its own which
    // spins, holding the decoder's input and output, then does what rest says.
    QString SpinningChild(const QString& name, const QByteArray& rest)
    {
        const QString path = dir + "/" + name;
        testsupport::writeBytes(path, "#!/bin/sh\nexec 3<&0\n( while :; do :; done ) <&3 &\n" + rest);
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }
    QString dir;
};

// A spare decoder stopped from outside is passed over (and ended): the next
// picture is read by a new one, whole.
TEST_F(DecoderServing, AStoppedSpareIsNeverHandedARead)
{
    const QString program = PictureDecoderProgram();
    ASSERT_FALSE(program.isEmpty());
    auto spare = std::make_unique<DecoderProcess>(program);
    ASSERT_TRUE(spare->Started());
    ASSERT_TRUE(WaitFor([&] { return spare->Ready(); }));
    const pid_t pid = spare->Pid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return StateOf(pid) == 'T'; }));
    Idle().Keep(std::move(spare));
    EXPECT_EQ(Idle().Take(program), nullptr);
    // Ended with its group, not left stopped.
    EXPECT_TRUE(WaitFor([&] { return !GroupLeft(pid); }));
    const DecodedPicture read = ReadPictureHere(kServedPng, {.decoderOnly = true});
    EXPECT_EQ(read.outcome, DecodeOutcome::Picture);
    FreeDib(read.dib);
}

// A decoder that ended by itself while a process it started holds its output
// open (a zombie) is passed over, and that process is ended with it.
TEST_F(DecoderServing, AZombieDecoderIsPassedOverAndWhatItStartedEndsWithIt)
{
    const QString program = SpinningChild("zombie", "exit 0\n");
    auto d = std::make_unique<DecoderProcess>(program);
    ASSERT_TRUE(d->Started());
    const pid_t pid = d->Pid();
    ASSERT_TRUE(WaitFor([&] { return StateOf(pid) == 'Z'; }));
    ASSERT_TRUE(GroupLeft(pid));
    Idle().Keep(std::move(d));
    EXPECT_EQ(Idle().Take(program), nullptr);
    EXPECT_TRUE(WaitFor([&] { return !GroupLeft(pid); })) << "its spinning child outlived it";
}

// The stall watch: a decoder waiting on nothing while a process it started
// spins has stalled; an attended read ends.
TEST_F(DecoderServing, AChildThatSpinsIsNoProgressOfItsDecoder)
{
    const QString program = SpinningChild("waits", "exec sleep 600\n");
    DecoderProcess d(program);
    ASSERT_TRUE(d.Started());
    const pid_t pid = d.Pid();
    DecodeExpected expected;
    expected.stallMs = 500;
    ReadWatch watch(d.Pid(), nullptr, expected);
    EXPECT_TRUE(WaitFor([&] { return !watch.StillOn(); }));
    EXPECT_EQ(watch.Ended(), DecodeOutcome::TimedOut);
    d.End(false);
    EXPECT_TRUE(WaitFor([&] { return !GroupLeft(pid); }));
}

// A decoder stopped from outside in the middle of a read (here it stops
// itself where the decode starts) is told as a reader stopped from outside,
// by the signal that stopped it, at once, not refused as a file after its
// stall time.
TEST_F(DecoderServing, ADecoderStoppedDuringAReadIsToldSo)
{
    qputenv("OVX_BREAKOUT", "stop");
    PictureDecoderProgramHook = [] { return QStringLiteral(OVX_DECODER_BREAKOUT); };
    PictureDecoderStallMs = 60'000;
    const DecodedPicture read = ReadPictureHere(kServedPng, {.decoderOnly = true});
    PictureDecoderStallMs = kDecoderStallMs;
    EXPECT_EQ(read.outcome, DecodeOutcome::DecoderKilled);
    EXPECT_EQ(PictureForUser(kServedPng, read), nullptr);
    QStringList said;
    for (const PromptRequest& r : AskedPrompts())
        said << r.text;
    EXPECT_EQ(read.signal, SIGSTOP);
    EXPECT_EQ(said, QStringList{PictureReaderSuspendedText(kServedPng, SIGSTOP)});
}

}  // namespace

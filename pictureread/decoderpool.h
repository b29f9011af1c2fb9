// The program's side of its picture decoders (picturedecoder.h): a decoder
// process started and ended, the watch over a read that waits on one, and the
// decoders kept waiting for the next picture. Nothing outside the decoder's
// own files includes it.
#pragma once

#include "pictureread/decoderwire.h"
#include "pictureread/picturedecoder.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace decoderwire {

// One look at a decoder while its answer comes (ReadWatch): what the decoder
// and every process it started have done since the answer's first byte.
struct HandOverLook {
    qint64 ms = 0;           // since the answer's first byte
    qint64 cpuTicks = 0;     // the processor time they used so far, in clock ticks (with that of the processes they waited for)
    bool asleep = false;     // none of them running, waiting for a processor, or waiting for a disk
    qint64 unread = 0;       // the answer's bytes in the pipe, not yet read by the program
};

// The time (ms) the decoder owed its answer between two looks: the
// processor time it used, or the whole time when it was asleep at the later
// look with room in its pipe (it let the time pass); none while the pipe
// holds fullAt bytes or more unread (the program is the slow one). At most
// the time between the two.
qint64 OwedBetween(const HandOverLook& before, const HandOverLook& now, qint64 fullAt, qint64 ticksPerSecond);
// Whether an answer of which sentBytes have come (read, or waiting in the
// pipe) after owedMs of time owed has fallen below its floor past its grace.
inline bool HandOverBreached(qint64 owedMs, qint64 sentBytes, qint64 graceMs)
{
    return owedMs > graceMs + sentBytes * 1000 / kHandOverFloorBytesPerSecond;
}
// The bytes unread in a pipe of room bytes from which the program, not the
// decoder, is the slow one: a good part of a second's floor, or half the pipe.
inline qint64 PipeFullAt(qint64 room)
{
    return std::max<qint64>(1, std::min<qint64>(kHandOverFloorBytesPerSecond / 16, room / 2));
}

// Watches a read for what ends it other than its answer: a stop, a decoder
// that makes no progress for the stall time before its answer has begun (it
// uses no processor time of its own and does not wait for a processor, and it
// sends nothing: a process it started, spinning, is no progress; once begun,
// the hand-over's rule below judges it), a decoder stopped from outside before
// its answer (SIGSTOP: the stop is the system's word to its parent, seen at
// the next look), or, for an unattended read, no
// byte of the answer for its cap. A decoder the busy machine slows down is
// still progressing: only the decoder's own limits (processor time, memory),
// the answer's size and its hand-over end it.
// The hand-over: the decoder has the whole bitmap before it sends the first
// byte of its answer, and from there on owes nothing but the copy. One rule
// judges it, from the first look after that byte: the time it owed (the
// processor time it and all it started used, and the time they all let pass
// asleep while the pipe had room: OwedBetween) is at most the stall time (its
// grace) and the time its bytes (read, or waiting in the pipe) take at
// kHandOverFloorBytesPerSecond (HandOverBreached). Time spent waiting for a
// processor (a busy machine, a processor quota), for a disk, or for the
// program to read a full pipe (PipeFullAt of the room the pipe really has) is
// never owed: a healthy decoder, which copies hundreds of times faster than the
// floor, never meets it however slow the machine makes it. A decoder that
// sleeps between its bytes owes the time it sleeps, and one that spins the
// processor time it takes (bounded too by its processor limit): a trickler,
// or one that stops part-way, is ended as out of its rules
// (AnswerBreach::Trickle) once the grace has passed.
class ReadWatch {
public:
    ReadWatch(pid_t pid, const DecodeStop* stop, const DecodeExpected& expected, qint64 pipeRoom = kAnswerPipeBytes);
    // Bytes came from the decoder.
    void Progressed(size_t bytes = 0)
    {
        progress_.restart();
        answered_.restart();
        if (handOverArmed_) {
            handOverArmed_ = false;
            handOver_.start();
            handed_ = 0;
            owedMs_ = 0;
            handOverLooked_ = false;
        }
        handed_ += qint64(bytes);
    }
    // The decoder's answer starts with the next byte: its hand-over is timed
    // from there (called again, the clock waits for the next byte again).
    void AnswerStartsNext()
    {
        handOverArmed_ = true;
        handOver_.invalidate();
    }
    // The signal that stopped the decoder (SIGSTOP and the like), when the read
    // ended so (DecoderKilled); 0 otherwise.
    int StopSignal() const { return stopSignal_; }
    // Between two waits for the decoder: false when the read must end, and why.
    // answer: the pipe the read waits on for bytes of the answer (its
    // hand-over is timed only then; -1: none).
    bool StillOn(int answer = -1);
    // Whether the watch is due a look while bytes keep coming.
    bool Due() const { return looked_.hasExpired(kWatchStepMs); }
    // Called once when half the stall time has passed without progress (the
    // decoder told to serve no more, so that an answer held behind a process
    // in its place that passes it on in blocks comes whole as it ends); the
    // stall time then counts again from there.
    void NudgeWhenQuiet(std::function<void()> nudge) { nudge_ = std::move(nudge); }
    // Why the read ended early: Stopped, TimedOut, or DecoderOutOfRules (its
    // hand-over too slow); Unreadable when the decoder ended or failed.
    DecodeOutcome Ended() const { return ended_; }

private:
    bool HandOverTooSlow(int answer);
    pid_t pid_;
    const DecodeStop* stop_;
    int stallMs_;
    qint64 capMs_;
    qint64 fullAt_;                       // unread bytes from which the pipe is the program's to empty
    QElapsedTimer answered_, progress_;   // since the last byte of the answer; since the last progress
    QElapsedTimer looked_;                // since the last look
    QElapsedTimer handOver_;              // since the answer's first byte (invalid: not come yet)
    bool handOverArmed_ = false;
    qint64 handed_ = 0;                   // the answer's bytes read since its first
    bool handOverLooked_ = false;         // looked at since its first byte
    HandOverLook lastLook_;
    qint64 owedMs_ = 0;                   // the time the decoder owed since the first look
    qint64 ticks_ = -1;
    int stopSignal_ = 0;
    DecodeOutcome ended_ = DecodeOutcome::Unreadable;
    std::function<void()> nudge_;
};

// Reads n bytes from fd into data; false when the decoder ends or fails
// first, or the watch ends the read.
bool ReadAll(int fd, void* data, size_t n, ReadWatch& watch);

// A decoder process: started with a socket as its standard input (the
// requests, each with its file's descriptor) and a pipe as its standard output
// (the answers), in a process group of its own; ended (killed with its whole
// group when still running) and waited for when this goes.
class DecoderProcess {
public:
    explicit DecoderProcess(const QString& program);
    ~DecoderProcess() { End(false); }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Whether it has said something no request asked for (bytes wait on its
    // output between two pictures), or has ended (its output closed).
    bool SaidMore();
    // Whether it may not be handed a picture: it said more (SaidMore), has
    // ended (a zombie too, whose output something it started holds open), or
    // is stopped from outside (SIGSTOP).
    bool CannotServe();
    // Readable once it has ended (-1: none).
    int EndedFd() const { return ended_fd_; }
    // The bytes its output pipe holds (what the system gave of kAnswerPipeBytes).
    qint64 PipeRoom() const { return room_; }
    // Whether it has said it is ready and has not ended since (SaidMore reads
    // that it is ready).
    bool Ready() { return !SaidMore() && ready_; }
    // Its answer's header, read from its output: what it says first may be that
    // it is ready, which is passed over once.
    bool ReadAnswer(Answer* a, ReadWatch& watch);
    pid_t Pid() const { return pid_; }
    int Output() const { return out_; }
    const QString& Program() const { return program_; }
    int Served() const { return served_; }
    // The number of the last request.
    uint32_t Asked() const { return asked_; }
    // Whether this process started it (a forked copy of the program must not
    // use or end its parent's decoders).
    bool Ours() const;
    // Once ended: whether it could not run at all (the system's loader found
    // its libraries missing, or the file is no program: status 126 or 127; or
    // it could not shut itself into its box: kNoBoxStatus).
    bool CouldNotRun() const;
    // Once ended: whether it ended waiting for a request (it had waited too long).
    bool EndedIdle() const;
    // Once ended by itself (not killed here): the signal that ended it, 0 when
    // none did.
    int EndSignal() const;

    // Asks for the picture whose file is open at file: false when the decoder
    // has gone (its input closed). The answer must repeat Asked().
    bool Ask(int file, const DecodeLimits& limits);
    // Tells it to end (its input closes: it ends by itself once it sees that)
    // without waiting for it: Gone() tells when it has.
    void Retire();
    // Tells it, in the middle of a read, to serve no more once it has answered
    // (its input ends; what it hands over the socket still comes).
    void ServeNoMore();
    bool ServesOn() const { return !servesNoMore_; }
    // Whether it has said more after its whole answer (bytes wait on its
    // output; its output closing is no word).
    bool SaysMoreNow();
    // Whether a retired decoder has ended (it is then waited for, not left a zombie).
    bool Gone();
    // Asks it, without waiting, to read its own picture once more (it answers
    // nothing): false when that could not be sent.
    bool Warm();
    // Ends the decoder: when it has said all it had to and ends by itself
    // (an answer after which it serves no more), waits for that while the
    // watch lets it; kills it otherwise. True when it ended by itself with
    // status 0.
    bool End(bool finished, ReadWatch* watch = nullptr);

private:
    QString program_;
    pid_t pid_ = -1;
    pid_t owner_ = -1;
    int out_ = -1;
    int in_ = -1;
    int served_ = 0;
    uint32_t asked_ = 0;
    bool ready_ = false;
    unsigned waits_ = 0;
    bool ended_ = false;
    bool killedHere_ = false;
    bool servesNoMore_ = false;
    int status_ = 0;
    qint64 room_ = kAnswerPipeBytes;
    int ended_fd_ = -1;   // a descriptor of the process (pidfd), readable once it has ended
    void CloseEndedFd()
    {
        if (ended_fd_ >= 0)
            ::close(ended_fd_);
        ended_fd_ = -1;
    }
};

// The decoders that wait for the next picture. A decoder that ends while it
// waits (one left idle ends by itself, one told to end ends soon) is waited
// for as it ends, by a thread of the set's own, not left a zombie until the
// next picture.
class IdleDecoders {
public:
    IdleDecoders() = default;
    ~IdleDecoders();
    IdleDecoders(const IdleDecoders&) = delete;
    IdleDecoders& operator=(const IdleDecoders&) = delete;
    // One started from program, if one waits: the one that served most (a
    // replacement started early waits until the decoder it replaces is done).
    // One that said something while it waited (an answer no request asked for)
    // or ended (it waited too long) is ended and passed over.
    std::unique_ptr<DecoderProcess> Take(const QString& program);
    // Keeps d for the next picture, or ends it (enough wait already). Early in
    // its share a replacement is started beside it, so that it has opened its
    // libraries long before it is needed (and again when that one ended,
    // having waited longer than a decoder waits idle in a slow run); one that
    // served its share is told to end once its replacement is ready, and
    // waited for when it has ended.
    void Keep(std::unique_ptr<DecoderProcess> d);
    // A decoder of program was ended after a picture (it refused the file):
    // a new one is started for the next picture, unless one that has served
    // none waits already.
    void Replace(const QString& program);
    void EndAll();

private:
    void Retire(std::unique_ptr<DecoderProcess> d);
    void WaitForRetired(std::vector<std::unique_ptr<DecoderProcess>>& gone);
    void PassOverEnded(std::vector<std::unique_ptr<DecoderProcess>>& ended);
    void WarmReplacement(const QString& program);
    bool ReplacementReady(const QString& program);
    bool Waiting(const QString& program);
    void ForgetForked();
    void Watch();
    void WatchFromNowOn();
    std::mutex lock_;
    std::vector<std::unique_ptr<DecoderProcess>> idle_;
    std::vector<std::unique_ptr<DecoderProcess>> retired_;   // told to end, not yet waited for
    // The thread that waits for the decoders that end (started with the first
    // decoder kept, by the process that keeps it), and what wakes it.
    std::thread* watcher_ = nullptr;
    pid_t watcherOwner_ = -1;
    int wake_ = -1;
    bool stopping_ = false;
};

// The program's one set of waiting decoders.
IdleDecoders& Idle();

}  // namespace decoderwire

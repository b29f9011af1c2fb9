// Work run on a worker thread while the interface thread serves its events:
// the file work of a command (a picture's read, where its file is, a look at a
// file the user chose), so that a file that does not answer (a stalled network
// share) holds no window. The interface thread serves its events meanwhile
// (windows repaint, timers run), the user's input held back at first. Work
// that lasts beyond kAttendedQuietMs shows in the status line and is stopped as
// every long operation is (Stop; RunLevel 0). All along the main window's
// commands are held (QuickStopWait), and a close of the main window stops the
// work and then closes. Only a stop ends the wait early: another operation
// that ends under it (run from a window the hold does not reach) leaves the
// work running, its frame up again.
#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// How long work runs before it shows in the status line and takes the Stop.
constexpr int kAttendedQuietMs = 500;

// How a piece of work run with the interface alive ended.
enum class WorkEnd {
    Taken,        // it ran to its end, and its result is the caller's
    NotTaken,     // it ran to its end after a stop: its result is not to be used
    Stopped,      // stopped and left to its worker (a file access that did not come back)
    NotStarted,   // no worker thread could start: nothing ran
    Failed,       // the work failed (threw) while waited for: error tells why (ENOMEM: memory)
};
struct WorkAnswer {
    WorkEnd end = WorkEnd::Taken;
    int error = 0;   // NotStarted, Failed: the system's cause
};

// Runs work on a worker thread while this thread, the program's main one,
// serves the interface's events; status is the status line once it lasts, and
// stop asks the work to end (the user's Stop, a close, the program's end; called
// once at most, from any thread). work keeps what it makes in what it owns (a
// shared holder): given up after a stop, it runs on alone and ends unseen; a
// stop that it does not heed within a moment leaves it to its worker and
// answers Stopped. Inside a long operation that already runs, that operation's
// Stop stops the work too and its status line comes back after it. What work
// throws (a failed allocation) is answered as Failed (ENOMEM for memory), for
// the caller to say, when the work was waited for to its end: nothing is thrown
// through the event loop that runs the caller; after a stop it goes with the
// work. work
// sees names made absolute by its caller: the working folder is this thread's.
// From any other thread (or with no interface) work runs at once on the calling
// thread. None of the worker threads outlives the program: as it ends (before
// any static object is taken apart) the work still running is stopped and every
// thread joined; one held in a file access that does not come back ends the
// process at once with the status it ends with. givenUp, asked at every turn of
// the wait, tells that the caller no longer wants the result (the window that
// asked for it was cancelled): the work is stopped as by the user's Stop, its
// result is not taken, and the wait ends at once (Stopped, or NotTaken should
// it have ended in that very turn), the work left to its worker.
WorkAnswer RunWithInterfaceAlive(const QString& status, std::function<void()> work, std::function<void()> stop = {},
                                 std::function<bool()> givenUp = {});

// One command whose work runs with the interface alive in several steps (where
// a file is, its read, its companions) reads as one operation on the status
// line. While one lives, a step whose frame showed ends saying its own words,
// never "Завершено." (the next step's words replace them); the command's end
// says "Завершено." once, when a step showed and the command was done (Done),
// and otherwise gives the status line back as it was before the command (its
// failure was told in a message). A stop's words, and words the command wrote
// after its last step (its failure's), stand. A command within a command is
// part of the outer one.
class WorkCommand {
public:
    WorkCommand();
    ~WorkCommand();
    // The command did what it was asked.
    void Done() { done_ = true; }
    WorkCommand(const WorkCommand&) = delete;
    WorkCommand& operator=(const WorkCommand&) = delete;

private:
    bool outermost_;
    QString before_;
    bool done_ = false;
};

// A look at files (look answers what it found) run as RunWithInterfaceAlive runs
// work: what it answered, or nothing when it was stopped, could not start or
// failed. look keeps nothing of its caller's: it may run on alone after a stop.
template <typename T>
std::optional<T> LookWithInterfaceAlive(const QString& status, std::function<T()> look)
{
    auto found = std::make_shared<std::optional<T>>();
    const WorkAnswer answer = RunWithInterfaceAlive(status, [found, look = std::move(look)] { *found = look(); });
    if (answer.end != WorkEnd::Taken)
        return std::nullopt;
    return std::move(*found);
}

// Runs work on a worker thread and returns at once: the interface thread does
// not wait for it (a folder listed for a window that goes on answering). work
// hands its result back itself (queued to a window that may be gone by then)
// and keeps what it makes in what it owns. stop asks it to end (the program's
// end; called once at most, from any thread); at the program's end it is
// stopped and waited for as every worker is. 0, or the system's cause when no
// thread can start (work did not run).
int RunAside(std::function<void()> work, std::function<void()> stop = {});

// Waits until no worker thread runs work (work given up after a stop
// included): tests, before a seam such work calls is changed.
void WaitForWorkers();

// Whether the calling thread may run on more than one processor and the
// machine leaves one of them idle. A short look for another thread's or
// process's word before sleeping on it pays only then: on one processor, or
// with every processor taken (a busy machine), the other cannot answer while
// this one looks, and it waits for its turn longer than a woken thread would.
bool MayRunBesideOthers();
// One turn of such a look: the processor held a moment, never given up. A
// yield on a busy machine hands the processor to a neighbour that spins, for
// the whole of its share (a scheduler's tick, milliseconds), and the word
// looked for waits that long.
void LookBriefly();

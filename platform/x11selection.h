// Another program's clipboard read on an X display, over a connection of our
// own, on the thread that makes the reader (a worker: never the interface
// thread, whose toolkit clipboard would hold it for the whole transfer). The
// owner is outside input: it may answer nothing, answer empty, serve slowly or
// for ever, lie about its size or die part-way. So every read here is
//   bounded in bytes   a form past maxBytes (its announced size, or the bytes
//                      it sent) ends as TooLarge;
//   bounded by progress  a read that gets no answer, no part of its transfer,
//                      for stallMs ends as Stalled (a slow owner that goes on
//                      sending goes on: the machine's load is never a deadline);
//   stoppable          stopped() is asked every kSelectionTurnMs;
//   watched            an owner whose window goes away ends it as OwnerGone.
// The bytes are written, as they come, into a file of memory that is sealed
// before it is handed on (platform/sealedfile.h). Nothing is decoded here.
#pragma once
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// How often a waiting read looks at its stop.
inline constexpr int kSelectionTurnMs = 50;

struct SelectionBounds {
    qint64 maxBytes = 0;   // the most bytes a form may hold
    int stallMs = 0;       // a read that makes no progress for this long ends
};

enum class SelectionEnd {
    Read,        // the form's bytes, whole (file)
    NoDisplay,   // no X display could be reached
    NoOwner,     // no program holds the clipboard
    Empty,       // the owner refused the form, or answered it with no bytes
    TooLarge,    // past maxBytes
    Stalled,     // no progress for stallMs
    Stopped,     // stopped() said so
    OwnerGone,   // the owner's window went away part-way
    Broken,      // the connection failed, or the owner's answer broke the protocol
    NoMemory,    // no file of memory could hold the bytes
};

struct SelectionForm {
    SelectionEnd end = SelectionEnd::Broken;
    std::shared_ptr<QFile> file;   // Read: the bytes, sealed, open at their start
    qint64 bytes = 0;              // Read: how many
};

class X11SelectionReader {
public:
    // Connects to the display the environment names (DISPLAY); selection is
    // the selection's name ("CLIPBOARD").
    X11SelectionReader(const QByteArray& selection, const SelectionBounds& bounds, std::function<bool()> stopped);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // The forms the owner offers (its TARGETS), in its order; empty when it
    // offers none, *end then telling why (Read: it answered an empty list).
    QStringList Forms(SelectionEnd* end);
    // One form's bytes, read whole within the bounds (limit: a lower bound in
    // bytes of its own, 0 for the reader's).
    SelectionForm Read(const QString& form, qint64 limit = 0);

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

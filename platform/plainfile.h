// A file opened for reading only when it is a plain file: opened without
// waiting (a named pipe or a device put under its name is never waited on for
// a writer) and judged on the open file, not on a look at its name before.
#pragma once
#include <QBuffer>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// Whether a symbolic link at the name itself is followed, or refused (ELOOP).
enum class LinkAtName { Follow, Refuse };

// Opens path for reading into file (which closes it); *st (when given) takes
// the open file's status. False when it cannot: *error (when given) is then
// the system's error number, 0 for a file that is there but is no plain file
// (a folder, a named pipe, a socket or a device: *st then holds its status).
// openMode: ReadOnly, with Unbuffered where small pieces are read at places.
bool OpenPlainFileNoWait(const QString& path, QFile& file, int* error = nullptr, LinkAtName link = LinkAtName::Follow,
                         struct stat* st = nullptr, QIODevice::OpenMode openMode = QIODevice::ReadOnly);

// Opens path to append to, unbuffered (a write cut short shows in its count),
// only where the table of platform/writeplace.h lets it: a regular file (at the
// name, or at the end of the user's own links), made (mode 0666 less the umask)
// when nothing is there: *made (when given) tells that. Without waiting, never
// through another user's link, judged on the open file: a named pipe (with or
// without a reader), a socket or a device is not written to. False where it
// cannot: *refusal (when given) then holds the words, naming the name, what
// stands there and its owner, or the system's reason alone; *error the errno (0 for
// a name that is no plain file, *st then its status; EPERM for another user's
// link).
// *writtenAt (when given) is the file opened: path, or the target of the
// user's own links (file, opened on its descriptor, keeps no name).
bool OpenPlainFileToAppendNoWait(const QString& path, QFile& file, bool* made = nullptr, int* error = nullptr,
                                 struct stat* st = nullptr, QString* refusal = nullptr, QString* writtenAt = nullptr);

// ---- reading a file the user names, within its format's bound ----
//
// Every reader of a file the user names takes at most the bytes its format can
// hold (platform/readbounds.h has the bound of every reader): the size is
// weighed on the open file before anything is read, a file past the bound is
// refused with its size, and a file that grows while it is read is cut off
// past the bound and refused alike.

// Why a bounded read gave no bytes.
enum class PlainReadFault {
    None,
    CannotOpen,   // missing or not opened: error holds the system's error number
    NotPlain,     // a folder, a named pipe, a socket or a device: mode holds what
    TooLarge,     // past the bound: size holds the size seen (or the bytes found as it grew)
    NoMemory,     // memory did not hold the file's bytes
    ReadError,    // the read failed part way: error holds the system's error number
    LineTooLong,  // a line past its format's line bound: line holds its number, bound the bound
};

struct PlainFileRead {
    QByteArray bytes;
    PlainReadFault fault = PlainReadFault::None;
    int error = 0;
    unsigned mode = 0;
    qint64 size = 0;     // the file's size (for TooLarge: past the bound)
    qint64 bound = 0;    // the bound it was read within
    qint64 line = 0;     // LineTooLong: the number of the line (the first is 1)
    QString path;        // the file read, for the words of a refusal
    bool ok() const { return fault == PlainReadFault::None; }
};

// Reads path whole when it is a plain file of at most maxBytes, opened without
// waiting (OpenPlainFileNoWait) and weighed on the open file before it is read;
// never more than maxBytes + 1 bytes are read. A memory failure is answered as
// NoMemory, never thrown.
PlainFileRead ReadPlainFileBounded(const QString& path, qint64 maxBytes);

// Reads path whole into *bytes only where nothing can wait on a disk or a
// server: its name resolved from the system's cache alone (no component looked
// up anew, none to revalidate on a network file system), a plain file of at
// most maxBytes, and every byte already in the system's cache of the file. False
// otherwise, reading nothing further: the caller then reads it the way that may
// wait (on a worker). A name that is no plain file is false too, and left to
// that reading to tell.
bool ReadCachedPlainFile(const QString& path, qint64 maxBytes, QByteArray* bytes);

// Opens path as OpenPlainFileNoWait does, and refuses a file past maxBytes
// (weighed on the open file): false with *error EFBIG and *size its size. For a
// reader that takes small pieces at places (a tile, a grid) and never the whole.
bool OpenPlainFileBounded(const QString& path, QFile& file, qint64 maxBytes, int* error = nullptr,
                          unsigned* mode = nullptr, qint64* size = nullptr,
                          QIODevice::OpenMode openMode = QIODevice::ReadOnly);

// Reads path within maxBytes as ReadPlainFileBounded does and holds its bytes in
// buffer, opened for reading: a reader that takes its file line by line reads
// them there, the file's size never more than its bound. False when not read:
// *read (when given) says why.
bool ReadPlainFileIntoBuffer(const QString& path, qint64 maxBytes, QBuffer& buffer, PlainFileRead* read = nullptr);

// ---- reading a file the user names line by line ----
//
// A log (a route, a GPS log, a path profile, a coverage data file) is read a
// line at a time and may be of any length: memory holds one line, never the
// file. Each line is read within its format's line bound (platform/readbounds.h):
// a longer line is told with its number (LineTooLong) and the rest of it passed
// over, and a line with no end within kLineRunOn past its bound ends the reading
// there (such a file holds no lines: a 10 GB file of zeros ends at its first
// line, not after 10 GB). The reading ends at the size the file had when it was
// opened (a file growing meanwhile is not read past it), or for a log followed as
// it is written (GrowingLog) where the file then ends.
class PlainLineFile {
public:
    enum class Reach { SizeAtOpen, GrowingLog };
    enum class Got { Line, TooLong, End };

    // Opens path as OpenPlainFileNoWait does, each line within lineBound bytes
    // (its line feed not counted); with fileBound above 0 a file past it is
    // refused by its size (TooLarge). False with why (when given) telling why.
    bool Open(const QString& path, qint64 lineBound, PlainFileRead* why = nullptr, Reach reach = Reach::SizeAtOpen,
              qint64 fileBound = 0);
    bool IsOpen() const { return file_.isOpen(); }
    void Close() { file_.close(); }

    // The next line into line, without its line feed (a carriage return stays).
    // TooLong: line holds its first lineBound bytes, and LineFault() tells it;
    // the next call reads the line after it (or End where the line ran on).
    Got Next(QByteArray& line);
    bool AtEnd();
    // The number of the line last read (the first is 1).
    qint64 LineNumber() const { return line_; }
    // The first line past its bound, as a refusal (fault LineTooLong, its number
    // and the bound); ok() while every line was within it.
    const PlainFileRead& LineFault() const { return fault_; }
    // Whether the reading ended at a line with no end within kLineRunOn.
    bool RanOn() const { return ranOn_; }
    // Bytes read so far, and the size the reading ends at (SizeAtOpen) or the
    // file's size now.
    qint64 Pos() const { return file_.pos(); }
    qint64 Size();
    // Back to the first line, or on to pos (within what may be read), the line
    // count going on from there.
    bool Rewind();
    bool Seek(qint64 pos);

private:
    qint64 Left();   // the bytes that may still be read

    QFile file_;
    QByteArray buffer_;
    qint64 bound_ = 0;
    qint64 end_ = 0;     // SizeAtOpen: the size at the open
    Reach reach_ = Reach::SizeAtOpen;
    qint64 line_ = 0;
    bool ranOn_ = false;
    PlainFileRead fault_;
};

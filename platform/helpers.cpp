/*
 * Supplies small platform services: a remembered platform answer, reserved temporary names,
 * guarded file reads, text and number conversion, system figures, delimited lines and path parts.
 * Some functions build on others: ReadWholeFile opens through OpenForRead, which refuses whatever
 * is no plain file, and ReadDelimitedLine gathers one line's bytes, decodes them and passes the
 * text to SplitDelimitedLine. IsWine and ForceIsWine share the kept answer at the top. Failures
 * come back as special values such as an empty text, 0, -1 or nullopt, so callers must test for
 * the one that fits the function.
 */
#include "platform/helpers.h"

#include "platform/plainfile.h"
#include "platform/memoryfigures.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

// ---------------------------------------------------------------- Wine test

namespace {
bool gWineChecked = false;
bool gWineAnswer = false;
std::optional<bool> gWineForced;
}  // namespace

bool IsWine()
{
    if (gWineChecked)
        return gWineAnswer;
    // A Linux build always takes the branch the program takes under Wine.
    gWineAnswer = gWineForced.value_or(true);
    // The hook runs just when the answer is true, and before the answer is marked as kept; a hook
    // that called IsWine itself would come back here without end.
    if (gWineAnswer && IsWineDetectedHook)
        IsWineDetectedHook();
    gWineChecked = true;
    return gWineAnswer;
}

void ForceIsWine(std::optional<bool> answer)
{
    gWineForced = answer;
    // Dropping the kept answer makes the next IsWine call work it out anew, so with a true answer
    // the hook runs once more.
    gWineChecked = false;
}

// ---------------------------------------------------------------- temporary names

QString GetTempDir()
{
    const QString dir = PrivateTempDir();
    // An empty folder name stays empty: with a slash added it would name the root folder.
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/');
}

QString TempFileNameFor(quint32 r, quint32 t, const QString& ext)
{
    return QStringLiteral("ovxtmp") + QString::number(r, 16).toUpper() +
           QString::number(t, 16).toUpper() + QLatin1Char('.') + ext;
}

QString TempFileName(const QString& ext)
{
    const QString dir = GetTempDir();
    for (;;) {
        // Hundredths of a second since midnight, then a random pause of 0..100 ms
        // and a random number 0..1000.
        const quint32 t = quint32(std::nearbyint(SecondsSinceMidnight() * 100.0));
        // Blocks the calling thread for up to 100 ms. A retry computes t afresh after this pause,
        // so its name usually differs in both numbers from the one that was taken.
        SleepMs(int(std::nearbyint(QRandomGenerator::global()->generateDouble() * 100.0)));
        const quint32 r = quint32(std::nearbyint(QRandomGenerator::global()->generateDouble() * 1000.0));
        const QString name = dir + TempFileNameFor(r, t, ext);
        // The name is reserved by creating it exclusively: a name already present
        // is never given out. A folder where nothing can be created (full, gone)
        // gives the name unreserved; the caller's own write then fails and says why.
        if (CreateExclusiveFile(name))
            return name;
        // errno is read at once, before another call can change it. Just a taken name is worth
        // another round; on a full disk each round would fail and the loop would not end.
        if (errno != EEXIST)
            return name;
    }
}

// ---------------------------------------------------------------- files

namespace {
bool hasWildcard(const QString& s)
{
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}
}  // namespace

bool FileExists(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return false;
    QFileInfo fi(path);
    const QString name = fi.fileName();
    if (hasWildcard(name)) {
        QDir dir = fi.dir();
        // Wildcards work in the last part of the path alone: dir/a*.txt can match, while
        // d?r/a*.txt is false.
        if (hasWildcard(dir.path()))
            return false;
        return !dir.entryList(QStringList{name}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                     QDir::NoDotAndDotDot)
                    .isEmpty();
    }
    // QFileInfo::exists follows a link, so the second test is what makes a link to nothing count
    // as present.
    return fi.exists() || fi.isSymLink();
}

int ReadSystemText(const char* path, char* text, size_t size)
{
    // The NUL needs one byte; with size 0, size - 1 would wrap round to a huge count and the read
    // would run past the buffer.
    if (size == 0)
        return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t got = ::read(fd, text, size - 1);
    ::close(fd);
    // An empty file answers -1 as a failed read does, so a caller never gets a length of 0.
    if (got <= 0)
        return -1;
    text[got] = '\0';
    return int(got);
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile f;
    if (!OpenForRead(f, path))
        return {};
    const qint64 size = f.size();
    // Files under /proc report a size of 0 though they hold text, so they come back empty here;
    // ReadSystemText reads without asking the size.
    if (size < 1 || size > 9999999)
        return {};
    return f.read(size);
}

bool OpenForRead(QFile& file, const QString& path, int* error, unsigned* mode)
{
    if (file.isOpen())
        file.close();
    // Preset for a name refused before any open, such as an empty one. It stays on success too, so
    // error and mode mean something just after an answer of false.
    if (error)
        *error = ENOENT;
    if (mode)
        *mode = 0;
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return false;
    // Opened without waiting and judged on the open file: a named pipe, a socket
    // or a device under the name is refused at once, never waited on.
    file.setFileName(path);
    struct stat st {};
    int err = 0;
    if (OpenPlainFileNoWait(path, file, &err, LinkAtName::Follow, &st))
        return true;
    if (error)
        *error = err;
    if (mode && err == 0)
        *mode = st.st_mode;
    return false;
}

// ---------------------------------------------------------------- numbers and texts

qint32 HexVal(const QString& text)
{
    quint32 value = 0;
    const QString up = text.toUpper();
    for (QChar c : up) {
        quint32 d = quint32(c.unicode()) - 48u;
        // 'A' is 65 - 48 = 17, less 7 gives 10, so "1A" is 1 * 16 + 10 = 26. A code below '0'
        // wraps round and is negative as qint32, so it skips the 7: a blank counts as -16. No
        // character is refused, and of more than eight digits the low 32 bits remain.
        if (qint32(d) > 9)
            d -= 7u;
        value = value * 16u + d;
    }
    return qint32(value);
}

QByteArray AnsiToUtf8(const QString& text) { return text.toUtf8(); }

QString Utf8ToAnsi(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

QByteArray XmlHeaderUtf8()
{
    // The BF escape ends at "<" because that is no hex digit; a hex digit placed right after it
    // would be read as part of the escape.
    return QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

QString XmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the input, so an ampersand written by an entity is not escaped again. Text
    // that is already escaped would be escaped a second time.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

void CommaToPoint(QString& text) { text.replace(QLatin1Char(','), QLatin1Char('.')); }

std::optional<double> ReadRegionalNumber(const QString& text)
{
    QString t = text.trimmed();
    bool ok = false;
    QLocale regional;
    // Group separators are refused, not skipped: under an English locale "50,123" fails here and
    // goes on to the second try, which reads it as 50.123.
    regional.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    double v = regional.toDouble(t, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        CommaToPoint(t);
        v = c.toDouble(t, &ok);
    }
    if (!ok)
        return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- system texts

quint32 VolumeSerial(const QString& folder)
{
    struct statfs st {};
    // 0 stands for a failed statfs as well as for an id of 0, and VolumeSerialHexFor treats both
    // alike.
    if (::statfs(QFile::encodeName(folder).constData(), &st) != 0)
        return 0;
    quint32 words[2];
    static_assert(sizeof(st.f_fsid) == sizeof(words));
    std::memcpy(words, &st.f_fsid, sizeof(words));
    return words[0] ^ words[1];
}

QString VolumeSerialHexFor(quint32 serial)
{
    // With the clock as the source the text changes from call to call: noon is 43,200,000 ms and
    // gives "2932E00".
    if (serial == 0)
        serial = quint32(qint64(std::nearbyint(SecondsSinceMidnight() * 1000.0)));
    return QString::number(serial, 16).toUpper();
}

QString VolumeSerialHex() { return VolumeSerialHexFor(VolumeSerial(QStringLiteral("."))); }

qint64 MeminfoKb(const QByteArray& meminfo, const QByteArray& field)
{
    // The colon is part of the key and the whole first word must equal it, so a longer field name
    // that begins alike is no match.
    const QByteArray key = field + ':';
    for (const QByteArray& line : meminfo.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == key)
            return parts[1].toLongLong();
    }
    return -1;
}

namespace {
QString MemoryStatusTextKb(qint64 availKb, qint64 totalKb)
{
    // A missing figure (-1) shows as 0. By default nearbyint rounds halves to even: 1536 kB is 1.5
    // and shows 2, while 2560 kB is 2.5 and shows 2 as well.
    auto mb = [](qint64 kb) { return qint64(std::nearbyint(double(std::max<qint64>(kb, 0)) / 1024.0)); };
    return QString::number(mb(availKb)) + QLatin1Char('/') + QString::number(mb(totalKb)) +
           QStringLiteral(" MB");
}
}  // namespace

QString MemoryStatusTextFrom(const QByteArray& meminfo)
{
    return MemoryStatusTextKb(MeminfoKb(meminfo, "MemAvailable"), MeminfoKb(meminfo, "MemTotal"));
}

QString MemoryStatusText()
{
    // The figures as the process sees them: under a control group's limit, the group's.
    const MemoryFigures f = CurrentMemoryFigures();
    return MemoryStatusTextKb(f.available < 0 ? -1 : f.available / 1024, f.total < 0 ? -1 : f.total / 1024);
}

// ---------------------------------------------------------------- delimited lines

int SplitDelimitedLine(const QString& line, QStringList& fields, int kind)
{
    // Emptied before the early return, so slots past the answer never keep text from the line
    // before.
    for (QString& f : fields)
        f.clear();
    if (line.isEmpty() || fields.isEmpty())
        return 0;
    const QChar sep = kind == 1 ? QLatin1Char('\t') : kind == 5 ? QLatin1Char(';') : QLatin1Char(',');
    const QChar quote = QLatin1Char('"');
    const int upper = int(fields.size()) - 1;
    bool outside = true;
    int j = 0;
    // Each field is the text between two separators, taken whole (a long line
    // costs one copy of each kept field, not one append a character).
    qsizetype start = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        // A doubled quote flips the state twice and so leaves it as it was. With kind 5, a;"b;c"
        // splits at the first semicolon alone. A quote never closed keeps the rest of the line in
        // one field.
        if (kind != 1 && c == quote)
            outside = !outside;
        if (c == sep && outside) {
            if (j <= upper)
                fields[j] = line.mid(start, i - start);
            // j runs on past the last slot so that surplus fields are skipped; it is brought back
            // below, and a line of five fields with three slots answers 3.
            ++j;
            start = i + 1;
        }
    }
    if (j <= upper)
        fields[j] = line.mid(start);
    if (j > upper)
        j = upper;
    if (kind != 1) {
        for (int i = 0; i <= j; ++i) {
            QString& f = fields[i];
            if (!(f.startsWith(quote) && f.endsWith(quote)))
                continue;
            // A field of one quote passes the test above as both its start and its end; it becomes
            // empty, as a bare pair does.
            if (f.size() <= 2) {
                f.clear();
                continue;
            }
            const QString inner = f.mid(1, f.size() - 2);
            QString out;
            bool drop = true;
            for (QChar c : inner) {
                // Inner quotes are dropped and kept by turns, the first one dropped: d""e becomes
                // d"e.
                if (c == quote) {
                    if (!drop)
                        out += c;
                    drop = !drop;
                } else {
                    out += c;
                }
            }
            f = out;
        }
    }
    return j + 1;
}

// 0 answers both a blank line and the end of the file, so a caller looping over lines has to ask
// the file itself whether it is done.
int ReadDelimitedLine(QIODevice& file, QStringList& fields, int kind)
{
    QByteArray bytes;
    bool tooLong = false;
    char c;
    while (file.getChar(&c)) {
        if (c == '\n')
            break;
        if (c == '\r' || tooLong)
            continue;
        // A line of exactly the limit, CRs not counted, still passes; one more byte drops it.
        // Reading goes on to the LF so that the next call starts on a fresh line.
        if (bytes.size() >= kMaxDelimitedLineBytes) {
            tooLong = true;   // the rest of the line is read and dropped
            bytes.clear();
            continue;
        }
        bytes += c;
    }
    if (bytes.isEmpty()) {
        for (QString& f : fields)
            f.clear();
        return tooLong ? kDelimitedLineTooLong : 0;
    }
    return SplitDelimitedLine(Cp1251ToString(bytes), fields, kind);
}

// ---------------------------------------------------------------- folders and paths

int ListFiles(const QString& folder, const QString& pattern, QStringList& names, bool withFolder)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    const int m = int(names.size());
    QDir d(dir);
    // Name filters of QDir match without case unless told otherwise. Normal files
    // only: no hidden entries, and nothing that is not a regular file where it
    // leads (FIFOs, sockets, devices, links to nothing or to such things), which
    // a reader would block on or take for an empty file.
    QStringList found;
    for (const QString& name : d.entryList(QStringList{pattern}, QDir::Files, QDir::Name)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QFileInfo fi(dir + name);
        if (fi.isFile() && fi.exists())
            found.append(name);
    }
    // Stable, so names that differ by case alone keep the order QDir gave them. Names already in
    // the caller's list are not sorted in.
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : found)
        names.append(withFolder ? dir + name : name);
    return int(names.size());
}

namespace {
// Takes off blanks alone, unlike QString::trimmed, which takes tabs and line ends too.
QString trimBlanks(const QString& s)
{
    int a = 0, b = int(s.size());
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}
int lastSeparator(const QString& s)
{
    for (int i = int(s.size()) - 1; i >= 0; --i)
        if (s[i] == QLatin1Char('\\') || s[i] == QLatin1Char('/') || s[i] == QLatin1Char(':'))
            return i;
    return -1;
}
}  // namespace

QString UnquotedPath(QString path)
{
    path = path.trimmed();
    // The end is looked at first, so a lone quote is gone before the start is tested. Each end
    // loses its quote whether or not the other has one.
    if (path.endsWith(QLatin1Char('"')))
        path.chop(1);
    if (path.startsWith(QLatin1Char('"')))
        path.remove(0, 1);
    return path.trimmed();
}

QString FolderOfPath(const QString& path)
{
    const QString t = trimBlanks(path);
    const int i = lastSeparator(t);
    // The separator stays with the folder, so folder and name together give the trimmed path
    // again: "C:\a\b.txt" gives "C:\a\" and "b.txt", and "C:b.txt" gives "C:" and "b.txt".
    return i < 0 ? QString() : t.left(i + 1);
}

QString FileNameOfPath(const QString& path)
{
    const QString t = trimBlanks(path);
    const int i = lastSeparator(t);
    return i < 0 ? t : t.mid(i + 1);
}

QString UpFolderCaption(const QString& path)
{
    const QString name = FileNameOfPath(path);
    // A path ending in a separator has no name part and gets no caption, rather than a bare "../".
    return name.isEmpty() ? QString() : QStringLiteral("../") + name;
}

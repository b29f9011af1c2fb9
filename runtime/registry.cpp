#include "runtime/registry.h"

#include "platform/filestamp.h"
#include "saving/saving.h"

#include <QDir>
#include "platform/plainfile.h"
#include "platform/readbounds.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtDebug>

#include <optional>
#include <vector>

// The file is an INI file: "[section]" lines, "key=value" lines, comments that
// begin with ";". It is read and written line by line: a write replaces the lines
// of its keys, appends the keys that are new at the end of their section and
// copies every other byte as it was, so lines the reader cannot make out (a
// damaged file, another program's sections) stay where they are. Keys and values
// are escaped as the toolkit's INI settings escape them, so a file written by
// earlier versions reads the same and they can read ours.
namespace {
// Keys: "/" and "\\" would be group separators to the toolkit; such characters
// are %-escaped first, so any key is one value of the section.
QString encodeKey(const QString& key)
{
    QString out = key;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('/'), QLatin1String("%2F"));
    out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return out;
}
QString decodeKey(const QString& stored)
{
    QString out = stored;
    out.replace(QLatin1String("%2F"), QLatin1String("/"));
    out.replace(QLatin1String("%5C"), QLatin1String("\\"));
    out.replace(QLatin1String("%25"), QLatin1String("%"));
    return out;
}

char hexUpper(uint v) { return "0123456789ABCDEF"[v & 0xF]; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key (or section name) as the file holds it: letters, digits, "_", "-" and "."
// as they are, "/" as "\\", other characters as %XX or %UXXXX.
QByteArray escapedKey(const QString& key)
{
    QByteArray out;
    out.reserve(key.size() * 3 / 2);
    for (QChar qc : key) {
        const uint ch = qc.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hexUpper(ch >> 4);
            out += hexUpper(ch);
        } else {
            out += "%U";
            out += hexUpper(ch >> 12);
            out += hexUpper(ch >> 8);
            out += hexUpper(ch >> 4);
            out += hexUpper(ch);
        }
    }
    return out;
}

QString unescapedKey(const QByteArray& bytes)
{
    const QString s = QString::fromUtf8(bytes);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (s[first] == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = first + digits <= s.size();
        const ushort v = ok ? s.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += c;
            ++i;
            continue;
        }
        out += QChar(v);
        i = first + digits;
    }
    return out;
}

// A value as the file holds it: control characters, quotes and backslashes
// escaped, the whole in quotes when it holds ";", "," or "=" or begins or ends
// with a blank; a value beginning with "@" gets a second one, a value holding NUL
// is written as @String(...).
QByteArray escapedValue(QString value)
{
    if (value.contains(QChar(0)))
        value = QStringLiteral("@String(") + value + QLatin1Char(')');
    else if (value.startsWith(QLatin1Char('@')))
        value.prepend(QLatin1Char('@'));
    QByteArray out;
    out.reserve(value.size() + 2);
    bool quotes = false;
    bool escapeDigit = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const uint ch = value[i].unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            quotes = true;
        const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
        if (escapeDigit && hex) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeDigit = false;
        switch (ch) {
        case 0: out += "\\0"; escapeDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeDigit = true;
            } else if (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
                out += value.mid(i, 2).toUtf8();
                ++i;
            } else {
                out += QString(value[i]).toUtf8();
            }
        }
    }
    if (quotes || out.startsWith(' ') || out.endsWith(' ')) {
        out.prepend('"');
        out += '"';
    }
    return out;
}

// The text of a value as the file holds it (after the "="): quotes, escapes, a
// ";" outside quotes ending it, blanks around it outside quotes dropped. A comma
// outside quotes is kept as a character.
QString unescapedValue(const QByteArray& raw)
{
    QString out;
    QByteArray plain;   // UTF-8 bytes not yet decoded
    const auto flush = [&] {
        if (!plain.isEmpty()) {
            out += QString::fromUtf8(plain);
            plain.clear();
        }
    };
    bool inQuotes = false;
    bool quoted = false;
    qsizetype keep = 0;   // out's length that trailing blanks are not cut below
    qsizetype i = 0;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
        ++i;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            flush();
            ++i;
            if (i >= raw.size())
                break;
            const char e = raw[i++];
            switch (e) {
            case 'a': out += QLatin1Char('\a'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'v': out += QLatin1Char('\v'); break;
            case '"': case '?': case '\'': case '\\': out += QLatin1Char(e); break;
            case 'x': {
                uint v = 0;
                while (i < raw.size() && hexValue(raw[i]) >= 0)
                    v = ((v << 4) + uint(hexValue(raw[i++]))) & 0xFFFF;
                out += QChar(char16_t(v));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint v = uint(e - '0');
                    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7')
                        v = ((v << 3) + uint(raw[i++] - '0')) & 0xFFFF;
                    out += QChar(char16_t(v));
                }
                break;   // any other escaped character is skipped
            }
            keep = out.size();
            continue;
        }
        if (c == '"') {
            flush();
            inQuotes = !inQuotes;
            quoted = true;
            ++i;
            if (!inQuotes) {
                keep = out.size();
                while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
                    ++i;
            }
            continue;
        }
        if (c == ';' && !inQuotes)
            break;
        plain += c;
        ++i;
    }
    flush();
    if (!quoted) {
        qsizetype end = out.size();
        while (end > keep && (out[end - 1] == QLatin1Char(' ') || out[end - 1] == QLatin1Char('\t')))
            --end;
        out.truncate(end);
    }
    // The toolkit's typed values: "@@..." is a text beginning with "@".
    if (out.startsWith(QLatin1String("@@")))
        return out.mid(1);
    if (out.startsWith(QLatin1String("@String(")) && out.endsWith(QLatin1Char(')')))
        return out.mid(8, out.size() - 9);
    if (out == QLatin1String("@Invalid()"))
        return {};
    return out;
}

// One line of the file, as the reader made it out.
struct IniLine {
    enum Kind { Blank, Comment, Section, Entry, Unreadable } kind = Blank;
    qsizetype start = 0, end = 0;    // the line's bytes, without its line break
    qsizetype next = 0;              // where the next line begins
    qsizetype keyStart = 0, keyEnd = 0, valueStart = 0;   // of an entry
    QString section;                 // a section line's name
};

bool validUtf8(const char* p, qsizetype n)
{
    QStringDecoder d(QStringDecoder::Utf8);
    (void)d.decode(QByteArrayView(p, n));
    return !d.hasError();
}

IniLine readLine(const QByteArray& bytes, qsizetype from)
{
    IniLine l;
    l.start = from;
    qsizetype nl = bytes.indexOf('\n', from);
    l.next = nl < 0 ? bytes.size() : nl + 1;
    l.end = nl < 0 ? bytes.size() : nl;
    qsizetype a = l.start, b = l.end;
    while (a < b && (bytes[a] == ' ' || bytes[a] == '\t'))
        ++a;
    while (b > a && (bytes[b - 1] == ' ' || bytes[b - 1] == '\t' || bytes[b - 1] == '\r'))
        --b;
    if (a == b) {
        l.kind = IniLine::Blank;
        return l;
    }
    const char* p = bytes.constData();
    bool control = false;
    bool ascii = true;
    for (qsizetype i = a; i < b && !control; ++i) {
        control = (uchar(p[i]) < 0x20 && p[i] != '\t') || p[i] == 0x7F;
        ascii = ascii && uchar(p[i]) < 0x80;
    }
    if (control || (!ascii && !validUtf8(p + a, b - a))) {
        l.kind = IniLine::Unreadable;
        return l;
    }
    if (p[a] == ';') {
        l.kind = IniLine::Comment;
        return l;
    }
    if (p[a] == '[') {
        const qsizetype close = bytes.indexOf(']', a);
        if (close < 0 || close >= b) {
            l.kind = IniLine::Unreadable;
            return l;
        }
        l.kind = IniLine::Section;
        l.section = unescapedKey(bytes.mid(a + 1, close - a - 1));
        if (l.section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            l.section.clear();
        return l;
    }
    // The key ends at the first "=" outside quotes.
    bool inQuotes = false;
    qsizetype eq = -1;
    for (qsizetype i = a; i < b; ++i) {
        if (p[i] == '"')
            inQuotes = !inQuotes;
        else if (p[i] == '=' && !inQuotes) {
            eq = i;
            break;
        }
    }
    qsizetype keyEnd = eq;
    while (keyEnd > a && (p[keyEnd - 1] == ' ' || p[keyEnd - 1] == '\t'))
        --keyEnd;
    if (eq < 0 || keyEnd == a) {
        l.kind = IniLine::Unreadable;
        return l;
    }
    l.kind = IniLine::Entry;
    l.keyStart = a;
    l.keyEnd = keyEnd;
    l.valueStart = eq + 1;
    l.end = b;   // the value without the blanks and the CR after it
    return l;
}

// The bytes of a UTF-8 byte-order mark at the start of the file (editors add
// one): no part of the first line, and kept where it is by every write.
qsizetype byteOrderMark(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// The lines of a file, in order; calls f(line, current section) for each.
template <class F>
void eachLine(const QByteArray& bytes, F&& f)
{
    QString section;   // before any section line: the general section
    for (qsizetype at = byteOrderMark(bytes); at < bytes.size();) {
        const IniLine l = readLine(bytes, at);
        if (l.kind == IniLine::Section)
            section = l.section;
        f(l, section);
        at = l.next;
    }
}

// An entry's key as the caller spelled it; empty for a key of a group below the
// section (the toolkit's "/", written "\\").
QString entryKey(const QByteArray& bytes, const IniLine& l)
{
    const QString stored = unescapedKey(bytes.mid(l.keyStart, l.keyEnd - l.keyStart));
    if (stored.contains(QLatin1Char('/')))
        return {};
    return decodeKey(stored);
}

QString entryValue(const QByteArray& bytes, const IniLine& l)
{
    return unescapedValue(bytes.mid(l.valueStart, l.end - l.valueStart));
}

// The numbers (from 1) of the lines the reader could not make out, as a short
// text ("3-5, 9"); empty when every line was read.
QString unreadableText(const QByteArray& bytes)
{
    std::vector<std::pair<qint64, qint64>> runs;
    qint64 number = 0;
    eachLine(bytes, [&](const IniLine& l, const QString&) {
        ++number;
        if (l.kind != IniLine::Unreadable)
            return;
        if (!runs.empty() && runs.back().second == number - 1)
            runs.back().second = number;
        else
            runs.push_back({number, number});
    });
    QStringList parts;
    for (const auto& [from, to] : runs)
        parts << (from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to));
    return parts.join(QStringLiteral(", "));
}

bool readWhole(const QString& path, QByteArray& bytes, bool* exists)
{
    // Without waiting and within a settings file's bound: a named pipe, a
    // device or a large file in the store's place is refused, never waited on
    // nor taken into memory.
    PlainFileRead read = ReadPlainFileBounded(path, readbound::kSettings);
    *exists = !(read.fault == PlainReadFault::CannotOpen && read.error == ENOENT);
    if (!*exists) {
        bytes.clear();
        return true;
    }
    if (!read.ok())
        return false;
    bytes = std::move(read.bytes);
    return true;
}

qint64 g_keyVisits = 0;

// The values of one section, found by their key in lower case.
struct SectionIndex {
    QHash<QString, QString> value;   // lower-case key -> value
};

// What was read of one settings file, valid while the file keeps its stamp; built
// once per load, kept up to date by our own writes.
struct FileIndex {
    FileStamp stamp;
    QHash<QString, SectionIndex> sections;   // built at the first lookup of each
    bool unreadableKnown = false;
    QString unreadable;
};

QMutex g_indexLock;
QHash<QString, FileIndex> g_index;

void indexSection(const QByteArray& bytes, const QString& section, SectionIndex& index, bool count)
{
    eachLine(bytes, [&](const IniLine& l, const QString& in) {
        if (l.kind != IniLine::Entry || in != section)
            return;
        const QString key = entryKey(bytes, l);
        if (key.isEmpty())
            return;
        if (count)
            ++g_keyVisits;
        // The last line of a key wins, as with the toolkit's own reader.
        index.value.insert(key.toLower(), entryValue(bytes, l));
    });
}

FileIndex& fileIndex(const QString& path)
{
    const FileStamp stamp = StampOfFile(path);
    FileIndex& file = g_index[path];
    if (!(file.stamp == stamp)) {
        file = FileIndex();
        file.stamp = stamp;
    }
    return file;
}

// The index of path's section, rebuilt when the file changed under us.
SectionIndex& sectionIndex(const QString& path, const QString& section)
{
    FileIndex& file = fileIndex(path);
    auto it = file.sections.find(section);
    if (it != file.sections.end())
        return *it;
    SectionIndex index;
    QByteArray bytes;
    bool exists = false;
    if (readWhole(path, bytes, &exists))
        indexSection(bytes, section, index, true);
    return *file.sections.insert(section, std::move(index));
}

// The file's content with the keys of section set (value) or removed (nullopt):
// the first line of each key is replaced, later lines of it dropped, keys not
// there added after the section's last entry (a new section at the end).
QByteArray rewritten(const QByteArray& bytes, const QString& section,
                     const QList<QPair<QString, std::optional<QString>>>& changes)
{
    // The last change of a key counts; the writer's spelling of it is kept.
    QHash<QString, qsizetype> change;   // lower key -> index in changes
    for (qsizetype i = 0; i < changes.size(); ++i)
        if (!changes[i].first.isEmpty())
            change.insert(changes[i].first.toLower(), i);
    const auto lineOf = [&](qsizetype i) {
        return escapedKey(encodeKey(changes[i].first)) + '=' + escapedValue(*changes[i].second);
    };
    // Where keys that are new go: after the last entry of the section's first
    // stretch (after its "[section]" line when it has none); -1 when the file has
    // no such section.
    const qsizetype top = byteOrderMark(bytes);
    qsizetype anchor = section.isEmpty() ? top : -1;
    bool inFirst = section.isEmpty();
    bool firstDone = false;
    eachLine(bytes, [&](const IniLine& l, const QString&) {
        if (l.kind == IniLine::Section) {
            if (inFirst) {
                inFirst = false;
                firstDone = true;
            } else if (!firstDone && l.section == section) {
                inFirst = true;
                anchor = l.next;
            }
        } else if (inFirst && l.kind == IniLine::Entry) {
            anchor = l.next;
        }
    });
    QSet<QString> done;
    QByteArray out;
    out.reserve(bytes.size() + changes.size() * 32);
    qsizetype copied = 0;   // bytes before this are in out (or dropped)
    const auto addNew = [&]() {
        // The keys the section did not hold, in the order of their changes.
        QByteArray added;
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const QString lower = changes[i].first.toLower();
            if (changes[i].first.isEmpty() || done.contains(lower) || change.value(lower) != i)
                continue;
            done.insert(lower);
            if (changes[i].second)
                added += lineOf(i) + '\n';
        }
        return added;
    };
    eachLine(bytes, [&](const IniLine& l, const QString& in) {
        if (l.kind == IniLine::Entry && in == section) {
            const QString key = entryKey(bytes, l);
            const QString lower = key.toLower();
            const auto it = key.isEmpty() ? change.constEnd() : change.constFind(lower);
            if (it != change.constEnd()) {
                out.append(bytes.constData() + copied, l.start - copied);
                if (!done.contains(lower) && changes[*it].second) {
                    out += lineOf(*it);
                    qsizetype lineBreak = l.end;   // the line keeps its own line break
                    while (lineBreak < l.next && bytes[lineBreak] != '\r' && bytes[lineBreak] != '\n')
                        ++lineBreak;
                    out.append(bytes.constData() + lineBreak, l.next - lineBreak);
                }
                done.insert(lower);
                copied = l.next;
            }
        }
        if (l.next == anchor && anchor > top) {
            out.append(bytes.constData() + copied, l.next - copied);
            copied = l.next;
            if (!out.isEmpty() && !out.endsWith('\n'))
                out += '\n';
            out += addNew();
        }
    });
    out.append(bytes.constData() + copied, bytes.size() - copied);
    if (section.isEmpty() && anchor == top)
        out.insert(top, addNew());   // the general section, empty: new keys first
    const QByteArray rest = addNew();   // the section was not there
    if (!rest.isEmpty()) {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        if (!out.isEmpty())
            out += '\n';
        out += '[' + escapedKey(section) + "]\n" + rest;
    }
    return out;
}

// Applies changes to the section of path's file in one rewrite. False when the file
// could not be read or written, with the reason in *error.
bool change(const QString& path, const QString& section, const QList<QPair<QString, std::optional<QString>>>& changes,
            QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QMutexLocker lock(&g_indexLock);
    // Whether the index describes the file as it is read now.
    const FileStamp stamp = StampOfFile(path);
    const auto cached = g_index.constFind(path);
    const bool current = stamp.exists && cached != g_index.constEnd() && cached->stamp == stamp;
    QByteArray bytes;
    bool exists = false;
    if (!readWhole(path, bytes, &exists)) {
        // Rewriting what could not be read would lose every other setting.
        if (error)
            *error = QStringLiteral("Файл не вдається прочитати");
        qWarning().noquote() << "settings: cannot read" << path;
        return false;
    }
    const QByteArray out = rewritten(bytes, section, changes);
    if (out == bytes && exists)
        return true;
    QString why;
    if (!ReplaceFileWhole(path, out, &why)) {
        g_index.remove(path);
        if (error)
            *error = why;
        qWarning().noquote() << "settings: could not write" << path << "-" << why;
        return false;
    }
    // The index takes the change without reading the file again.
    FileIndex& file = g_index[path];
    const QHash<QString, SectionIndex> sections = current ? file.sections : QHash<QString, SectionIndex>();
    file = FileIndex();
    file.stamp = StampOfFile(path);
    file.sections = sections;
    auto it = file.sections.find(section);
    if (it != file.sections.end())
        for (const auto& [key, value] : changes) {
            if (value)
                it->value.insert(key.toLower(), *value);
            else
                it->value.remove(key.toLower());
        }
    return true;
}
}  // namespace

qint64 RegistryKeyVisits()
{
    QMutexLocker lock(&g_indexLock);
    return g_keyVisits;
}

QString RegistryFilePath(const QString& app)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QLatin1Char('/') + app + QLatin1Char('/') + app + QStringLiteral(".ini");
}

QString RegistryGet(const QString& app, const QString& section, const QString& key,
                    const QString& def, bool* found)
{
    QMutexLocker lock(&g_indexLock);
    const SectionIndex& index = sectionIndex(RegistryFilePath(app), section);
    ++g_keyVisits;
    const auto it = index.value.constFind(key.toLower());
    if (found)
        *found = it != index.value.constEnd();
    return it != index.value.constEnd() ? *it : def;
}

bool RegistrySet(const QString& app, const QString& section, const QString& key,
                 const QString& value, QString* error)
{
    if (key.isEmpty())
        return false;
    return change(RegistryFilePath(app), section, {{key, value}}, error);
}

bool RegistrySetMany(const QString& app, const QString& section, const QList<QPair<QString, QString>>& pairs,
                     QString* error)
{
    QList<QPair<QString, std::optional<QString>>> changes;
    changes.reserve(pairs.size());
    for (const auto& [key, value] : pairs)
        if (!key.isEmpty())
            changes.append({key, value});
    if (changes.isEmpty())
        return true;
    return change(RegistryFilePath(app), section, changes, error);
}

QList<QPair<QString, QString>> RegistryAll(const QString& app, const QString& section)
{
    QList<QPair<QString, QString>> out;
    QByteArray bytes;
    bool exists = false;
    if (!readWhole(RegistryFilePath(app), bytes, &exists))
        return out;
    QSet<QString> seen;
    eachLine(bytes, [&](const IniLine& l, const QString& in) {
        if (l.kind != IniLine::Entry || in != section)
            return;
        const QString key = entryKey(bytes, l);
        if (key.isEmpty() || seen.contains(key.toLower()))
            return;
        seen.insert(key.toLower());
        out.append({key, entryValue(bytes, l)});
    });
    return out;
}

void RegistryRemove(const QString& app, const QString& section, const QString& key)
{
    change(RegistryFilePath(app), section, {{key, std::nullopt}}, nullptr);
}

QString RegistryUnreadableLines(const QString& app)
{
    const QString path = RegistryFilePath(app);
    QMutexLocker lock(&g_indexLock);
    FileIndex& file = fileIndex(path);
    if (!file.unreadableKnown) {
        QByteArray bytes;
        bool exists = false;
        file.unreadable = readWhole(path, bytes, &exists) ? unreadableText(bytes) : QString();
        file.unreadableKnown = true;
    }
    return file.unreadable;
}

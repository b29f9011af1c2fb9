#include "runtime/settings.h"
#include "platform/helpers.h"

#include "platform/codepage.h"
#include "platform/filestamp.h"
#include "runtime/registry.h"
#include "saving/saving.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "platform/writeplace.h"
#include "runtime/dialogs.h"
#include "runtime/recent.h"
#include "runtime/settings_vars.h"
#include "runtime/settingstable.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtDebug>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QString SettingsFilePath;

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kApp = QString::fromLatin1(kRegistryApp);
const QByteArray kCrLf("\r\n");

// The length of the settings file in bytes; 0 when it cannot be measured.
qint64 fileLength(const QString& path)
{
    QFileInfo fi(path);
    return fi.isFile() ? fi.size() : 0;
}

// Why the last read of the settings file failed (its name and the reason).
QString g_lastReadError;

bool readFile(const QString& path, QByteArray& bytes)
{
    // Without waiting: a named pipe in the settings file's place is never waited
    // on; and within a settings file's bound: a large file put in its place is
    // refused by its size, never taken into memory.
    PlainFileRead read = ReadPlainFileBounded(path, readbound::kSettings);
    if (!read.ok()) {
        g_lastReadError = PlainReadRefusedText(path, read);
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

// Replaces the whole file by bytes: written to a temporary file in the same folder
// and renamed over the old one, so that a failure or a crash leaves the old file
// whole. No sync per write: the file systems we run on order a rename that replaces
// a file after the new file's data.
// Why the last write of the store failed: the file, a line break, the reason.
QString g_lastWriteError;

void noteWriteError(const QString& path, const QString& reason)
{
    g_lastWriteError = path + QStringLiteral("\r\n") + reason;
}

bool replaceFile(const QString& named, const QByteArray& bytes)
{
    // Where the file goes is the table's of platform/writeplace.h: the user's
    // own link leads to its target; another user's link, a FIFO or a device at
    // the name is refused in words, and nothing is written.
    const WritePlace place = LookAtWritePlace(named);
    if (!place.ok()) {
        qWarning().noquote() << "settings: cannot write" << named << "-" << place.refusal;
        noteWriteError(named, place.refusal);
        return false;
    }
    const QString path = place.path;
    const QByteArray target = QFile::encodeName(path);
    const QString folder = QFileInfo(path).absolutePath();
    const QString prefix = QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral("-");
    // What writes killed before their end left goes at the first write of a run.
    static QSet<QString> cleared;
    if (!cleared.contains(path)) {
        cleared.insert(path);
        RemoveSaveLeftovers(folder, prefix);
    }
    QString made;
    int unlocked = 0;
    const int fd = CreateHeldSaveFile(folder + QLatin1Char('/') + prefix, &made, &unlocked);
    const QByteArray tmp = QFile::encodeName(made);
    if (fd < 0) {
        const int err = errno;
        qWarning().noquote() << "settings: cannot write" << path << "-" << qt_error_string(err);
        noteWriteError(path, qt_error_string(err));
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    int writeErr = done == bytes.size() ? 0 : (errno ? errno : EIO);
    if (!writeErr && SaveFileFaultHook)
        writeErr = SaveFileFaultHook(path);   // tests: a full disk
    if (!writeErr && ::fsync(fd) != 0)
        writeErr = errno;
    // The new file gets the old one's permissions, or the usual ones (0666 less
    // the umask), only now, the moment before its rename: until then no one
    // else could open it.
    if (!writeErr)
        writeErr = GiveSaveFileItsMode(fd, path);
    // The new file is held until it has its name: another instance clearing what
    // killed writes left never takes it for one of them.
    if (!writeErr && ::rename(tmp.constData(), target.constData()) != 0)
        writeErr = errno;
    if (writeErr)
        ::unlink(tmp.constData());
    ::close(fd);   // what it could fail on, the sync has told
    if (unlocked != 0)
        TellSavesUnlocked(folder, unlocked);   // after the write, never while its file is held
    if (writeErr) {
        const int err = writeErr;
        qWarning().noquote() << "settings: cannot replace" << path << "-" << qt_error_string(err);
        noteWriteError(path, qt_error_string(err));
        return false;
    }
    return true;
}
// The settings file read once per load: values by their key in lower case (the
// first line of a key wins), valid while the file keeps its length and time.
struct IniIndex {
    QString path;
    FileStamp stamp;
    QHash<QString, QString> value;
};
IniIndex g_iniIndex;

void indexLines(const QByteArray& bytes, QHash<QString, QString>& value)
{
    value.clear();
    // Lines end in CR LF; a lone LF belongs to the line it is in.
    int start = 0;
    while (start <= bytes.size()) {
        const int end = bytes.indexOf(kCrLf, start);
        const QByteArray l = bytes.mid(start, end < 0 ? -1 : end - start);
        const int tab = l.isEmpty() ? -1 : l.indexOf('\t');
        if (tab >= 0) {
            const QString key = Cp1251ToString(l.left(tab)).toLower();
            if (!value.contains(key)) {
                const int tab2 = l.indexOf('\t', tab + 1);
                value.insert(key, Cp1251ToString(tab2 < 0 ? l.mid(tab + 1) : l.mid(tab + 1, tab2 - tab - 1)));
            }
        }
        if (end < 0)
            break;
        start = end + 2;
    }
}

// Notes the file's length and time as the ones the index belongs to.
void stampIndex(const QString& path)
{
    g_iniIndex.path = path;
    g_iniIndex.stamp = StampOfFile(path);
}

// The index of the settings file, read again only when the file changed.
const QHash<QString, QString>* iniIndex(const QString& path)
{
    if (g_iniIndex.path == path && g_iniIndex.stamp.exists && StampOfFile(path) == g_iniIndex.stamp)
        return &g_iniIndex.value;
    g_iniIndex = IniIndex();
    QByteArray bytes;
    if (!readFile(path, bytes))
        return nullptr;
    try {
        indexLines(bytes, g_iniIndex.value);
    } catch (const std::bad_alloc&) {
        g_iniIndex = IniIndex();
        return nullptr;
    }
    stampIndex(path);
    return &g_iniIndex.value;
}
}  // namespace

QString GetIniSetting(const QString& key, const QString& def)
{
    if (SettingsFilePath.isEmpty())
        return RegistryGet(kApp, kSection, key, def);
    if (fileLength(SettingsFilePath) <= 5)
        return def;
    const QHash<QString, QString>* index = iniIndex(SettingsFilePath);
    if (!index)
        return def;
    return index->value(key.toLower(), def);
}

QString SettingsWriteError()
{
    return g_lastWriteError;
}

bool SaveIniSetting(const QString& key, const QString& value)
{
    return SaveIniSettings({{key, value}});
}

bool SaveIniSettings(const QList<QPair<QString, QString>>& pairs)
{
    if (SettingsFilePath.isEmpty()) {
        QString why;
        if (RegistrySetMany(kApp, kSection, pairs, &why))
            return true;
        noteWriteError(RegistryFilePath(kApp), why.isEmpty() ? QStringLiteral("Файл не вдається записати") : why);
        return false;
    }
    // One pass over the file's lines as a rewrite keeps them (key, TAB, value;
    // lines without a TAB dropped): the first line of a key written gets its last
    // value, in the spelling of that pair; later lines of it are dropped; keys
    // not there are appended in the order of their pairs. The same as one write
    // per pair in turn.
    QHash<QString, qsizetype> last;   // lower-case key -> its last pair
    QSet<int> lengths;                // the byte lengths of those keys
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        last.insert(pairs[i].first.toLower(), i);
        lengths.insert(int(StringToCp1251(pairs[i].first).size()));
    }
    const auto lineOf = [&pairs](qsizetype i) {
        return StringToCp1251(pairs[i].first) + '\t' + StringToCp1251(pairs[i].second);
    };
    QSet<QString> written;
    QByteArray out;
    const auto add = [&out](const char* p, qsizetype n) {
        if (!out.isEmpty())
            out += kCrLf;
        out.append(p, n);
    };
    if (fileLength(SettingsFilePath) > 2) {
        QByteArray bytes;
        if (!readFile(SettingsFilePath, bytes)) {
            // Rewriting what could not be read would lose every other setting.
            qWarning().noquote() << "settings: cannot read" << SettingsFilePath;
            g_lastWriteError = g_lastReadError.isEmpty()
                                   ? SettingsFilePath + QStringLiteral("\r\nФайл не вдається прочитати")
                                   : g_lastReadError;
            return false;
        }
        out.reserve(bytes.size() + pairs.size() * 32);
        qsizetype start = 0;
        while (start <= bytes.size()) {
            qsizetype end = bytes.indexOf(kCrLf, start);
            if (end < 0)
                end = bytes.size();
            const char* l = bytes.constData() + start;
            const qsizetype length = end - start;
            start = end + 2;
            const char* tab = length > 0 ? static_cast<const char*>(std::memchr(l, '\t', size_t(length))) : nullptr;
            if (!tab)
                continue;
            const qsizetype keyLength = tab - l;
            if (lengths.contains(int(keyLength))) {
                const QString key = Cp1251ToString(QByteArray(l, keyLength)).toLower();
                if (const auto it = last.constFind(key); it != last.constEnd()) {
                    if (!written.contains(key)) {
                        written.insert(key);
                        const QByteArray line = lineOf(*it);
                        add(line.constData(), line.size());
                    }
                    continue;
                }
            }
            const char* tab2 = static_cast<const char*>(std::memchr(tab + 1, '\t', size_t(length - keyLength - 1)));
            add(l, tab2 ? tab2 - l : length);
        }
    }
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString key = pairs[i].first.toLower();
        if (written.contains(key) || last.value(key) != i)
            continue;
        written.insert(key);
        const QByteArray line = lineOf(i);
        add(line.constData(), line.size());
    }
    const bool indexed = g_iniIndex.path == SettingsFilePath && g_iniIndex.stamp.exists &&
                         StampOfFile(SettingsFilePath) == g_iniIndex.stamp;
    if (!replaceFile(SettingsFilePath, out))
        return false;
    // The index takes the new values without reading the file again: each key's
    // first line now holds its value, as the file's code page holds it. A value
    // with a TAB or a line break reads otherwise: the whole index is then rebuilt.
    bool plain = true;
    for (const auto& [key, value] : pairs)
        for (const QString* t : {&key, &value})
            plain = plain && !t->contains(QLatin1Char('\t')) && !t->contains(QLatin1Char('\r')) &&
                    !t->contains(QLatin1Char('\n'));
    // An index of an older state of the file is dropped; the next read builds it.
    if (!indexed) {
        g_iniIndex = IniIndex();
        return true;
    }
    if (plain) {
        for (auto it = last.constBegin(); it != last.constEnd(); ++it)
            g_iniIndex.value.insert(Cp1251ToString(StringToCp1251(pairs[*it].first)).toLower(),
                                    Cp1251ToString(StringToCp1251(pairs[*it].second)));
    } else {
        indexLines(out, g_iniIndex.value);
    }
    stampIndex(SettingsFilePath);
    return true;
}

QString TakeSettingsNotice()
{
    static QString told;   // the file and lines last told
    // The program folder's "ovx.ini" drops lines without a TAB by its format; the
    // per-user store keeps every line it cannot read, and that is told here.
    if (!SettingsFilePath.isEmpty())
        return {};
    const QString lines = RegistryUnreadableLines(kApp);
    const QString what = RegistryFilePath(kApp) + QLatin1Char('\n') + lines;
    if (lines.isEmpty() || what == told)
        return {};
    told = what;
    return QStringLiteral("Файл налаштувань містить рядки, які програма не може прочитати; їх залишено у файлі без змін:") +
           QStringLiteral("\r\n") + RegistryFilePath(kApp) + QStringLiteral("\r\n") +
           QStringLiteral("Рядки: ") + lines;
}

bool MigrateRegistrySettings()
{
    QByteArray out;
    const auto pairs = RegistryAll(kApp, kSection);
    for (const auto& [name, value] : pairs) {
        if (name.isEmpty() || value.isEmpty())
            continue;
        if (!out.isEmpty())
            out += kCrLf;
        out += StringToCp1251(name) + '\t' + StringToCp1251(value);
    }
    if (SettingsFilePath.isEmpty())
        return false;
    return replaceFile(SettingsFilePath, out);
}

void ChooseSettingsStore(const QString& programFolder)
{
    const QString p = programFolder + QStringLiteral("/ovx.ini");
    if (!QFileInfo(p).isFile()) {
        SettingsFilePath.clear();
        return;
    }
    SettingsFilePath = p;
    if (QFileInfo(p).size() < 5)
        MigrateRegistrySettings();
}

// ---------------------------------------------------------------- write forms

QString SettingText(qint64 v) { return QString::number(v); }
QString SettingText(int v) { return QString::number(v); }
QString SettingText(qint16 v) { return QString::number(v); }
QString SettingText(quint8 v) { return QString::number(v); }
QString SettingText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

namespace {
template <class F>
QString shortestText(F v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}
}  // namespace

QString SettingText(double v) { return shortestText(v); }
QString SettingText(float v) { return shortestText(v); }

// ---------------------------------------------------------------- read-as rules

namespace {
// Length of the numeric prefix of s from i: sign, digits, the decimal point,
// digits, exponent. The point is "." (and "," where comma is set: a number written
// in a Ukrainian desktop's own form). Answers the end index; *digits tells whether
// any mantissa digit was seen.
int scanNumber(const QString& s, int i, bool* digits, bool comma = false)
{
    const int n = int(s.size());
    *digits = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        *digits = true;
    }
    if (i < n && (s[i] == QLatin1Char('.') || (comma && s[i] == QLatin1Char(',')))) {
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            *digits = true;
        }
    }
    if (*digits && i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        if (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            while (j < n && s[j].isDigit() && s[j].unicode() < 128)
                ++j;
            i = j;
        }
    }
    return i;
}

// The leading numeric part after blanks and tabs (0 when none); with comma, ","
// stands for the decimal point too.
double leadingNumber(const QString& text, bool comma)
{
    int i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool digits = false;
    const int end = scanNumber(text, i, &digits, comma);
    if (!digits)
        return 0.0;
    QString number = text.mid(i, end - i);
    if (comma)
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok ? v : 0.0;
}
}  // namespace

std::optional<double> SettingNumber(const QString& text)
{
    QString s = text.trimmed();
    bool digits = false;
    const int end = scanNumber(s, 0, &digits, true);
    if (!digits || end != s.size())
        return std::nullopt;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

double SettingLeadingValue(const QString& text)
{
    return leadingNumber(text, true);
}

std::optional<bool> SettingBoolean(const QString& text)
{
    const QString s = text.trimmed();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    auto n = SettingNumber(s);
    if (!n)
        return std::nullopt;
    return *n != 0.0;
}

double SettingLeadingNumber(const QString& text)
{
    return leadingNumber(text, false);
}

// ---- the runtime's rows of the program's settings table ----

void AddRuntimeSettings(SettingRows& rows)
{
    using namespace StartupStep;
    const QString T = QStringLiteral("True"), F = QStringLiteral("False"), zero = QStringLiteral("0");
    rows.push_back(TextSetting("AppId", {}, AppId).Read(AppIdentity, 2));
    rows.push_back(TextSetting("LastProject", QStringLiteral("Default.net"), NetFileName).Read(General, 11));
    // Raises every download's size cap; read only, never written back.
    rows.push_back(LeadingSetting("DownloadLimitMB", QStringLiteral("0"), DownloadLimitMB).Read(General, 59));
    InternetSettingsRecord& is = InternetSettings;
    rows.push_back(TextSetting("OpenStreetMapPath", {}, is.OpenStreetMapPath).Read(General, 14));
    rows.push_back(LimitedSetting("OpenStreetMapSave", zero, 0, 2, is.OpenStreetMapSave).Read(General, 15));
    rows.push_back(TextSetting("NationalMapPath", {}, is.NationalMapPath).Read(General, 16));
    rows.push_back(LimitedSetting("NationalMapSave", zero, 0, 2, is.NationalMapSave).Read(General, 17));
    rows.push_back(TextSetting("ToporamaPath", {}, is.ToporamaPath).Read(General, 18));
    rows.push_back(LimitedSetting("ToporamaSave", zero, 0, 2, is.ToporamaSave).Read(General, 19));
    rows.push_back(TextSetting("VirtualEarthPath", {}, is.VirtualEarthPath).Read(General, 21));
    rows.push_back(LimitedSetting("VirtualEarthSave", zero, 0, 2, is.VirtualEarthSave).Read(General, 22));
    rows.push_back(TextSetting("GoogleMapPath", {}, is.GoogleMapPath).Read(General, 23));
    rows.push_back(LimitedSetting("GoogleMapSave", zero, 0, 2, is.GoogleMapSave).Read(General, 24));
    rows.push_back(TextSetting("DrawFontName", QStringLiteral("MS Sans Serif"), DrawFont.Name).Read(General, 33).Write(6));
    rows.push_back(NumberSetting("DrawFontSize", QStringLiteral("8"), DrawFont.Size).Read(General, 34).Write(7));
    rows.push_back(BoolSetting("DrawFontbold", T, DrawFont.Bold).Read(General, 35).Write(8, "DrawFontBold"));
    rows.push_back(BoolSetting("DrawFontItalic", F, DrawFont.Italic).Read(General, 36).Write(9));
    rows.push_back(BoolSetting("DrawTransparent", T, DrawFont.Transparent).Read(General, 37).Write(10));
    rows.push_back(BoolSetting("WWWsite1", QStringLiteral("-1"), VersionCheckSettings.WWWsite1).Read(General, 47));
    rows.push_back(BoolSetting("WWWsite2", QStringLiteral("-1"), VersionCheckSettings.WWWsite2).Read(General, 48));
    rows.push_back(BoolSetting("WWWstart", zero, VersionCheckSettings.WWWstart).Read(General, 49));
    rows.push_back(TextSetting("Proxyname", {}, is.Proxyname).Read(General, 52));
    rows.push_back(NumberSetting("ProxyFlag", QStringLiteral("3"), is.ProxyFlag).Read(General, 53));
    rows.push_back(TextSetting("UserAgent", {}, is.UserAgent).Read(General, 54).Then([] {
        if (InternetSettings.UserAgent.isEmpty())
            InternetSettings.UserAgent = QString::fromLatin1(kDefaultUserAgent);
    }));
    // The recent list: read by ReadRecentProjects (step Recent), written here.
    for (int i = 0; i < kRecentCount; ++i)
        rows.push_back(WriteOnlySetting(QStringLiteral("Previous%1").arg(i),
                                        [i] { return RecentNets[size_t(i)]; })
                           .Write(59 + i));
}

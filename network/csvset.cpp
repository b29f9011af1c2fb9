#include "network/csvset.h"

#include "network/coveragesettings.h"
#include "network/netfile.h"
#include "network/netmodel.h"
#include "platform/accessrefused.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace {

const char* const kKeywords[kCsvKeywordCount] = {
    "$Version", "$Map",    "$Picture", "$Land",      "$Include",     "$Style",      "$Coverage",  "$Net",
    "$Unit",    "$System", "$NetRole", "$NetSystem", "$NetAntHeight", "$NetAntAzt", "$NetAntElv",
};

// Field array sizes of the sections that set one.
constexpr int kStyleFields = 4;
constexpr int kCoverageFields = 14;
constexpr int kNetCountFields = 3;
constexpr int kNetRowFields = 17;
constexpr int kUnitFields = 12;
constexpr int kSystemFields = 9;
// How many times a set read as it stands is read again when it changed meanwhile.
constexpr int kCsvSetRereads = 20;

// Spaces off both ends (tabs and line breaks stay, as the quoting keeps them).
QString TrimSpaces(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}

// ---- reading ----------------------------------------------------------------

// An error that ends the reading with a message.
struct CsvReadError {
    QString text;
};

// Blanks skipped, an optional sign, digits, a fraction and an exponent. A number
// beyond the double range gives an infinity of its sign, so that a field check
// refuses it as it refuses any value too large for the field.
double LeadingNumber(const QString& text)
{
    const QByteArray s = text.toLatin1();
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        qsizetype e = 0;
        while (j < n && s[j] >= '0' && s[j] <= '9')
            ++j, ++e;
        if (e > 0)
            end = j;
    }
    QByteArray num = s.mid(start, end - start);
    for (char& c : num)
        if (c == 'd' || c == 'D')
            c = 'E';
    bool ok = false;
    const double v = num.toDouble(&ok);
    if (ok)
        return v;
    // Not read: beyond the double range (an infinity) or too small for it (0).
    const double outside = QLocale::c().toDouble(QString::fromLatin1(num), &ok);
    return std::isinf(outside) ? outside : 0;
}

} // namespace

double CsvNumber(const QString& text)
{
    const double v = LeadingNumber(text);
    return std::isfinite(v) ? v : 0;
}

namespace {

class SetReader {
public:
    explicit SetReader(const QString& mainPath) : mainPath_(mainPath)
    {
        files_ << mainPath;
        seen_.insert(Canonical(mainPath));
    }

    CsvReadResult Run()
    {
        try {
            for (qsizetype i = 0; i < files_.size(); ++i)
                ReadFile(files_[i]);
            CheckWhole();
            result_.end = CsvReadEnd::Read;
        } catch (const CsvReadError& e) {
            result_.end = CsvReadEnd::Failed;
            result_.error = e.text;
        } catch (const std::bad_alloc&) {
            // Memory that runs out is said as memory, with the file and line.
            result_.end = CsvReadEnd::Failed;
            result_.error = Where(NotEnoughMemoryText(QStringLiteral("набору проекту")));
        } catch (const std::exception&) {
            // Whatever else a damaged file sets off ends the read with the file
            // and line named, never the program.
            result_.end = CsvReadEnd::Failed;
            result_.error = Where(QStringLiteral("Пошкоджений файл"));
        }
        return result_;
    }

private:
    static QString Canonical(const QString& path)
    {
        const QString c = QFileInfo(path).canonicalFilePath();
        return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
    }

    QString Where(const QString& what) const
    {
        return what + QStringLiteral("\r\n") + QStringLiteral("Рядок %1 файлу ").arg(lineInFile_) + file_;
    }
    [[noreturn]] void Fail(const QString& what) const { throw CsvReadError{Where(what)}; }
    // A set damaged or cut short: said with the file and line where it shows.
    [[noreturn]] void Damaged(const QString& what) const
    {
        Fail(QStringLiteral("Набір проекту пошкоджено: ") + what);
    }
    // A row of a table whose number is outside the counts read before it.
    [[noreturn]] void Outside(const QString& what, double number, int last) const
    {
        Damaged(QStringLiteral("%1 %2 поза межами 1..%3.").arg(what).arg(number).arg(last));
    }
    // A row of a table before the set's counts, or one that is cut short.
    void CheckRow(int fieldsNeeded) const
    {
        if (!countsRead_)
            Damaged(QStringLiteral("рядок таблиці перед кількостями мереж, станцій і систем (розділ $Net)."));
        if (found_ < fieldsNeeded)
            Damaged(QStringLiteral("рядок неповний (%1 полів із %2).").arg(found_).arg(fieldsNeeded));
    }

    // After the last file: a set is only a set with its version and its counts,
    // and every net and system its counts declare has its row.
    void CheckWhole()
    {
        file_ = mainPath_;
        lineInFile_ = 0;
        if (!versionAccepted_)
            throw CsvReadError{mainPath_ + QStringLiteral("\r\nФайл не є набором проекту CSV: у ньому немає розділу "
                                                          "$Version.")};
        if (!countsRead_)
            throw CsvReadError{mainPath_ + QStringLiteral("\r\nНабір проекту пошкоджено: у ньому немає кількостей "
                                                          "мереж, станцій і систем (розділ $Net у файлі _Network).")};
        const auto firstMissing = [](const std::vector<bool>& seen) {
            for (size_t i = 1; i < seen.size(); ++i)
                if (!seen[i])
                    return int(i);
            return 0;
        };
        if (const int n = firstMissing(netRows_); n > 0)
            throw CsvReadError{netsFile_ + QStringLiteral("\r\nНабір проекту пошкоджено: таблиця мереж обривається, "
                                                          "немає рядка мережі %1 з %2.").arg(n).arg(Nets.Upper())};
        if (const int n = firstMissing(systemRows_); n > 0)
            throw CsvReadError{mainPath_ + QStringLiteral("\r\nНабір проекту пошкоджено: таблиця систем обривається "
                                                          "або її немає, немає рядка системи %1 з %2.")
                                               .arg(n).arg(RadioSystems.Upper())};
    }
    [[noreturn]] void Overflow(const QString& field) const
    {
        Fail(QStringLiteral("Переповнення: значення «%1» не вміщується в поле").arg(field));
    }

    // Field i (0-based), empty beyond the array.
    QString Field(int i) const { return i < fields_.size() ? fields_[i] : QString(); }
    // Field i with every comma turned into a point.
    QString PointField(int i) const
    {
        QString f = Field(i);
        CommaToPoint(f);
        return f;
    }

    double Rounded(const QString& text) const { return std::nearbyint(LeadingNumber(text)); }
    int16_t Int16(double value, const QString& text) const
    {
        const double v = std::nearbyint(value);
        if (!(v >= -32768 && v <= 32767))
            Overflow(text);
        return int16_t(v);
    }
    int16_t Int16(const QString& text) const { return Int16(LeadingNumber(text), text); }
    int32_t Int32(const QString& text) const
    {
        const double v = Rounded(text);
        if (!(v >= -2147483648.0 && v <= 2147483647.0))
            Overflow(text);
        return int32_t(v);
    }
    uint8_t Byte(double v, const QString& text) const
    {
        if (!(v >= 0 && v <= 255))
            Overflow(text);
        return uint8_t(v);
    }
    uint8_t Byte(const QString& text) const { return Byte(Rounded(text), text); }
    float Float(const QString& text) const
    {
        const double v = LeadingNumber(text);
        if (!(std::fabs(v) <= double(FLT_MAX)))
            Overflow(text);
        return float(v);
    }
    double Double(const QString& text) const
    {
        const double v = LeadingNumber(text);
        if (!std::isfinite(v))
            Overflow(text);
        return v;
    }
    static int32_t Colour(const QString& text) { return HexVal(text.trimmed()) & 0xFFFFFF; }

    void ReadFile(const QString& path)
    {
        // A FIFO put in the place of a member after a look is never waited on,
        // and a file past a set file's bound is refused by its size, never
        // taken into memory.
        file_ = path;
        lineInFile_ = 0;
        const PlainFileRead read = ReadPlainFileBounded(path, readbound::kCsvSetFile);
        if (!read.ok()) {
            const QString why =
                read.fault == PlainReadFault::CannotOpen && read.error == ENOENT ? QStringLiteral("файлу немає.")
                : read.fault == PlainReadFault::CannotOpen ? RefusalReason(path, read.error)
                                                           : PlainReadRefusedReason(read);
            const QString prefix = read.fault == PlainReadFault::CannotOpen || read.fault == PlainReadFault::NotPlain
                                       ? QStringLiteral("\r\nНе вдається відкрити файл набору проекту: ")
                                       : QStringLiteral("\r\nНе вдається прочитати файл набору проекту: ");
            throw CsvReadError{path + prefix + why};
        }
        const QByteArray& data = read.bytes;
        result_.filesRead << path;
        file_ = path;
        section_ = 0;
        line_ = 0;
        lineInFile_ = 0;
        qsizetype pos = 0;
        while (pos < data.size()) {
            qsizetype end = data.indexOf('\n', pos);
            // A last line without its line break (spreadsheets and editors leave
            // such files) reads when it is whole; Line() tells a cut one.
            unterminated_ = end < 0;
            if (end < 0)
                end = data.size();
            QByteArray bytes = data.mid(pos, end - pos);
            bytes.replace('\r', QByteArray());
            pos = end + 1;
            ++lineInFile_;
            Line(Cp1251ToString(bytes));
        }
        unterminated_ = false;
    }

    void Line(const QString& text)
    {
        fields_.resize(arraySize_);
        found_ = SplitDelimitedLine(text, fields_, separator_ == QLatin1Char(';') ? 5 : 2);
        ++line_;
        const QString key = fields_[0].trimmed().toLower();
        const int k = KeywordIndex(key);
        if (k >= kCsvMap && !versionAccepted_)
            throw CsvReadError{file_ + QStringLiteral("\r\nФайл не є набором проекту CSV: розділ %1 стоїть перед "
                                                      "розділом $Version.").arg(KeywordText(k))};
        if (k > 0) {
            section_ = k;
            line_ = 0;
            Keyword(k);
            return;
        }
        number_ = std::nearbyint(LeadingNumber(key));
        if (unterminated_ && versionAccepted_ && CutShort(text))
            Damaged(QStringLiteral("файл обривається посеред рядка."));
        Section();
    }

    // Whether a last line without its line break was cut: a quoted field left
    // open, or a row of a table with fewer fields than the table's rows have.
    bool CutShort(const QString& text) const
    {
        if (text.count(QLatin1Char('"')) % 2 != 0)
            return true;
        if (number_ < 1 || found_ >= arraySize_)
            return false;
        switch (section_) {
        case kCsvNet: return line_ >= 3;
        case kCsvUnit:
        case kCsvSystem: return true;
        case kCsvNetRole:
        case kCsvNetSystem:
        case kCsvNetAntHeight:
        case kCsvNetAntAzt:
        case kCsvNetAntElv: return line_ >= 2;
        default: return false;
        }
    }

    void Keyword(int k)
    {
        switch (k) {
        case kCsvStyle: arraySize_ = kStyleFields; break;
        case kCsvCoverage: arraySize_ = kCoverageFields; break;
        case kCsvNet: arraySize_ = kNetCountFields; break;
        case kCsvUnit: arraySize_ = kUnitFields; break;
        case kCsvSystem: arraySize_ = kSystemFields; break;
        case kCsvNetRole:
            arraySize_ = Units.Upper() + 1;
            columns_.clear();
            break;
        default: break;
        }
    }

    void Section()
    {
        switch (section_) {
        case kCsvVersion:
            if (line_ == 1) {
                if (const double v = LeadingNumber(Field(0)); v != kCsvSetVersion)
                    throw CsvReadError{file_ + QStringLiteral("\r\nНабір проекту версії «%1»: програма читає набори "
                                                              "версії %2.").arg(Field(0).trimmed()).arg(kCsvSetVersion)};
                versionAccepted_ = true;
            } else if (line_ == 2 && Field(0).trimmed() == QStringLiteral(";")) {
                separator_ = QLatin1Char(';');
            }
            break;
        case kCsvMap:
            if (line_ == 1)
                MapFileName = Field(0);
            break;
        case kCsvPicture:
            if (const QString p = Field(0).trimmed(); !p.isEmpty())
                result_.pictures << p;
            break;
        case kCsvLand:
            if (const QString p = Field(0).trimmed(); !p.isEmpty()) {
                result_.haveLandFile = true;
                result_.landFile = p;
            }
            break;
        case kCsvInclude: Include(Field(0).trimmed()); break;
        case kCsvStyle: Style(); break;
        case kCsvCoverage: Coverage(); break;
        case kCsvNet: Net(); break;
        case kCsvUnit: Unit(); break;
        case kCsvSystem: System(); break;
        case kCsvNetRole:
        case kCsvNetSystem:
        case kCsvNetAntHeight:
        case kCsvNetAntAzt:
        case kCsvNetAntElv: Matrix(); break;
        default: break;
        }
    }

    // The set's own data file that a stored name stands for: a name of letters
    // code page 1251 lacks is stored with "?" in their place, so it is found by
    // the set's own name. Empty when the name is none of them.
    QString OwnDataFile(const QString& name) const
    {
        const QString storedName = FileNameOfPath(name);
        for (const QString& own : CsvDataFileNames(mainPath_)) {
            const QString held = Cp1251ToString(StringToCp1251(own));
            if (held == own)
                continue;   // stored as it is: found by its name
            if (held == name || Cp1251ToString(StringToCp1251(FileNameOfPath(own))) == storedName)
                return own;
        }
        return {};
    }

    void Include(const QString& name)
    {
        if (name.isEmpty())
            return;
        QString path = name;
        if (const QString own = OwnDataFile(name); !own.isEmpty()) {
            path = own;
        } else if (!QFileInfo(path).isFile()) {
            // Sets moved from elsewhere: the file of that name beside the main file.
            path = FolderOfPath(mainPath_) + FileNameOfPath(name);
            if (!QFileInfo(path).isFile()) {
                struct stat st {};
                const bool there = ::stat(QFile::encodeName(path).constData(), &st) == 0;
                Damaged(there || QFileInfo(path).isSymLink()
                            ? QStringLiteral("«%1», який він називає, не є звичайним файлом. ").arg(path)
                                  + NotPlainFileReason(there ? unsigned(st.st_mode) : 0u)
                            : QStringLiteral("немає файлу «%1», який він називає.").arg(name));
            }
        }
        const QString c = Canonical(path);
        if (seen_.contains(c))
            return;   // every file is read once, so files naming each other end
        seen_.insert(c);
        files_ << path;
    }

    void Style()
    {
        if (line_ != 2 || found_ < kStyleFields)
            return;
        PropParams.PropagationMode = Int32(Field(0));
        for (int i = 0; i < 3; ++i) {
            const QString f = Field(i + 1);
            NetLineStyle[size_t(i)] = Byte(double(HexVal(f.trimmed())), f);
        }
    }

    void Coverage()
    {
        if (line_ != 2 || found_ < kCoverageFields)
            return;
        for (QString& f : fields_)
            CommaToPoint(f);
        CoverageSettingsRecord& c = CoverageSettings;
        c.AntennaAzimuth = Float(Field(0));
        c.AreaStyle = Int16(Field(1));
        c.AreaColor = Colour(Field(2));
        c.ContourStyle = Int16(Field(3));
        c.ContourColor = Colour(Field(4));
        c.MinDistance = Float(Field(5));
        c.MaxDistance = Float(Field(6));
        c.AzimuthMin = Float(Field(7));
        c.AzimuthMax = Float(Field(8));
        c.AzimuthStep = Float(Field(9));
        c.ThresholdMode = Int16(Field(10));
        c.VisualColor = Colour(Field(11));
        c.SensorHeight = Float(Field(12));
        c.TargetHeight = Float(Field(13));
    }

    void Net()
    {
        if (line_ == 2) {
            if (found_ < kNetCountFields)
                Damaged(QStringLiteral("у рядку кількостей %1 полів із 3.").arg(found_));
            const int16_t nn = Int16(Field(0));
            const int16_t nu = Int16(Field(1));
            const int16_t ns = Int16(Field(2));
            if (nn < 1 || nu < 1 || ns < 1)
                Damaged(QStringLiteral("кількості мереж, станцій і систем %1, %2, %3 (кожна має бути не менше 1).")
                            .arg(nn).arg(nu).arg(ns));
            // Counts that memory cannot hold (the tables and the link cache that
            // drawing the nets makes) are refused before anything is allocated.
            if (!InitNetData(nn, nu, ns))
                Fail(NotEnoughMemoryText(NetCountsMemoryWhat(nn, nu, ns)));
            // The column map named units of the tables just replaced.
            columns_.clear();
            arraySize_ = kNetRowFields;
            countsRead_ = true;
            netRows_.assign(size_t(nn) + 1, false);
            systemRows_.assign(size_t(ns) + 1, false);
            netsFile_ = file_;
            return;
        }
        if (line_ < 3 || number_ < 1)
            return;
        CheckRow(kNetRowFields);
        if (number_ > Nets.Upper())
            Outside(QStringLiteral("мережа"), number_, Nets.Upper());
        const int n = int(number_);
        netRows_[size_t(n)] = true;
        NetRecord& r = Nets(n);
        r.name = HeldName(Field(1), kNetNameLength);
        const double visible = LeadingNumber(Field(2));
        r.FreqMin = Float(PointField(3));
        r.FreqMax = Float(PointField(4));
        r.Refractivity = Float(PointField(5));
        r.Conductivity = Float(PointField(6));
        r.Permittivity = Float(PointField(7));
        r.Polarization = Int16(PointField(8));
        r.Climate = Int16(PointField(9));
        r.VariabilityMode = Int16(PointField(10));
        r.PctTime = Float(PointField(11));
        r.PctLocation = Float(PointField(12));
        r.PctSituation = Float(PointField(13));
        r.Topology = int16_t((visible > 0 ? 256 : 0) + (Int16(PointField(14)) & 0xFF));
        r.MaxRelays = Int16(PointField(15));
        NetExtraLoss(n) = Double(PointField(16));
    }

    void Unit()
    {
        if (number_ < 1)
            return;
        CheckRow(kUnitFields);
        if (number_ > Units.Upper())
            Outside(QStringLiteral("станція"), number_, Units.Upper());
        const int u = int(number_);
        UnitRecord& r = Units(u);
        r.name = HeldName(Field(1), kUnitNameLength);
        r.flags = Int16(Field(2));
        r.lat = Float(PointField(3));
        r.lon = Float(PointField(4));
        r.elevation = Float(PointField(5));
        SetUnitIcon(u, Int16(Field(6)));
        r.forecolor = Colour(Field(7));
        r.style = Byte(Field(8));
        r.backcolor = Colour(Field(9));
        UnitNote(u) = Field(10);
        r.locked = Byte(Field(11));
    }

    void System()
    {
        if (number_ < 1)
            return;
        CheckRow(kSystemFields);
        if (number_ > RadioSystems.Upper())
            Outside(QStringLiteral("система"), number_, RadioSystems.Upper());
        const int s = int(number_);
        systemRows_[size_t(s)] = true;
        SystemRecord& r = RadioSystems(s);
        r.name = HeldName(Field(1), kSystemNameLength);
        r.TxPower = Float(PointField(2));
        r.LineLoss = Float(PointField(3));
        SystemCableLoss(s) = Float(PointField(4));
        // The antenna file name is taken as written: a comma in it is part of the name.
        const QString antenna = Field(5).trimmed().toLower();
        if (antenna != QStringLiteral("omni.ant"))
            SystemAntenna(s) = antenna;
        r.AntennaGain = Float(PointField(6));
        r.AntennaHeight = Float(PointField(7));
        r.RxThreshold = Float(PointField(8));
    }

    void Matrix()
    {
        if (section_ == kCsvNetRole && line_ == 1) {
            if (!countsRead_)
                CheckRow(0);
            for (int i = 1; i < found_; ++i) {
                const int16_t u = Int16(Field(i));
                if (u <= 0)
                    continue;
                if (u > Units.Upper())
                    Outside(QStringLiteral("станція"), u, Units.Upper());
                columns_.push_back(u);
            }
            if (!columns_.empty())
                arraySize_ = int(columns_.size()) + 1;
            return;
        }
        if (number_ < 1)
            return;
        CheckRow(int(columns_.size()) + 1);
        if (number_ > Nets.Upper())
            Fail(QStringLiteral("Номер мережі %1 поза межами 1..%2").arg(number_).arg(Nets.Upper()));
        const int n = int(number_);
        for (size_t c = 0; c < columns_.size(); ++c) {
            const int u = columns_[c];
            if (u > Units.Upper())
                Fail(QStringLiteral("Пошкоджений файл: станція %1 поза межами 1..%2").arg(u).arg(Units.Upper()));
            QString cell = Field(int(c) + 1);
            switch (section_) {
            case kCsvNetRole:
                if (const int16_t v = Int16(cell); v > 0)
                    NetMember(n, u) = uint8_t(128 + ((v - 1) & 127));
                break;
            case kCsvNetSystem:
                // Kept as read; every reader checks the system number where it uses it.
                if (const int16_t v = Int16(cell); v > 0)
                    NetMemberSystem(n, u) = v;
                break;
            case kCsvNetAntHeight: {
                cell = cell.trimmed();
                CommaToPoint(cell);
                if (const float v = Float(cell); v > 0)
                    NetMemberHeight(n, u) = v;
                break;
            }
            case kCsvNetAntAzt:
                cell = cell.trimmed();
                CommaToPoint(cell);
                if (cell.isEmpty())
                    break;
                if (cell.startsWith(QLatin1Char('u'), Qt::CaseInsensitive))
                    NetMemberAzimuth(n, u) = Int16(std::nearbyint(LeadingNumber(cell.mid(1))) + kCsvPointingBase, cell);
                else
                    NetMemberAzimuth(n, u) = Int16(LeadingNumber(cell) * 10, cell);
                break;
            default:
                cell = cell.trimmed();
                CommaToPoint(cell);
                if (!cell.isEmpty() && !cell.startsWith(QLatin1Char('u'), Qt::CaseInsensitive))
                    NetMemberTilt(n, u) = Int16(LeadingNumber(cell) * 10, cell);
                break;
            }
        }
    }

    QString mainPath_;
    QStringList files_;
    QSet<QString> seen_;
    CsvReadResult result_;

    QString file_;
    QChar separator_ = QLatin1Char(',');
    bool versionAccepted_ = false;
    int section_ = 0;
    int line_ = 0;
    int lineInFile_ = 0;
    int arraySize_ = 1;
    QStringList fields_;
    int found_ = 0;
    bool unterminated_ = false;        // the line being read is the last, without its line break
    double number_ = 0;
    std::vector<int> columns_;
    bool countsRead_ = false;          // a "$Net" count line sized the model
    std::vector<bool> netRows_;        // 1..nets: the net's row was read
    std::vector<bool> systemRows_;     // 1..systems: the system's row was read
    QString netsFile_;                 // the file of the "$Net" section
};

} // namespace

QString KeywordText(int n)
{
    if (n < 1 || n > kCsvKeywordCount)
        return {};
    return QString::fromLatin1(kKeywords[n - 1]);
}

int16_t KeywordIndex(const QString& text)
{
    if (!text.startsWith(QLatin1Char('$')))
        return 0;
    const QString t = text.trimmed();
    for (int i = 0; i < kCsvKeywordCount; ++i)
        if (t.compare(QLatin1String(kKeywords[i]), Qt::CaseInsensitive) == 0)
            return int16_t(i + 1);
    return 0;
}

QString CsvQuote(const QString& text)
{
    QString t = TrimSpaces(text);
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString UnitNoteText(int unit, int mode)
{
    const QString note = TrimSpaces(UnitNote.Get(unit));
    const QString lineBreak = mode == 2 ? QStringLiteral("\r\n") : QStringLiteral("\\n");
    QString out;
    out.reserve(note.size());
    for (QChar c : note) {
        if (c.unicode() >= 32)
            out += c;
        else if (c == QLatin1Char('\r'))
            out += lineBreak;
    }
    return mode == 0 ? CsvQuote(out) : out;
}

QString CsvRealText(double value, int digits)
{
    if (value == 0)
        value = 0;   // no "-0"
    return RegionalGeneralNumber(value, digits);
}

std::array<QString, 4> CsvDataFileNames(const QString& mainPath)
{
    const QString base = mainPath.left(std::max<qsizetype>(0, mainPath.size() - 4));
    return {base + QStringLiteral("_Network.csv"), base + QStringLiteral("_Unit.csv"),
            base + QStringLiteral("_System.csv"), base + QStringLiteral("_NetData.csv")};
}

CsvReadResult ReadCsvSet(const QString& mainPath)
{
    // Held from settling to the last file read: a save elsewhere never lands
    // between the two. Held elsewhere, a set whole as it stands is read so;
    // one part old and part new is waited for (SettleCsvSetSave).
    // A hold that did not take the folder never stays in the line of those
    // waiting for it (the look's own wait keeps a place there).
    std::optional<FilesTogetherLock> hold;
    // Read as it stands (the folder not held): looked at again after the read,
    // and read again when a save moved files meanwhile. What settling did is
    // told whatever round did it.
    QString told;
    for (int round = 0;; ++round) {
        bool heldElsewhere = false;
        if (!hold) {
            hold.emplace(mainPath);
            heldElsewhere = hold->state() == FolderLock::Try::Held;
            if (heldElsewhere)
                hold.reset();
        }
        bool stuck = false;
        QString asItStands;
        const QString notice = SettleCsvSetSave(mainPath, &stuck, &asItStands);
        if (!notice.isEmpty() && !told.contains(notice))
            told += (told.isEmpty() ? QString() : QStringLiteral("\r\n")) + notice;
        if (stuck) {
            CsvReadResult out;
            out.end = CsvReadEnd::Failed;
            out.error = notice;
            return out;
        }
        // Its holder let go between the looks: held in the next round.
        if (heldElsewhere && asItStands.isEmpty() && round < kCsvSetRereads)
            continue;
        CsvReadResult out = SetReader(mainPath).Run();
        out.notice = told;
        if (asItStands.isEmpty() || CsvSetLookAgain(mainPath) == asItStands)
            return out;
        if (round >= kCsvSetRereads) {
            // Changed at every read: never a read of part old and part new.
            CsvReadResult changed;
            changed.end = CsvReadEnd::Failed;
            changed.notice = told;
            changed.error = mainPath + QStringLiteral("\r\nНабір змінювався під час кожного з %1 читань (його теку "
                                                      "тримає інший примірник програми, який його зберігає): прочитане "
                                                      "не використано. Відкрийте набір, коли те збереження закінчиться.")
                                           .arg(kCsvSetRereads + 1);
            return changed;
        }
    }
}

// The path profile reader of the path viewer.
#include "viewer/pathfile.h"

#include "engine/propparams.h"   // the longest profile the main program exports
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "runtime/uitext/uitext.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include <sys/stat.h>

static_assert(kViewerPoints == kEngineMaxIntervals + 1,
              "the viewer holds every row of the main program's longest export");

namespace {

// One text line of the file without its line end, or nothing at the end of the
// file or at a line past its bound (PlainLineFile tells which).
std::optional<QString> NextLine(PlainLineFile& file)
{
    QByteArray bytes;
    if (file.Next(bytes) != PlainLineFile::Got::Line)
        return std::nullopt;
    while (bytes.endsWith('\r'))
        bytes.chop(1);
    return Cp1251ToString(bytes);
}

void ShowFileError()
{
    MsgBoxU(PathFileErrorText(), MsgStyle::Exclamation);
}

bool IsStartLine(const QString& line)
{
    return line.left(5).trimmed().toLower() == QLatin1String("start");
}

// A value read well but outside what a path can hold: the file is refused.
struct Refusal {
    int line = 0;
    QString text;
};

bool Within(float v, double low, double high)
{
    return double(v) >= low && double(v) <= high;
}

}  // namespace

void ViewerPath::ClearPoints()
{
    PointDistance.fill(0);
    PointElevation.fill(0);
    PointLandClass.fill(0);
    PointClutterHeight.fill(0);
}

QString PathFileErrorText()
{
    return QStringLiteral("Помилка у файлі!");
}

QString PathValueRefusedText(int line, const QString& value)
{
    return PathFileErrorText() + QStringLiteral("\r\nРядок ") + QString::number(line) + QStringLiteral(": значення \"")
           + value.left(40) + QStringLiteral("\" не може бути у радіошляху.");
}

bool ParseViewerNumber(const QString& text, float& out)
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    QString number = text.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = locale.toDouble(number, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(v);
    return true;
}

namespace {

// The lines of one file after one another, counted, and the first value read that
// no path can hold.
struct PathLines {
    PlainLineFile& file;
    std::optional<Refusal> refusal;

    // A line past its bound ends the reading: it is told with its number.
    std::optional<QString> Next() { return NextLine(file); }
    int Number() const { return int(std::min<qint64>(file.LineNumber(), std::numeric_limits<int>::max())); }
    // The file ended where a line was wanted: the message, unless the end came at
    // a line past its bound (the whole file is refused for it at the end).
    void TellEnd() const
    {
        if (file.LineFault().ok())
            ShowFileError();
    }
    // True when v lies within low..high; else the first such value (text, on the
    // current line) becomes the refusal.
    bool Accept(float v, double low, double high, const QString& text)
    {
        if (!refusal && !Within(v, low, high))
            refusal = Refusal{Number(), text.trimmed()};
        return !refusal;
    }
};

// Reads up to and including the start line; false when the file ends first.
bool SkipToStartLine(PathLines& lines)
{
    for (;;) {
        const std::optional<QString> line = lines.Next();
        if (!line)
            return false;
        if (IsStartLine(*line))
            return true;
    }
}

// The two end blocks: a name line, then an antenna height line (a height that is no
// number shows the message and keeps the previous one). False when the reading
// stops: the file ends (the message is shown) or a height is refused.
bool ReadEnds(PathLines& lines, ViewerPath& next)
{
    for (int end = 0; end < 2; ++end) {
        const std::optional<QString> name = lines.Next();
        if (!name) {
            lines.TellEnd();
            return false;
        }
        next.EndName[end] = *name;
        const std::optional<QString> height = lines.Next();
        if (!height) {
            lines.TellEnd();
            return false;
        }
        float v = 0;
        if (ParseViewerNumber(*height, v)) {
            if (!lines.Accept(v, kPathHeightLowM, kPathAntennaHighM, *height))
                return false;
            next.EndAntennaHeight[end] = v;
        } else {
            ShowFileError();
        }
    }
    return true;
}

// A frequency or k-factor line: 0 or less, or no number, keeps the value; a positive
// one must lie within low..high. False when the reading stops: the file ends (the
// message is shown) or the value is refused.
template <typename T>
bool ReadPositiveSetting(PathLines& lines, double low, double high, T& value)
{
    const std::optional<QString> line = lines.Next();
    if (!line) {
        lines.TellEnd();
        return false;
    }
    float v = 0;
    if (ParseViewerNumber(*line, v) && v > 0) {
        if (!lines.Accept(v, low, high, *line))
            return false;
        value = v;
    }
    return true;
}

// The first four TAB-separated fields of a row; the rest are dropped and missing
// ones stay empty.
std::array<QString, 4> SplitRowFields(const QString& line)
{
    std::array<QString, 4> field;
    size_t f = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            ++f;
        else if (f < field.size())
            field[f].append(c);
    }
    return field;
}

// Point i from its fields: each field stands alone, one that is no number keeps its
// 0 (with the message when report). Notes a clutter height above 0 in vegetation.
// False when a value is refused.
bool ReadPoint(PathLines& lines, const std::array<QString, 4>& field, int i, bool report, ViewerPath& next,
               bool& vegetation)
{
    auto fail = [&] {
        if (report)
            ShowFileError();
    };
    float v = 0;
    if (ParseViewerNumber(field[0], v)) {
        if (!lines.Accept(v, 0, kPathDistanceHighKm, field[0]))
            return false;
        next.PointDistance[size_t(i)] = v;
    } else {
        fail();
    }
    if (field[1] != QLatin1String("NODATA")) {
        if (ParseViewerNumber(field[1], v)) {
            if (!lines.Accept(v, kPathHeightLowM, kPathElevationHighM, field[1]))
                return false;
            next.PointElevation[size_t(i)] = v;
        } else {
            fail();
        }
    }
    if (ParseViewerNumber(field[2], v) && RoundEven(v) >= 0 && RoundEven(v) <= 255)
        next.PointLandClass[size_t(i)] = uint8_t(RoundEven(v));
    else
        fail();
    if (ParseViewerNumber(field[3], v)) {
        if (!lines.Accept(v, -kPathClutterHighM, kPathClutterHighM, field[3]))
            return false;
        next.PointClutterHeight[size_t(i)] = v;
        if (v > 0)
            vegetation = true;
    } else {
        fail();
    }
    return true;
}

// The profile rows, at most kViewerPoints of them: a file that ends before two rows
// shows the message once; the first two rows report their fields' failures.
void ReadPoints(PathLines& lines, ViewerPath& next, PathReadResult& result)
{
    for (int i = 1; i <= kViewerPoints; ++i) {
        const std::optional<QString> line = lines.Next();
        if (!line) {
            if (i <= 2)
                lines.TellEnd();
            return;
        }
        result.rows = i;
        if (!ReadPoint(lines, SplitRowFields(*line), i, i <= 2, next, result.hasVegetation))
            return;
    }
}

// The end of a reading: a refused file shows its value and keeps only the cleared
// points; otherwise what was read replaces data.
PathReadResult FinishReading(const QString& path, const PathLines& lines, const ViewerPath& next,
                             PathReadResult result, ViewerPath& data)
{
    if (!lines.file.LineFault().ok()) {
        // A line past its bound: the file is no profile, told with the line's number.
        MsgBoxU(PlainReadRefusedText(path, lines.file.LineFault()), MsgStyle::Exclamation);
        data.ClearPoints();
        result.refused = true;
        result.rows = 0;
        result.hasVegetation = false;
        return result;
    }
    if (lines.refusal) {
        MsgBoxU(PathValueRefusedText(lines.refusal->line, lines.refusal->text), MsgStyle::Exclamation);
        data.ClearPoints();
        result.refused = true;
        result.rows = 0;
        result.hasVegetation = false;
        return result;
    }
    data = next;
    return result;
}

}  // namespace

PathReadResult ReadPathFile(const QString& path, ViewerPath& data)
{
    PathReadResult result;
    data.ClearPoints();
    // Without waiting, a plain file only: a named pipe, a socket or a device
    // under the name is said by name, never waited on.
    // A profile of any length, a line at a time; a line past its bound is told
    // with its number and the file refused.
    PlainLineFile file;
    PlainFileRead read;
    if (!file.Open(path, readbound::kPathProfileLine, &read)) {
        if (read.fault == PlainReadFault::NotPlain && !S_ISDIR(read.mode))   // (a folder is told as an unreadable file, as before)
            MsgBoxU(NotPlainFileText(path, read.mode), MsgStyle::Exclamation);
        else if (read.fault == PlainReadFault::TooLarge || read.fault == PlainReadFault::NoMemory)
            MsgBoxU(PlainReadRefusedText(path, read), MsgStyle::Exclamation);
        else
            ShowFileError();
        return result;
    }
    PathLines lines{file};
    if (!SkipToStartLine(lines)) {
        if (file.LineFault().ok())
            ShowFileError();
        else
            MsgBoxU(PlainReadRefusedText(path, file.LineFault()), MsgStyle::Exclamation);
        return result;
    }
    result.reachedStart = true;

    // The file is read into a copy: a value no path can have refuses the whole file,
    // and the ends, frequency and k-factor of the previous file stay. A file that
    // ends inside the end blocks, the frequency or the k-factor shows the message
    // once and is drawn with what it gave.
    ViewerPath next = data;
    if (ReadEnds(lines, next) && ReadPositiveSetting(lines, kPathFrequencyLowGHz, kPathFrequencyHighGHz, next.FrequencyGHz)
        && ReadPositiveSetting(lines, kPathKFactorLow, kPathKFactorHigh, next.KFactor))
        ReadPoints(lines, next, result);
    return FinishReading(path, lines, next, result, data);
}

void SwapPathEnds(ViewerPath& data)
{
    std::swap(data.EndName[0], data.EndName[1]);
    std::swap(data.EndAntennaHeight[0], data.EndAntennaHeight[1]);
    int n = 1;
    for (int i = 2; i <= kViewerPoints; ++i) {
        if (data.PointDistance[size_t(i)] > 0)
            ++n;
        else
            break;
    }
    const float total = data.PointDistance[size_t(n)];
    for (int j = 1; j <= n / 2; ++j) {
        const size_t a = size_t(j);
        const size_t m = size_t(n - j + 1);
        const float da = data.PointDistance[a];
        data.PointDistance[a] = total - data.PointDistance[m];
        data.PointDistance[m] = total - da;
        std::swap(data.PointElevation[a], data.PointElevation[m]);
        std::swap(data.PointLandClass[a], data.PointLandClass[m]);
        std::swap(data.PointClutterHeight[a], data.PointClutterHeight[m]);
    }
    if (n % 2 == 1)
        data.PointDistance[size_t(n / 2 + 1)] = total - data.PointDistance[size_t(n / 2 + 1)];
}

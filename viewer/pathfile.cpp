// The path profile reader of the path viewer.
#include "viewer/pathfile.h"

#include "platform/codepage.h"
#include "platform/numeric.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The longest line kept; the rest of a longer line is skipped unread.
constexpr qint64 kMaxLineBytes = qint64(1) << 20;

// One text line of the file without its line end, or nothing at the end of the file.
// lineNumber counts the lines read (the first line is 1).
std::optional<QString> NextLine(QFile& file, int& lineNumber)
{
    if (file.atEnd())
        return std::nullopt;
    ++lineNumber;
    // One buffer for every line: a fresh block of the longest line's size for each
    // line would cost more than the reading itself.
    thread_local QByteArray buffer;
    if (buffer.size() != kMaxLineBytes + 1)
        buffer.resize(kMaxLineBytes + 1);
    const qint64 n = file.readLine(buffer.data(), buffer.size());
    if (n <= 0 && file.atEnd())
        return std::nullopt;
    QByteArray bytes(buffer.constData(), std::max<qint64>(0, n));
    if (!bytes.endsWith('\n')) {
        // Skip what is left of an overlong line.
        while (!file.atEnd()) {
            const qint64 r = file.readLine(buffer.data(), buffer.size());
            if (r <= 0 || buffer.at(r - 1) == '\n')
                break;
        }
    }
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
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

PathReadResult ReadPathFile(const QString& path, ViewerPath& data)
{
    PathReadResult result;
    data.ClearPoints();
    int lineNumber = 0;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        ShowFileError();
        return result;
    }
    // Lines before the start line are skipped.
    for (;;) {
        const std::optional<QString> line = NextLine(file, lineNumber);
        if (!line) {
            ShowFileError();
            return result;
        }
        if (IsStartLine(*line))
            break;
    }
    result.reachedStart = true;

    // The file is read into a copy: a value no path can have refuses the whole file,
    // and the ends, frequency and k-factor of the previous file stay.
    ViewerPath next = data;
    std::optional<Refusal> refusal;
    const auto check = [&](float v, double low, double high, const QString& text) {
        if (!refusal && !Within(v, low, high))
            refusal = Refusal{lineNumber, text.trimmed()};
        return !refusal;
    };
    const auto finish = [&](PathReadResult r) {
        if (refusal) {
            MsgBoxU(PathValueRefusedText(refusal->line, refusal->text), MsgStyle::Exclamation);
            data.ClearPoints();
            r.refused = true;
            r.rows = 0;
            r.hasVegetation = false;
            return r;
        }
        data = next;
        return r;
    };

    // The end blocks, the frequency and the k-factor: a file that ends inside them
    // shows the message once and is drawn with what it gave.
    for (int end = 0; end < 2; ++end) {
        const std::optional<QString> name = NextLine(file, lineNumber);
        if (!name) {
            ShowFileError();
            return finish(result);
        }
        next.EndName[end] = *name;
        const std::optional<QString> height = NextLine(file, lineNumber);
        if (!height) {
            ShowFileError();
            return finish(result);
        }
        float v = 0;
        if (ParseViewerNumber(*height, v)) {
            if (!check(v, kPathHeightLowM, kPathAntennaHighM, *height))
                return finish(result);
            next.EndAntennaHeight[end] = v;
        } else {
            ShowFileError();
        }
    }
    for (int k = 0; k < 2; ++k) {
        const std::optional<QString> line = NextLine(file, lineNumber);
        if (!line) {
            ShowFileError();
            return finish(result);
        }
        float v = 0;
        if (ParseViewerNumber(*line, v) && v > 0) {
            // 0 or less keeps the current value; a positive one must be usable.
            if (k == 0) {
                if (!check(v, kPathFrequencyLowGHz, kPathFrequencyHighGHz, *line))
                    return finish(result);
                next.FrequencyGHz = v;
            } else {
                if (!check(v, kPathKFactorLow, kPathKFactorHigh, *line))
                    return finish(result);
                next.KFactor = v;
            }
        }
    }

    for (int i = 1; i <= kViewerPoints; ++i) {
        const std::optional<QString> line = NextLine(file, lineNumber);
        if (!line) {
            if (i <= 2)
                ShowFileError();
            break;
        }
        result.rows = i;
        // Only the first four fields are kept.
        QString field[4];
        int f = 0;
        for (const QChar c : *line) {
            if (c == QLatin1Char('\t'))
                ++f;
            else if (f < 4)
                field[f].append(c);
        }
        const bool report = i <= 2;
        auto fail = [&] {
            if (report)
                ShowFileError();
        };
        float v = 0;
        if (ParseViewerNumber(field[0], v)) {
            if (!check(v, 0, kPathDistanceHighKm, field[0]))
                break;
            next.PointDistance[size_t(i)] = v;
        } else {
            fail();
        }
        if (field[1] != QLatin1String("NODATA")) {
            if (ParseViewerNumber(field[1], v)) {
                if (!check(v, kPathHeightLowM, kPathElevationHighM, field[1]))
                    break;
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
            if (!check(v, -kPathClutterHighM, kPathClutterHighM, field[3]))
                break;
            next.PointClutterHeight[size_t(i)] = v;
            if (v > 0)
                result.hasVegetation = true;
        } else {
            fail();
        }
    }
    return finish(result);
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

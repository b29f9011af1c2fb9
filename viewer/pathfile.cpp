// The path profile reader of the path viewer.
#include "viewer/pathfile.h"

#include "platform/codepage.h"
#include "platform/numeric.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <QFile>
#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The longest line kept; the rest of a longer line is skipped unread.
constexpr qint64 kMaxLineBytes = qint64(1) << 20;

// One text line of the file without its line end, or nothing at the end of the file.
std::optional<QString> NextLine(QFile& file)
{
    if (file.atEnd())
        return std::nullopt;
    QByteArray bytes = file.readLine(kMaxLineBytes);
    if (bytes.isEmpty() && file.atEnd())
        return std::nullopt;
    if (!bytes.endsWith('\n')) {
        // Skip what is left of an overlong line.
        while (!file.atEnd()) {
            const QByteArray rest = file.readLine(kMaxLineBytes);
            if (rest.isEmpty() || rest.endsWith('\n'))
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
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        ShowFileError();
        return result;
    }
    // Lines before the start line are skipped.
    for (;;) {
        const std::optional<QString> line = NextLine(file);
        if (!line) {
            ShowFileError();
            return result;
        }
        if (IsStartLine(*line))
            break;
    }
    result.reachedStart = true;

    // The end blocks, the frequency and the k-factor: a file that ends inside them
    // shows the message once and is drawn with what it gave.
    for (int end = 0; end < 2; ++end) {
        const std::optional<QString> name = NextLine(file);
        if (!name) {
            ShowFileError();
            return result;
        }
        data.EndName[end] = *name;
        const std::optional<QString> height = NextLine(file);
        if (!height) {
            ShowFileError();
            return result;
        }
        float v = 0;
        if (ParseViewerNumber(*height, v))
            data.EndAntennaHeight[end] = v;
        else
            ShowFileError();
    }
    for (int k = 0; k < 2; ++k) {
        const std::optional<QString> line = NextLine(file);
        if (!line) {
            ShowFileError();
            return result;
        }
        float v = 0;
        if (ParseViewerNumber(*line, v) && v > 0) {
            if (k == 0)
                data.FrequencyGHz = v;
            else
                data.KFactor = v;
        }
    }

    for (int i = 1; i <= kViewerPoints; ++i) {
        const std::optional<QString> line = NextLine(file);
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
        if (ParseViewerNumber(field[0], v))
            data.PointDistance[size_t(i)] = v;
        else
            fail();
        if (field[1] != QLatin1String("NODATA")) {
            if (ParseViewerNumber(field[1], v))
                data.PointElevation[size_t(i)] = v;
            else
                fail();
        }
        if (ParseViewerNumber(field[2], v) && RoundEven(v) >= 0 && RoundEven(v) <= 255)
            data.PointLandClass[size_t(i)] = uint8_t(RoundEven(v));
        else
            fail();
        if (ParseViewerNumber(field[3], v)) {
            data.PointClutterHeight[size_t(i)] = v;
            if (v > 0)
                result.hasVegetation = true;
        } else {
            fail();
        }
    }
    return result;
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

#include "picture/companion.h"

#include "platform/codepage.h"
#include "platform/leadingnumber.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"

#include <QFile>
#include <cmath>
#include <limits>
#include <optional>

QString CompanionPath(const QString& picturePath, const QString& extension)
{
    QString ext = picturePath.right(4).toLower();
    if (ext.startsWith(u'.'))
        ext = ext.right(3);
    return picturePath.left(picturePath.size() - ext.size()) + extension;
}

namespace {

// Lines of a text file (code page 1251), without their CR / LF ends. The file
// is opened once, without waiting, as a plain file only; when it cannot be,
// *openError (when given) tells why (OpenPlainFileBounded: EFBIG past its bound).
std::optional<QStringList> readLines(const QString& file, int* openError = nullptr)
{
    // Companions are a few hundred bytes; a file past a companion's bound is
    // not one, refused by its size (*openError EFBIG) before it is read.
    QFile in;
    if (!OpenPlainFileBounded(file, in, readbound::kCompanion, openError))
        return std::nullopt;
    QByteArray bytes = in.read(readbound::kCompanion);
    QStringList lines;
    for (const QByteArray& raw : bytes.split('\n')) {
        QByteArray line = raw;
        line.replace('\r', QByteArray());
        lines << Cp1251ToString(line);
    }
    if (!bytes.isEmpty() && bytes.endsWith('\n'))
        lines.removeLast();
    if (bytes.isEmpty())
        lines.clear();
    return lines;
}

// Items of a line read as a list: split at commas outside double quotes; an
// item in double quotes loses them, other items are trimmed.
QStringList splitItems(const QString& line)
{
    QStringList items;
    QString cur;
    bool quoted = false, wasQuoted = false;
    for (QChar ch : line) {
        if (ch == u'"') {
            quoted = !quoted;
            wasQuoted = true;
            continue;
        }
        if (ch == u',' && !quoted) {
            items << (wasQuoted ? cur : cur.trimmed());
            cur.clear();
            wasQuoted = false;
            continue;
        }
        cur += ch;
    }
    items << (wasQuoted ? cur : cur.trimmed());
    return items;
}

// A number item; nothing when it is not a number.
std::optional<double> numberItem(const QString& item)
{
    QString t = item.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (ok && std::isfinite(v))
        return v;
    return std::nullopt;
}

// Whole-number conversions take the nearest whole number, halves to even.
template <typename T>
std::optional<T> wholeItem(const QString& item)
{
    auto v = numberItem(item);
    if (!v)
        return std::nullopt;
    double r = std::nearbyint(*v);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(r);
}

template <typename T>
void readInto(const QStringList& lines, int lineNo, T& target)
{
    if (lineNo > lines.size())
        return;
    QString item = splitItems(lines[lineNo - 1]).value(0);
    if constexpr (std::is_floating_point_v<T>) {
        if (auto v = numberItem(item))
            target = T(*v);
    } else {
        if (auto v = wholeItem<T>(item))
            target = *v;
    }
}

bool readPair(const QStringList& lines, int lineNo, float& lon, float& lat)
{
    if (lineNo > lines.size())
        return false;
    QStringList items = splitItems(lines[lineNo - 1]);
    auto a = numberItem(items.value(0));
    auto b = items.size() > 1 ? numberItem(items.value(1)) : std::nullopt;
    if (a)
        lon = float(*a);
    if (b)
        lat = float(*b);
    return a && b;
}

}  // namespace

bool ReadDatCompanion(const QString& file, PictureCompanion& c, int* openError)
{
    auto lines = readLines(file, openError);
    if (!lines)
        return false;
    const QStringList& L = *lines;
    if (L.size() >= 1) {
        if (auto v = wholeItem<int16_t>(splitItems(L[0]).value(0))) {
            c.Pictype = *v;
            c.typeRead = true;
        }
    }
    for (int k = 0; k < 4; ++k)
        readPair(L, 2 + k, c.lon[k], c.lat[k]);
    if (L.size() >= 6) {
        c.Source = L[5];
        c.sourceRead = true;
    }
    // Each value on its own line from line 7, in the order the file keeps them.
    const auto readFrom7 = [&](auto&... values) {
        int lineNo = 7;
        (readInto(L, lineNo++, values), ...);
    };
    if (c.Pictype == 1) {
        readFrom7(c.Mapmode, c.maxx, c.minx, c.light, c.con, c.bri, c.c1, c.adjust, c.city, c.hmin, c.hmax, c.hmoy);
        if (L.size() >= 19)
            c.ObjDrive = splitItems(L[18]).value(0);
    } else if (c.Pictype == 3) {
        readFrom7(c.amplx, c.phi, c.theta, c.disto, c.aper, c.size, c.ofx, c.ofy, c.w3, c.h3, c.q3, c.hmoy);
    }
    return true;
}

bool ReadAdrCompanion(const QString& file, PictureCompanion& c, QStringList& errors, int* openError)
{
    auto lines = readLines(file, openError);
    if (!lines)
        return false;
    const QStringList& L = *lines;
    const QString pastEnd = QStringLiteral("Спроба читання за кінцем файлу");
    const QString notNumber = QStringLiteral("Невідповідність типу даних");
    if (L.size() >= 1) {
        c.Source = L[0];
        c.sourceRead = true;
    } else {
        errors << pastEnd;
    }
    // Corner 1 (north-west) and corner 3 (south-east), longitudes positive to the west.
    float west = 0, north = 0, east = 0, south = 0;
    for (int k = 0; k < 2; ++k) {
        float& lon = k == 0 ? west : east;
        float& lat = k == 0 ? north : south;
        if (L.size() < 2 + k) {
            errors << pastEnd;
            continue;
        }
        if (!readPair(L, 2 + k, lon, lat))
            errors << notNumber;
    }
    c.lon[0] = -west;
    c.lat[0] = north;
    c.lon[2] = -east;
    c.lat[2] = south;
    c.lon[1] = c.lon[2];
    c.lat[1] = c.lat[0];
    c.lon[3] = c.lon[0];
    c.lat[3] = c.lat[2];
    c.Pictype = 2;
    c.typeRead = true;
    return true;
}

int CornersNeeded(int16_t kind)
{
    return kind == 1 || kind == 2 ? 4 : 0;
}

int16_t ReadPictureCorners(const QString& pictureFile, float lats[5], float lons[5], int* corners)
{
    if (corners)
        *corners = 0;
    QString companion = pictureFile.left(std::max<qsizetype>(0, pictureFile.size() - 4));
    if (!companion.endsWith(u'.'))
        companion += u'.';
    companion += QStringLiteral("dat");
    auto lines = readLines(companion);
    if (!lines)
        return 0;
    const QStringList& L = *lines;
    // A corner the companion does not give is 0, and not counted as given.
    for (int i = 0; i < 5; ++i)
        lats[i] = lons[i] = 0;
    int16_t kind = 0;
    if (!L.isEmpty()) {
        double r = std::nearbyint(LeadingNumber(L[0]));
        if (r >= -32768 && r <= 32767)
            kind = int16_t(r);
    }
    for (int i = 1; i <= 4 && i < L.size(); ++i) {
        QStringList items = splitItems(L[i]);
        if (items.size() < 2)
            continue;
        lats[i] = float(LeadingNumber(items[1]));
        lons[i] = float(LeadingNumber(items[0]));
        if (corners)
            ++*corners;
    }
    return kind;
}

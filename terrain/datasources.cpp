/*
 * Carries the data parameters window's values between its boxes, the program's global variables
 * and the ini settings, and moves the clutter table between the class tables, box texts and a
 * file. ReadDataDialogValues fills one structure for the window, and ApplyDataDialog later writes
 * such a structure back together with the clutter rows. The row functions work on the shared
 * LandCoverClassTables, while loading or saving a table also moves LandHeightFile, whose setting
 * is stored by ApplyDataDialog. Typed numbers pass through BoxNumber.
 */
#include "terrain/datasources.h"
#include "platform/numbertext.h"
#include "runtime/feedback.h"

#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"   // PlainReadRefusedReason
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"

#include <QBuffer>
#include <QFileInfo>

#include <cmath>

namespace {

// Compared with each colour component of 0..255: 160, 160, 160 still takes white text, while a
// single component of 161 rules it out.
constexpr int kWhiteTextLimit = 160;
constexpr int kSaveFailedStyle = 48;

bool EndsWithImg(const QString& path)
{
    // The last three characters decide, without the dot; an empty path is therefore no img and
    // falls to the lcv side of ReadDataDialogValues.
    return path.right(3).compare(QLatin1String("img"), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool BoxNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    bool ok = false;
    // The text is tried as it stands first: "1.5" passes here, "1,5" on the second try with its
    // comma replaced.
    double v = t.toDouble(&ok);
    if (!ok) {
        CommaToPoint(t);
        v = t.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

DataDialogValues ReadDataDialogValues()
{
    DataDialogValues v;
    v.srtmUse = ElevationFromFiles;
    for (size_t i = 0; i < v.rows.size(); ++i) {
        ElevationSourceRow& row = ElevationSources[i];
        row.folder = GetIniSetting(QStringLiteral("DRV%1").arg(i), QStringLiteral("C"));
        double type = 0;
        if (!BoxNumber(GetIniSetting(QStringLiteral("DATASOURCE%1").arg(i), QStringLiteral("0")), type))
            type = 0;
        // Clamped while still a double, so a huge number cannot overflow int16_t: "9" gives 5,
        // "-3" gives 0.
        row.type = int16_t(VMax(0.0, VMin(5.0, std::nearbyint(type))));
        v.rows[i] = row;
    }
    v.noData = MapNoData;
    v.points = MaxPflPts + 1;
    v.landCoverMode = LandCoverMode;
    v.iconShown = LandCoverIconShown;
    const QString folder = FolderOfPath(LandCoverFile);
    // The ending of the file in use tells which of the two choices is active; the other one comes
    // from its setting, or by default from a name in the same folder.
    if (EndsWithImg(LandCoverFile)) {
        v.imgPath = LandCoverFile;
        v.lcvPattern = GetIniSetting(QStringLiteral("LandcoverLCV"), folder + QStringLiteral("*.lcv"));
        v.imgChosen = true;
    } else {
        v.lcvPattern = LandCoverFile;
        v.imgPath = GetIniSetting(QStringLiteral("LandcoverIMG"), folder + QStringLiteral("UMD1km_L.img"));
        v.imgChosen = false;
    }
    v.landCoverText = v.imgChosen ? v.imgPath : v.lcvPattern;
    return v;
}

void ApplyDataDialog(const DataDialogValues& v, bool elevationsFromFiles, bool strict,
                     const std::vector<ClutterRowText>& clutterRows)
{
    ElevationFromFiles = int16_t(!elevationsFromFiles ? 0 : (strict ? 2 : 1));
    SaveIniSetting(QStringLiteral("SRTMuse"), QString::number(ElevationFromFiles));
    LandCoverIconShown = v.iconShown;
    SaveIniSetting(QStringLiteral("LandCoverIcon"), SettingText(LandCoverIconShown));
    // With the map in memory as the source, the no-data height and the source rows stay as they
    // were, both in the variables and in the settings.
    if (elevationsFromFiles) {
        MapNoData = v.noData;
        SaveIniSetting(QStringLiteral("mapNoData"), QString::number(MapNoData));
        for (size_t i = 0; i < v.rows.size(); ++i) {
            ElevationSourceRow& row = ElevationSources[i];
            // The folder keeps its case: file systems here tell cases apart.
            row.folder = v.rows[i].folder.trimmed();
            SaveIniSetting(QStringLiteral("DRV%1").arg(i), row.folder);
            row.type = int16_t(VMax(0, VMin(5, int(v.rows[i].type))));
            SaveIniSetting(QStringLiteral("DATASOURCE%1").arg(i), QString::number(row.type));
        }
    }
    MaxPflPts = v.points - 1;
    SaveIniSetting(QStringLiteral("MaxPflPts"), QString::number(MaxPflPts));
    SaveIniSetting(QStringLiteral("LandcoverLCV"), v.lcvPattern);
    SaveIniSetting(QStringLiteral("LandcoverIMG"), v.imgPath);
    // imgChosen is not consulted here: landCoverText alone names the file, and the next
    // ReadDataDialogValues derives the choice from its ending.
    LandCoverFile = v.landCoverText;
    LandCoverMode = v.landCoverMode;
    SaveIniSetting(QStringLiteral("LandCoverFile"), LandCoverFile);
    SaveIniSetting(QStringLiteral("LandHeightFile"), LandHeightFile);
    ApplyClutterRows(clutterRows);
    InitLandCoverClasses();
}

std::vector<ClutterRowView> ClutterRows()
{
    // An empty name for class 0 is the sign that the class tables have not been built yet.
    if (LandCoverClassTables.name[0].isEmpty())
        InitLandCoverClasses();
    std::vector<ClutterRowView> rows;
    for (int i = 0; i < 16; ++i) {
        const QString& name = LandCoverClassTables.name[size_t(i)];
        if (name.isEmpty())
            continue;
        ClutterRowView r;
        // Unnamed classes are skipped, so a row's place in the answer can differ from its class;
        // cls keeps the class number.
        r.cls = i;
        r.caption = QStringLiteral(" %1   ").arg(i, 2, 10, QLatin1Char('0')) + name;
        r.colour = LandCoverColor(uint8_t(i));
        const int red = int(r.colour & 255), green = int((r.colour >> 8) & 255), blue = int((r.colour >> 16) & 255);
        r.whiteText = red <= kWhiteTextLimit && green <= kWhiteTextLimit && blue <= kWhiteTextLimit;
        // Rounded to tenths of a metre: 12.34 becomes 123.4, then 123, and is shown as 12.3.
        const double height = std::nearbyint(GetClutterHeight(int16_t(i)) * 10.0) / 10.0;
        r.height = RegionalGeneralNumber(height, 15);   // a box: the user's separator
        // The table holds a fraction and the box a percentage, so 0.35 is shown as 35;
        // ApplyClutterRows divides by 100 again.
        r.density = QString::number(std::nearbyint(LandCoverClassTables.clutterDensity[size_t(i)] * 100.0), 'f', 0);
        r.enabled = i != 0;
        rows.push_back(r);
    }
    return rows;
}

QString ClutterModelText()
{
    const ClutterModelType& m = ClutterModel;
    if (m.M < 1)
        return QString();
    const QString crlf = QStringLiteral("\r\n");
    // Shown in the window: the user's separator (the table file keeps its point).
    const QString pattern = QStringLiteral("0.000");
    return QStringLiteral("M=") + QString::number(m.M) + crlf + QStringLiteral("K=") + LocalePattern(m.K, pattern) +
           crlf + QStringLiteral("X=") + LocalePattern(m.X, pattern) + crlf + QStringLiteral("Y=") +
           LocalePattern(m.Y, pattern);
}

std::vector<ClutterRowView> DefaultClutterRows()
{
    // Copies taken before GetClutterHeight(-1) overwrites the tables with the built-in values.
    // ClutterRows can only read the tables in use, so they are swapped for the call and put back;
    // otherwise asking for the defaults would change the values before OK.
    const auto heights = LandCoverClassTables.clutterHeight;
    const auto densities = LandCoverClassTables.clutterDensity;
    GetClutterHeight(-1);
    std::vector<ClutterRowView> rows = ClutterRows();
    LandCoverClassTables.clutterHeight = heights;
    LandCoverClassTables.clutterDensity = densities;
    return rows;
}

// Why path cannot be a clutter table, in words; empty when it reads as one.
static QString ClutterTableRefusal(const QString& path)
{
    QBuffer file;   // within a clutter table's bound, as the tables are read
    PlainFileRead read;
    if (!ReadPlainFileIntoBuffer(path, readbound::kClutterTable, file, &read))
        return PlainReadRefusedReason(read);
    const QByteArray& bytes = file.data();
    // A file of nothing but blanks and line ends counts as empty too.
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("Файл порожній: у ньому немає жодного рядка \"висота,щільність\".");
    // A text table holds no zero byte; a picture, an archive or a map file does.
    if (bytes.contains('\0'))
        return QStringLiteral("Це не файл висоти землі: це двійковий файл, а не текст рядків \"висота,щільність\".");
    return {};
}

bool LoadClutterTable(const QString& path, QString* why)
{
    if (path.isEmpty())
        return false;
    const QString refused = ClutterTableRefusal(path);
    if (!refused.isEmpty()) {
        if (why)
            *why = path + QStringLiteral("\r\n") + refused + QStringLiteral(" Таблицю висот не змінено.");
        return false;
    }
    // Set only after the check has passed, and before the reload, which takes its file name from
    // this variable.
    LandHeightFile = path;
    GetClutterHeight(-2);
    return true;
}

bool SaveClutterTable(const QString& path, const std::vector<ClutterRowText>& rows)
{
    if (path.isEmpty())
        return false;
    std::vector<ClutterTableLine> lines;
    for (const ClutterRowText& r : rows) {
        ClutterTableLine l;
        // The file gets what the boxes say, not what LandCoverClassTables holds. The numbers are
        // handed on without the limits of ApplyClutterRows, and density stays a percentage.
        if (!BoxNumber(r.height, l.height))
            l.height = 0;
        if (!BoxNumber(r.density, l.densityPercent))
            l.densityPercent = 0;
        lines.push_back(l);
    }
    if (!WriteClutterTableFile(path, lines, ClutterModel)) {
        CurrentFeedback().Ask(QStringLiteral("Не вдається зберегти ") + path, kSaveFailedStyle);
        return false;
    }
    LandHeightFile = path;
    return true;
}

void ApplyClutterRows(const std::vector<ClutterRowText>& rows)
{
    LandCoverClassTablesType& t = LandCoverClassTables;
    // The position in rows is the class, so a caller must keep a place for a class it does not
    // show; empty texts there leave its values alone. Rows past the sixteenth are ignored, and a
    // shorter list leaves the remaining classes unchanged.
    for (size_t i = 0; i < rows.size() && i < 16; ++i) {
        double v = 0;
        if (BoxNumber(rows[i].height, v))
            t.clutterHeight[i] = VMax(0.0, VMin(kClutterHeightMax, v));
        // Held to the range first, then made whole, then a fraction: "12,6" gives 13 and is stored
        // as 0.13, "1500" gives 1000 and is stored as 10.
        if (BoxNumber(rows[i].density, v))
            t.clutterDensity[i] = std::nearbyint(VMax(0.0, VMin(kClutterDensityMax, v))) / 100.0;
    }
}

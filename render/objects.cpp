// Object files (tracks and labels) from the object folders, and vector text files.
#include "render/overlays.h"
#include "runtime/feedback.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "platform/promptsink.h"
#include "render/overlay_support.h"

#include "picture/picdoc.h"
#include "render/keep.h"
#include "terrain/palette.h"
#include "runtime/dialogs.h"   // PlainReadRefusedText
#include "runtime/helpers.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"   // ProgramFolder
#include "runtime/uitext/uitext.h"      // SmallFont
#include "terrain/mapmodel.h"         // ProcessWindowEvents
#include "network/settings_vars.h"      // ObjectEditorState.ObjectDrive

#include <QFile>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

// Room for the fields of one line; the drawing code reads no further than the third field of a
// track line and the fourth of a vector line.
constexpr int kTrackFields = 10;
constexpr int kVectorFields = 5;
constexpr int kUncountedTrackRows = 9999;   // rows read when line 6 gives no count
constexpr int kTrackMargin = 100;           // pixels kept around the picture
constexpr long kTrackHeadLines = 6;         // lines before the first point of a track file

QString Slashed(QString path)
{
    // Settings and patterns may carry Windows separators; the folder tests below look for forward
    // slashes only.
    path = path.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

bool IsDriveLetter(const QString& value)
{
    // "C", "C:", "C:/" of old settings: a drive letter, the program folder here.
    const QString v = Slashed(value);
    // Only the bare letter, with a colon or a colon and slash, matches. A longer value such as
    // "C:/maps" is a real folder, and an empty one is no drive.
    return !v.isEmpty() && v[0].isLetter() &&
           (v.size() == 1 || (v.size() == 2 && v[1] == QLatin1Char(':')) ||
            (v.size() == 3 && v[1] == QLatin1Char(':') && v[2] == QLatin1Char('/')));
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

int WholeNumber(const QString& text, bool& ok)
{
    const QString t = text.trimmed();
    const double v = LeadingNumber(t);
    // A result of 0 counts as a number only when the text begins like a zero, so an empty field or
    // plain words report not ok instead of passing as 0.
    ok = !t.isEmpty() && (v != 0 || t.startsWith(QLatin1Char('0')) || t.startsWith(QLatin1String("-0")) ||
                          t.startsWith(QLatin1String(".0")));
    // Clamped so that a huge count or colour stops at the int limits instead of wrapping.
    return int(std::clamp<long>(RoundHalfEven(v), -2147483647L, 2147483647L));
}

// The latitude and longitude fields of an object file's point: true when both are
// finite numbers on the earth (|lat| ≤ 90, |lon| ≤ 360: a track may run past 180).
bool ObjectPoint(const QString& latText, const QString& lonText, float& lat, float& lon)
{
    const double la = LeadingNumber(latText), lo = LeadingNumber(lonText);
    // Written as a negated <= because every comparison with NaN is false, so NaN is refused too.
    // On refusal lat and lon keep their old values.
    if (!(std::fabs(la) <= 90) || !(std::fabs(lo) <= 360))
        return false;
    lat = float(la);
    lon = float(lo);
    return true;
}

// Says once per file that a point of it was refused, naming its first such line.
class RefusedPoints {
public:
    explicit RefusedPoints(QString path) : path_(std::move(path)) {}
    void Refuse(long line)
    {
        if (said_)
            return;
        said_ = true;
        CurrentFeedback().Ask(ObjectPointRefusedText(path_, line), MsgStyle::Exclamation);
    }

private:
    QString path_;
    bool said_ = false;
};

void FillPolygon(PictureBox& box, const QPolygon& polygon)
{
    if (box.Image.isNull())
        return;
    QPainter p(&box.Image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // MaskPen combines the fill with the map bit by bit: white leaves the map as it was, black
    // covers it. In the other modes the fill replaces the map.
    p.setCompositionMode(box.DrawMode == DrawModes::MaskPen ? QPainter::RasterOp_SourceAndDestination
                                                            : QPainter::CompositionMode_Source);
    p.setPen(Qt::NoPen);
    QColor c = ToolkitColorToQColor(box.FillColor);
    // With full alpha the bitwise mode leaves the image's own alpha bits alone, and the replacing
    // mode writes opaque pixels.
    c.setAlpha(255);
    p.setBrush(c);
    p.drawPolygon(polygon, Qt::OddEvenFill);
}

void MarkPoint(PictureBox& box, double x, double y)
{
    // A white ring inside a black one shows on light and dark ground alike. Both need an open
    // fill, so the caller's FillStyle is put aside and returned.
    const int16_t fill = box.FillStyle;
    box.FillStyle = 1;
    box.Circle(x, y, 1, 0xFFFFFF);
    box.Circle(x, y, 3, 0);
    box.FillStyle = fill;
}

}  // namespace

QString CellLongitudeName(int lon)
{
    // Cells past the date line wrap: 180 becomes W180, 181 becomes W179 and -181 becomes E179. The
    // shift is made once, so lon must lie within one turn of the normal range.
    if (lon > 179)
        lon -= 360;
    if (lon < -180)
        lon += 360;
    return QString(lon >= 0 ? QLatin1Char('E') : QLatin1Char('W')) + QStringLiteral("%1").arg(std::abs(lon), 3, 10, QLatin1Char('0'));
}

QString CellLatitudeName(int lat)
{
    // The value is the cell's southern edge, so latitude -0.5, floored to -1 by
    // ObjectSearchFolders, lies in S01 and 0.5 in N00.
    return QString(lat >= 0 ? QLatin1Char('N') : QLatin1Char('S')) + QStringLiteral("%1").arg(std::abs(lat), 2, 10, QLatin1Char('0'));
}

bool ObjectDriveNamesNoFolder(const QString& objectDrive)
{
    return IsDriveLetter(objectDrive);
}

QStringList ObjectSearchFolders(const QString& programFolder, const QString& objectDrive, const float lons[4],
                                const float lats[4])
{
    // The order matters: DrawObjectFiles draws folder by folder, so files from the degree cells
    // come over those from the common folder.
    QStringList folders{WithSlash(programFolder) + QStringLiteral("object/")};
    // A drive letter of old settings names no objects folder of its own (the old
    // form "C\" was a relative folder that did not exist); its cells lie under
    // the program folder. Searching the program folder itself would take its own
    // data files (the city file among them) for label files.
    const bool drive = IsDriveLetter(objectDrive);
    QString root = drive ? programFolder : Slashed(objectDrive);
    if (!drive && !root.isEmpty())
        folders << WithSlash(root);
    // Trailing slashes and a final "/object" (7 characters) come off because the cell paths add
    // "/object/" themselves: "D:/data/object/" becomes "D:/data".
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.endsWith(QLatin1String("/object"), Qt::CaseInsensitive))
        root.chop(7);
    const auto [lonLo, lonHi] = std::minmax_element(lons, lons + 4);
    const auto [latLo, latHi] = std::minmax_element(lats, lats + 4);
    // floor rather than truncation, so that -0.5 belongs to cell -1. Corners from 29.8 to 31.2
    // east and 50.1 to 50.9 north give the cells E029/N50, E030/N50 and E031/N50.
    const int west = int(std::floor(*lonLo)), east = int(std::floor(*lonHi));
    const int south = int(std::floor(*latLo)), north = int(std::floor(*latHi));
    // Corners spanning more than the whole earth get no cell folders, which bounds the list built
    // below.
    if (east - west > 360 || north - south > 180)
        return folders;
    for (int lon = west; lon <= east; ++lon)
        for (int lat = south; lat <= north; ++lat)
            folders << root + QStringLiteral("/object/") + CellLongitudeName(lon) + QLatin1Char('/') +
                           CellLatitudeName(lat) + QLatin1Char('/');
    return folders;
}

void DrawObjectFiles(PicDoc* window, QString& pattern, bool filled, std::int16_t showPoints)
{
    if (!window || !window->Picture1 || CurrentFeedback().Stopped())
        return;
    QStringList folders;
    const QString slashed = Slashed(pattern);
    // A pattern with a folder is looked up there alone, and drawing ends after the first match.
    // The caller's pattern is cut down to the file name on the way. A bare pattern goes through
    // every search folder and draws each match.
    const bool oneFolder = !FolderOfPath(slashed).isEmpty();
    if (oneFolder) {
        folders << FolderOfPath(slashed);
        pattern = FileNameOfPath(slashed);
    } else {
        const float lons[4] = {window->lon1, window->lon2, window->lon3, window->lon4};
        const float lats[4] = {window->lat1, window->lat2, window->lat3, window->lat4};
        folders = ObjectSearchFolders(ProgramFolder(), ObjectEditorState.ObjectDrive, lons, lats);
    }
    for (const QString& folder : folders) {
        QStringList names;
        ListFiles(folder, pattern, names, false);
        for (const QString& name : names) {
            if (CurrentFeedback().Stopped())
                return;
            const QString path = WithSlash(folder) + name;
            // Told before the file is opened, so the hook also hears of files that DrawTrackFile
            // then refuses.
            if (ObjectFileDrawnHook)
                ObjectFileDrawnHook(path);
            // Label files are recognised by the last three letters, in either case; everything
            // else is read as a track.
            if (name.endsWith(QLatin1String("dat"), Qt::CaseInsensitive)) {
                QString labels = path;
                DrawCities(window, 0, labels);
            } else {
                DrawTrackFile(window, path, filled, showPoints);
            }
            window->Picture1->Refresh();
            if (oneFolder)
                return;
        }
    }
}

QString ObjectPointRefusedText(const QString& path, long line)
{
    return QStringLiteral("Помилка у файлі об'єктів ") + path + QStringLiteral("\r\nРядок ") + QString::number(line)
           + QStringLiteral(": координати поза межами Землі; точку пропущено.");
}

bool DrawTrackFile(PicDoc* window, const QString& path, bool filled, std::int16_t showPoints)
{
    if (!window || !window->Picture1)
        return false;
    PictureBox& box = *window->Picture1;
    QBuffer file;   // within an object file's bound
    if (!ReadPlainFileIntoBuffer(path, readbound::kObjectFile, file))
        return false;
    QStringList f(kTrackFields, QString());
    if (ReadDelimitedLine(file, f, 0) != 1)
        return false;
    const QString name = FileNameOfPath(path);
    // A third letter m or M in the file name makes the track combine with the map instead of
    // covering it.
    box.DrawMode = name.size() >= 3 && name[2].toLower() == QLatin1Char('m') ? DrawModes::MaskPen : DrawModes::CopyPen;
    for (int k = 2; k <= 4; ++k)
        ReadDelimitedLine(file, f, 0);
    if (ReadDelimitedLine(file, f, 0) <= 2)
        return false;
    bool okWidth = false, okColour = false;
    const int width = WholeNumber(f[1], okWidth);
    const int colour = WholeNumber(f[2], okColour);
    if (!okWidth || !okColour)
        return false;
    if (filled) {
        // The width is checked for areas too but not used: FillPolygon works from FillColor and
        // DrawMode and draws no outline.
        box.DrawStyle = 5;
        box.FillStyle = 0;
        box.FillColor = std::uint32_t(colour);
    } else {
        box.DrawStyle = 0;
        box.FillStyle = 1;
        // A width of 0 or less becomes 1, and the upper limit keeps the value inside the 16 bits
        // of DrawWidth.
        box.DrawWidth = std::int16_t(std::clamp(width, 1, 32767));
        box.ForeColor = std::uint32_t(colour);
    }
    if (ReadDelimitedLine(file, f, 0) != 1)
        return false;
    bool okCount = false;
    const long n = WholeNumber(f[0], okCount);
    if (filled && n <= 0)
        return false;   // an area file without a point count draws nothing
    // The count only bounds the loop and the progress; points are kept as they come.
    const long total = n > 0 ? n : kUncountedTrackRows;
    OperationProgress.ProgressTotal = float(total);
    double nextMark = 0;
    const int W = int(std::lrint(box.ScaleWidth())), H = int(std::lrint(box.ScaleHeight()));
    const PictureFrame frame = FrameOfPicture(window);

    QPolygon polygon;
    bool polygonInside = false;
    auto fillCurrent = [&] {
        // An area needs three corners and at least one of them inside the picture; otherwise
        // nothing is painted.
        if (polygon.size() > 2 && polygonInside)
            FillPolygon(box, polygon);
    };
    double px = 0, py = 0;
    bool prevInside = false, firstPoint = true;
    // A point left out breaks its segment: the next point starts a new one, so no
    // line is drawn between points the file does not join.
    bool broken = false;
    RefusedPoints refused(path);
    for (long k = 1; k <= total; ++k) {
        // Reports at the first point and then about every tenth of the total: with 1000 points,
        // roughly once per hundred. Doing it for each point would redraw the box every time.
        if (double(k) / total > nextMark) {
            ShowProgress(float(k));
            nextMark = double(k) / total + 0.1;
            box.Refresh();
            ProcessWindowEvents();
        }
        if (file.atEnd() || ReadDelimitedLine(file, f, 0) < 3)
            break;
        float lat = 0, lon = 0;
        if (!ObjectPoint(f[0], f[1], lat, lon)) {
            refused.Refuse(kTrackHeadLines + k);   // the point is left out
            broken = true;
            continue;
        }
        float x = 0, y = 0;
        const bool inside = LatLonToPixel(frame, lon, lat, x, y);
        // Far points are pulled to the margin around the picture, which keeps coordinates small
        // enough for the drawing calls. With W = 800, x = 5000 becomes 899 and x = -5000 becomes
        // -100. The inside flag was worked out before this and still tells whether the point was
        // really in view.
        const double cx = std::clamp<double>(x, -kTrackMargin, W + kTrackMargin - 1);
        const double cy = std::clamp<double>(y, -kTrackMargin, H + kTrackMargin - 1);
        const bool newSegment = LeadingNumber(f[2]) == 1 || firstPoint || broken;
        broken = false;
        if (!filled) {
            if (newSegment) {
                if (showPoints != 0)
                    MarkPoint(box, cx, cy);
            } else if (inside || prevInside) {
                // Drawn when at least one end is in view. The start already got its mark, if
                // wanted, as the end of the previous line or as the first point of its segment.
                box.Line(std::lrint(px), std::lrint(py), std::lrint(cx), std::lrint(cy));
                if (showPoints != 0)
                    MarkPoint(box, cx, cy);
            }
            // Stored even when no line was drawn, so that a track coming back into view starts
            // from its true last point.
            px = cx, py = cy;
            prevInside = inside;
        } else {
            if (newSegment) {
                // A new segment completes the area before it, so that one is filled before its
                // corners are cleared. A refused point therefore also splits an area in two.
                fillCurrent();
                polygon.clear();
                polygonInside = false;
            }
            polygon << QPoint(int(std::lrint(cx)), int(std::lrint(cy)));
            polygonInside = polygonInside || inside;
        }
        firstPoint = false;
        if (CurrentFeedback().Stopped())
            break;
    }
    // No later segment follows to fill the last area, so it is done here. After a stop its corners
    // may be incomplete and it is left out.
    if (filled && !CurrentFeedback().Stopped())
        fillCurrent();
    file.close();
    box.Refresh();
    return true;
}

// Works as a small state machine: a BEGIN line selects the block, END leaves it, and any other
// line is read by the rules of the current block. Style values stay in force until the next style
// line. Line blocks join their points; Symbol and Note blocks print their third field at the
// point. Lines outside a block are ignored.
void DrawVectorFile(PicDoc* window, const QString& fileName)
{
    if (!window || !window->Picture1)
        return;
    SourcePicture = window;
    // Lives until the function returns, so CommitOverlay at the end still runs inside the
    // operation, as it requires.
    OperationScope op(OperationCode::DrawMap);
    PictureBox& box = *window->Picture1;
    box.DrawStyle = 0;
    box.FillStyle = 0;
    box.ForeColor = 0;
    box.DrawWidth = 1;
    box.DrawMode = DrawModes::CopyPen;
    box.FontTransparent = true;
    QFont font(SmallFont.Name.isEmpty() ? QStringLiteral("Small Fonts") : SmallFont.Name);
    font.setPointSize(SmallFont.Size > 0 ? SmallFont.Size : 7);
    box.Font = font;

    QBuffer file;   // within an object file's bound
    PlainFileRead read;
    if (!ReadPlainFileIntoBuffer(Slashed(fileName), readbound::kObjectFile, file, &read)) {
        // Not read: said with the file's name and why, as the coverage data says it.
        const QString refused = PlainReadRefusedText(fileName, read);
        MsgBoxU(refused, MsgStyle::Exclamation);
        RefuseOperation(refused);
        return;
    }
    enum Block { None, Style, Line, Symbol, Note } block = None;
    std::uint32_t colour = 0, boxColour = 0;
    int width = 1;
    bool boxFlag = false, penPlaced = false;
    double penX = 0, penY = 0;
    const PictureFrame frame = FrameOfPicture(window);
    QStringList f(kVectorFields, QString());
    RefusedPoints refused(fileName);
    long lineNumber = 0;
    while (!file.atEnd() && !CurrentFeedback().Stopped()) {
        if (ReadDelimitedLine(file, f, 0) == 0)
            break;
        // Counts block and style lines as well, so a refused point is named by its place in the
        // whole file.
        ++lineNumber;
        ProcessWindowEvents();
        // Trimmed and upper-cased, so indented or lower-case keywords match too.
        const QString key = f[0].trimmed().toUpper();
        if (key == QLatin1String("BEGIN STYLE")) {
            block = Style;
        } else if (key == QLatin1String("BEGIN LINE")) {
            block = Line;
            // Lifts the pen, so the first point of this block is not joined to the last one of the
            // block before.
            penPlaced = false;
        } else if (key == QLatin1String("BEGIN SYMBOL")) {
            block = Symbol;
        } else if (key == QLatin1String("BEGIN NOTE")) {
            block = Note;
        } else if (key == QLatin1String("END")) {
            block = None;
        } else if (block == Style) {
            colour = std::uint32_t(RoundHalfEven(LeadingNumber(f[0])));
            // Limited to 16 bits because it ends up in DrawWidth; zero and negative widths are
            // raised to 1 when a line is drawn.
            width = int(std::clamp<long>(RoundHalfEven(LeadingNumber(f[1])), -32768, 32767));
            boxFlag = LeadingNumber(f[2]) != 0;
            boxColour = std::uint32_t(RoundHalfEven(LeadingNumber(f[3])));
        } else if (block != None) {
            float lat = 0, lon = 0;
            if (!ObjectPoint(f[0], f[1], lat, lon)) {
                refused.Refuse(lineNumber);   // the point is left out
                // A line goes on from the next point as a new segment, as a
                // track does: the file holds no segment across the gap.
                penPlaced = false;
                continue;
            }
            float x = 0, y = 0;
            const bool inside = LatLonToPixel(frame, lon, lat, x, y);
            if (block == Line) {
                if (penPlaced) {
                    box.DrawWidth = std::int16_t(std::max(1, width));
                    // Unlike tracks, these lines are drawn without asking whether either end is in
                    // view; inside only decides about texts.
                    box.Line(std::lrint(penX), std::lrint(penY), std::lrint(x), std::lrint(y), colour);
                }
                penX = x, penY = y;
                penPlaced = true;
            } else if (inside) {
                const QString text = f[2];
                const double w = box.TextWidth(text), h = box.TextHeight(text);
                // Centres the text on the point: 40 wide and 12 high at (100, 50) starts at (80,
                // 44), and its box reaches (119, 55).
                const double left = x - w / 2, top = y - h / 2;
                if (boxFlag)
                    box.Line(left, top, left + w - 1, top + h - 1, boxColour & 0xFFFFFF, true, true);
                // Set after the box is drawn, since the filled box would otherwise cover the text.
                box.ForeColor = colour;
                box.CurrentX = left;
                box.CurrentY = top;
                box.Print(text);
            }
        }
    }
    box.Refresh();
    file.close();
    // If nothing of the file came into view the box still equals its picture, and the reason given
    // here is reported instead of a question being asked.
    CommitOverlay(window->Picture1, QStringLiteral("objects"),
                  QStringLiteral("у файлі %1 немає об'єктів (блоків BEGIN LINE, BEGIN SYMBOL чи BEGIN NOTE) на цьому "
                                 "зображенні")
                      .arg(fileName));
}

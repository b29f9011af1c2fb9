// The side-file texts of a saved picture (no widgets here).
#include "picture/savepicture.h"

#include "geo/coordtext.h"
#include "picture/companion.h"
#include "picture/picturefile.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/leadingnumber.h"
#include "platform/numbertext.h"
#include "runtime/dialogs.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>

namespace {

// Corners within this many degrees count as one line of latitude or longitude.
constexpr double kNorthUpTolerance = 0.0001;
// Longest file name kept in the title line of the corner information.
constexpr int kInfoTitleChars = 30;

QString writtenInt(int v) { return QString::number(v); }

// Text lines to code page 1251 bytes, each ending with lineEnd.
QByteArray cp1251Lines(const QStringList& lines, const QString& lineEnd = QStringLiteral("\r\n"))
{
    QString text;
    for (const QString& line : lines)
        text += line + lineEnd;
    return StringToCp1251(text);
}

// One coordinate of the corner information: degrees, minutes and hundredths of a
// minute from the tenth-of-second text (degrees in its first degreeDigits
// characters, minutes and seconds after one separator each), then the letter.
QString infoCoordinate(const QString& dms, int degreeDigits, QChar letter)
{
    const QString degrees = dms.mid(0, degreeDigits);
    const QString minutes = dms.mid(degreeDigits + 1, 2);
    const double seconds = LeadingNumber(dms.mid(degreeDigits + 4, 4));
    // Hundredths of a minute: the whole part of seconds / 0.6 (59.9" gives 99).
    const int hundredths = int(std::floor(seconds / 0.6));
    return degrees + QLatin1Char('.') + minutes + QLatin1Char('.') +
           QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0')) + letter;
}

}  // namespace

QString WrittenFloat(float value)
{
    return std::isfinite(value) ? SingleFigureText(value, QLocale::c()) : QStringLiteral("0");
}

QString SignedBlankFloat(float value)
{
    const QString s = WrittenFloat(value);
    return s.startsWith(QLatin1Char('-')) ? s : QLatin1Char(' ') + s;
}

QString SideFileBase(const QString& path)
{
    return CompanionPath(path, QString());
}

bool PathHasExtension(const QString& path)
{
    const QString base = SideFileBase(path);
    const QString extension = path.mid(base.size());
    return base.endsWith(QLatin1Char('.')) && !extension.isEmpty() && !extension.contains(QLatin1Char('/')) &&
           !extension.contains(QLatin1Char('\\'));
}

QString NoExtensionText(const QString& path)
{
    return path + QStringLiteral("\r\nІм'я файлу не має розширення, тому невідомо, у якому форматі зберегти "
                                 "зображення. Додайте розширення: .bmp, .gif, .ico, .jpg, .png або .tif.");
}

QString PictureNotRecognisedText(const QString& path)
{
    return path + QStringLiteral(" зображення не розпізнається");
}

QString PictureNameFault(const QString& path)
{
    if (!PathHasExtension(path))
        return NoExtensionText(path);
    if (PictureFileFormatOf(path).format < 0)
        return PictureNotRecognisedText(path);
    return QString();
}

bool SaveDialogAsksForPicture(const QString& chosen)
{
    return PictureFileExtension(chosen).toLower() != QLatin1String("dat") && ChosenFileIsThere(chosen);
}

QString GeoTiffCopyPath(const QString& path)
{
    QString base = SideFileBase(path);
    if (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    return base + QStringLiteral("_geo.tif");
}

bool IsNorthUp(const PicValues& v)
{
    return std::fabs(double(v.lat1) - v.lat2) < kNorthUpTolerance &&
           std::fabs(double(v.lat3) - v.lat4) < kNorthUpTolerance &&
           std::fabs(double(v.lon1) - v.lon4) < kNorthUpTolerance &&
           std::fabs(double(v.lon2) - v.lon3) < kNorthUpTolerance;
}

QByteArray CompanionDatBytes(const PicValues& v)
{
    auto corner = [](float lon, float lat) { return WrittenFloat(lon) + QLatin1Char(',') + WrittenFloat(lat); };
    QStringList lines{writtenInt(v.Pictype), corner(v.lon1, v.lat1), corner(v.lon2, v.lat2),
                      corner(v.lon3, v.lat3), corner(v.lon4, v.lat4), v.Source};
    if (v.Pictype == 1) {
        lines << writtenInt(v.Mapmode) << WrittenFloat(v.maxx) << WrittenFloat(v.minx) << WrittenFloat(v.light)
              << WrittenFloat(v.con) << WrittenFloat(v.bri) << writtenInt(v.c1) << writtenInt(v.adjust)
              << writtenInt(v.city) << WrittenFloat(v.hmin) << WrittenFloat(v.hmax) << WrittenFloat(v.hmoy)
              << QLatin1Char('"') + v.ObjDrive + QLatin1Char('"');
    } else if (v.Pictype == 3) {
        for (float f : {v.amplx, v.phi, v.theta, v.disto, v.aper, v.size, v.ofx, v.ofy, v.w3, v.h3, v.q3, v.hmoy})
            lines << WrittenFloat(f);
    }
    return cp1251Lines(lines);
}

QString CornerInfoLine(float lat, float lon)
{
    FormatLat(lat);
    FormatLon(lon);
    return infoCoordinate(LastLatText, 2, lat < 0 ? u'S' : u'N') + QStringLiteral(", ") +
           infoCoordinate(LastLonText, 3, lon < 0 ? u'W' : u'E');
}

QByteArray CornerInfoBytes(const PicValues& v, const QString& fileName)
{
    const int keep = std::max<qsizetype>(0, std::min<qsizetype>(kInfoTitleChars, fileName.size() - 4));
    return cp1251Lines({CornerInfoLine(v.lat1, v.lon1), CornerInfoLine(v.lat3, v.lon3),
                        AppTitle + QStringLiteral(" - ") + fileName.left(keep)});
}

QByteArray TiePointBytes(const PicValues& v, const QString& fileName, int innerWidth, int innerHeight)
{
    const QChar tab = u'\t';
    return cp1251Lines({QStringLiteral("#FILENAME") + tab + fileName, QStringLiteral("URL") + tab + fileName,
                        QStringLiteral("TIEPOINT\t0\t0\t") + SignedBlankFloat(v.lon1) + tab + SignedBlankFloat(v.lat1),
                        QStringLiteral("TIEPOINT\t") + writtenInt(innerWidth - 1) + tab +
                            writtenInt(innerHeight - 1) + tab + SignedBlankFloat(v.lon3) + tab +
                            SignedBlankFloat(v.lat3)});
}

namespace {

// Degrees between the centres of neighbouring pixels: the corners are the corner
// pixels' centres, width - 1 and height - 1 steps apart.
void PixelSteps(const PicValues& v, int outerWidth, int outerHeight, double& stepX, double& stepY)
{
    const double spanX = double(v.lon2) - double(v.lon1), spanY = double(v.lat2) - double(v.lat3);
    stepX = outerWidth > 1 ? spanX / (outerWidth - 1) : (outerWidth == 1 ? spanX : 0.0);
    stepY = outerHeight > 1 ? spanY / (outerHeight - 1) : (outerHeight == 1 ? spanY : 0.0);
}

}  // namespace

QByteArray GroundOverlayKmlBytes(const PicValues& v, const QString& fileName, int outerWidth, int outerHeight)
{
    const QString name = XmlEscape(fileName);
    // The box a globe viewer stretches the picture over is its outer edges: the
    // corner pixels' centres widened by half a pixel on each side, so that the
    // picture lies on the same ground as its GeoTIFF copy and its ".geo" points.
    double stepX = 0, stepY = 0;
    PixelSteps(v, outerWidth, outerHeight, stepX, stepY);
    const float north = float(double(v.lat1) + stepY / 2), south = float(double(v.lat3) - stepY / 2);
    const float east = float(double(v.lon3) + stepX / 2), west = float(double(v.lon1) - stepX / 2);
    const QStringList lines{
        QStringLiteral("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"),
        QStringLiteral("<GroundOverlay><name>") + name + QStringLiteral("</name><color>88ffffff</color><Icon>"),
        QStringLiteral("<href>") + name + QStringLiteral("</href>"),
        QStringLiteral("<viewBoundScale>0.75</viewBoundScale></Icon><LatLonBox>"),
        QStringLiteral("<north>") + SignedBlankFloat(north) + QStringLiteral("</north>"),
        QStringLiteral("<south>") + SignedBlankFloat(south) + QStringLiteral("</south>"),
        QStringLiteral("<east>") + SignedBlankFloat(east) + QStringLiteral("</east>"),
        QStringLiteral("<west>") + SignedBlankFloat(west) + QStringLiteral("</west>"),
        QStringLiteral("</LatLonBox></GroundOverlay></kml>"),
    };
    QByteArray out = XmlHeaderUtf8() + "\r\n";
    for (const QString& line : lines)
        out += AnsiToUtf8(line) + "\r\n";
    return out;
}

QByteArray GeoTiffTagBytes(const PicValues& v, int outerWidth, int outerHeight)
{
    const QString gap = QStringLiteral("    ");
    // Lines end with LF alone: the GeoTIFF tool of this platform reads the
    // description as it is and refuses a key whose value ends with a CR.
    // The corner positions are those of the corner pixels' centres (as in the
    // ".geo" tie points): the scale spans width - 1 pixels, and the tie point,
    // which marks the outer corner of pixel (0, 0) of an area raster, lies half
    // a pixel further out. Written in single precision, as the corners are kept.
    double stepX = 0, stepY = 0;
    PixelSteps(v, outerWidth, outerHeight, stepX, stepY);
    const float sizeX = float(stepX), sizeY = float(stepY);
    const float tieLon = float(double(v.lon1) - stepX / 2), tieLat = float(double(v.lat1) + stepY / 2);
    return cp1251Lines({
        QStringLiteral("Geotiff_Information:"),
        QStringLiteral("Version: 1"),
        QStringLiteral("Key_Revision: 1.0"),
        QStringLiteral("Tagged_Information:"),
        QStringLiteral("ModelTiepointTag (2,3):"),
        QStringLiteral("0") + gap + QStringLiteral("0") + gap + QStringLiteral(" 0"),
        SignedBlankFloat(tieLon) + gap + SignedBlankFloat(tieLat) + gap + QStringLiteral(" 0"),
        QStringLiteral("ModelPixelScaleTag (1,3):"),
        SignedBlankFloat(sizeX) + gap + SignedBlankFloat(sizeY) + gap + QStringLiteral(" 0"),
        QStringLiteral("End_Of_Tags."),
        QStringLiteral("Keyed_Information:"),
        QStringLiteral("GTModelTypeGeoKey (Short,1): ModelTypeGeographic"),
        QStringLiteral("GTRasterTypeGeoKey (Short,1): RasterPixelIsArea"),
        QStringLiteral("GeographicTypeGeoKey (Short,1): GCS_WGS_84"),
        QStringLiteral("GeogAngularUnitsGeoKey (Short,1): Angular_Degree"),
        QStringLiteral("End_Of_Keys."),
        QStringLiteral("End_Of_Geotiff."),
    }, QStringLiteral("\n"));
}

QString FindGeoTiffTool()
{
    const QString name = QStringLiteral("geotifcp");
    const QFileInfo own(QDir(ProgramFolder()).absoluteFilePath(name));
    if (own.isFile() && own.isExecutable() && own.isAbsolute())
        return own.absoluteFilePath();
    // Only absolute entries of PATH: a tool is never taken from the current folder.
    QStringList folders;
    for (const QString& entry : qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry))
            folders << entry;
    if (folders.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(name, folders);
}

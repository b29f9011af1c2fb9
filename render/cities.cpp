// City and label files on a picture.
#include "render/overlays.h"
#include "render/overlay_support.h"

#include "picture/clipboard.h"
#include "picture/picdoc.h"
#include "platform/leadingnumber.h"
#include "terrain/palette.h"
#include "runtime/helpers.h"
#include "runtime/settings_vars.h"          // DrawFont
#include "runtime/programfolder.h"       // ProgramFolder

#include <QFile>

#include <cmath>

namespace {
// The fields in order are colour, latitude, longitude, text, placement code and background colour.
constexpr int kCityFields = 6;
constexpr int kHeaderLetters = 5;
}

// Draws each readable line of the file as a small cross with its text. For a name beginning with
// "cities" the full path in the program folder is written back to fileName, so the caller's string
// changes.
void DrawCities(PicDoc* window, std::int16_t commitAfter, QString& fileName)
{
    if (!window || !window->Picture1)
        return;
    PictureBox& box = *window->Picture1;
    QFont font(DrawFont.Name.isEmpty() ? QStringLiteral("MS Sans Serif") : DrawFont.Name);
    font.setPointSize(DrawFont.Size > 0 ? DrawFont.Size : 8);
    font.setBold(DrawFont.Bold);
    font.setItalic(DrawFont.Italic);
    box.Font = font;
    box.DrawWidth = 1;
    box.DrawStyle = 0;
    box.DrawMode = DrawModes::CopyPen;
    box.FontTransparent = true;

    const bool cityFile = fileName.trimmed().startsWith(QLatin1String("cities"), Qt::CaseInsensitive);
    if (cityFile)
        fileName = ProgramFolder() + QLatin1Char('/') + fileName.trimmed();

    const PictureFrame frame = FrameOfPicture(window);
    const QString header = QString::fromLatin1(kLabelFileHeader).left(kHeaderLetters);
    QFile file;
    if (OpenForRead(file, fileName)) {
        double sign = 1;
        bool first = true;
        QStringList f;
        while (!file.atEnd()) {
            // Fresh empty fields for each line keep a short line from inheriting the text, code or
            // background of the one before.
            f = QStringList(kCityFields, QString());
            const int count = ReadDelimitedLine(file, f, 0);
            // Only the first line decides the sign. Without the header, longitudes are negated
            // from that very line on: -30.5 in the file is drawn at 30.5.
            if (first && !f[0].startsWith(header, Qt::CaseInsensitive))
                sign = -1;
            first = false;
            if (count < 3)
                continue;
            // A coordinate that cannot be read (too large for a number) ends the
            // file at this line: it is never drawn at 0.
            const double lat = LeadingNumberOrNaN(f[1]);
            const double lon = sign * LeadingNumberOrNaN(f[2]);
            if (!std::isfinite(lat) || !std::isfinite(lon))
                break;
            float x = 0, y = 0;
            if (!LatLonToPixel(frame, float(lon), float(lat), x, y))
                continue;
            const std::uint32_t colour = std::uint32_t(HexVal(f[0]));
            box.ForeColor = colour;
            const int code = int(RoundHalfEven(LeadingNumber(f[4])));
            if (code != 4) {
                box.Line(x - 2, y, x + 3, y, colour);
                box.Line(x, y - 2, x, y + 3, colour);
            }
            const QString text = f[3].trimmed();
            const double w = box.TextWidth(text), h = box.TextHeight(text);
            double left = x, top = y;
            // By default the point is the text's top left corner. With a point at (100, 50) and
            // text 40 by 12, code 2 starts the text at (60, 38), and code 4 centres it from (80,
            // 44), which is why code 4 gets no cross.
            switch (code) {
            case 1: top = y - h; break;
            case 2: left = x - w; top = y - h; break;
            case 3: left = x - w; break;
            case 4: left = x - w / 2; top = y - h / 2; break;
            default: break;
            }
            // A background of -1 means no box, even when DrawFont is not transparent. City files
            // ignore this field and, like lines without one, get the complement of the text
            // colour: 0x0000FF gives 0xFFFF00. The box is filled before the text is printed, or it
            // would cover it.
            if (!f[5].isEmpty() && !cityFile) {
                if (f[5].trimmed() != QLatin1String("-1"))
                    box.Line(left, top, left + w, top + h, std::uint32_t(HexVal(f[5].trimmed())) & 0xFFFFFF, true, true);
            } else if (!DrawFont.Transparent) {
                box.Line(left, top, left + w, top + h, ~colour & 0xFFFFFF, true, true);
            }
            box.ForeColor = colour;
            box.CurrentX = left;
            box.CurrentY = top;
            box.Print(text);
        }
        file.close();
    }
    // Reached even when the file could not be opened, so the refresh and the requested commit
    // still take place.
    box.Refresh();
    if (commitAfter != 0)
        CommitPictureImage(box);
}

#include "imagery/ntssheets.h"

#include <cmath>

namespace {

const char* const kFourColumns = "ABCDHGFEIJKLPONM";
const char* const kTwoColumns = "ABDCEFHG";

}  // namespace

QString NtsSheetName(double lat, double lon, int product, QString& imageFolder, QString& scaleFolder,
                     QString& band)
{
    if (!(lat >= 40 && lat <= 89 && lon >= -142 && lon <= -53))
        return {};
    const double a = lat - 40 + 0.000001;
    double w = -lon - 48 - 0.000001;
    const int latBand = int(std::floor(a / 4));
    const int lonBand = int(std::floor(w / 8));
    w -= 8.0 * lonBand;

    QString name;
    if (latBand <= 9) {
        band = QStringLiteral("%1").arg(lonBand, 2, 10, QLatin1Char('0'));
        name = band + QString::number(latBand);
    } else if (latBand == 10) {
        w /= 2;
        int offset = 0;
        switch (lonBand) {
        case 1: band = QStringLiteral("12"); break;
        case 2: band = QStringLiteral("12"); offset = 4; break;
        case 3: band = QStringLiteral("34"); break;
        case 4: band = QStringLiteral("34"); offset = 4; break;
        case 5: band = QStringLiteral("56"); break;
        case 6: band = QStringLiteral("56"); offset = 4; break;
        default: band.clear(); break;
        }
        name = band + QLatin1Char('0');
        w += offset;
    }

    const int row = int(std::floor(a - 4.0 * latBand));
    int column = 0;
    if (lat < 68) {
        column = int(std::floor(w / 2));
        name += QChar(kFourColumns[row * 4 + column]).toLower();
        w /= 2;
    } else {
        column = int(std::floor(w / 4));
        name += QChar(kTwoColumns[row * 2 + column]).toLower();
        w /= 4;
    }
    imageFolder = QStringLiteral("images");
    scaleFolder = QStringLiteral("b250k");
    if (product > 0) {
        const double fa = (a - 4.0 * latBand) - row;
        const double fw = w - column;
        const int sheetRow = int(std::floor(fa * 4));
        const int sheetColumn = int(std::floor(fw * 4));
        const int number = kFourColumns[sheetRow * 4 + sheetColumn] - 64;
        name += QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
        if (product == 1) {
            scaleFolder = QStringLiteral("b50k");
        } else {
            imageFolder = QStringLiteral("orthoimages");
            scaleFolder = QStringLiteral("o50k");
        }
    }
    return name + QStringLiteral(".gif");
}

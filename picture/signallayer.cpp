/*
 * Keeps a cell grid and its record together, and turns a picture pixel into the level text of the
 * cell under it. A layer is filled by sizing it, by copying from the program-wide record and a
 * caller's grid, or from a file, and leaves by the reverse copy or a save. The read-out relies on
 * record and grid matching, so both are replaced together.
 */
#include "picture/signallayer.h"
#include "runtime/feedback.h"

#include "picture/bitmaps.h"
#include "runtime/uitext/uitext.h"
#include "platform/promptsink.h"

#include <cmath>

// The language's microvolt unit once the language is set up, else the built-in one.
static QString microvolt()
{
    return MicrovoltUnit.isEmpty() ? QStringLiteral("мкВ") : MicrovoltUnit;
}

void SignalLayer::DimSig(int16_t w, int16_t h, int16_t pix)
{
    info.CellStep = 0;
    // A failed Resize keeps the grid it finds, so without this reset the old cells would stay
    // under the new record.
    grid = SignalGrid();
    info.Width = w;
    info.Height = h;
    grid.Resize(w, h);  // a refused size leaves the one-cell grid
    info.CellStep = pix;
}

QString SignalLayer::CurSig(int16_t x, int16_t y) const
{
    if (info.CellStep < 1)
        return {};
    // Floor sends pixel -1 to cell -1, which Contains rejects; integer division would give cell 0.
    int32_t i = int32_t(std::floor(double(x) / info.CellStep));
    int32_t j = int32_t(std::floor(double(y) / info.CellStep));
    if (!grid.Contains(i, j))
        return {};
    int16_t v = grid.at(i, j);
    if (v >= SignalFirstBlank)
        return {};
    // With gain 50, offset 0 and a stored 1200, the level is 50 - 120 = -70.
    float level = info.ReferenceGain - (float(v) + info.ValueOffset) / 10.0f;
    switch (info.DisplayUnit) {
    case 1:
        return LocalePattern(double(level + info.ThresholdDbm), QStringLiteral("0.0")) + QStringLiteral("dBm");
    case 2: {
        // A sum of -87 dBm gives 10^(20/20) = 10 microvolts.
        float uv = std::pow(10.0f, (level + info.ThresholdDbm + 107.0f) / 20.0f);
        return LocalePattern(double(uv), QStringLiteral("0.00")) + microvolt();
    }
    case 3:
        return LocalePattern(double(level + info.FieldStrengthOffset), QStringLiteral("0.0")) + QStringLiteral("dB") +
               microvolt() + QStringLiteral("/m");
    default: {
        int16_t s = SignalSUnits ? SignalSUnits(level + info.ThresholdDbm, level, info.FrequencyMHz)
                                 : DefaultSUnits(level + info.ThresholdDbm, level, info.FrequencyMHz);
        return QString::number(s) + QStringLiteral("S-Unit");
    }
    }
}

void SignalLayer::SetSig(const SignalGrid& source)
{
    info = SignalGridInfo;
    grid = source;
}

bool SignalLayer::GetSig(SignalGrid& target) const
{
    if (grid.ub1 < 1)
        return false;
    SignalGridInfo = info;
    target = grid;
    return true;
}

bool SignalLayer::SigSavePic(const QString& file, QString* error)
{
    // The file describes the grid as it really is, whatever the record says.
    SignalGridRecord r = info;
    // After a refused DimSig the bounds become 0, so SaveSignalGrid writes no file and deletes an
    // old one.
    if (r.Width > grid.ub1 || r.Height > grid.ub2) {
        r.Width = int16_t(grid.ub1);
        r.Height = int16_t(grid.ub2);
    }
    const bool ok = SaveSignalGrid(file, r, grid, error);
    info.Mark = r.Mark;
    return ok;
}

void SignalLayer::SigLoadPic(const QString& file, int32_t pictureWidth, int32_t pictureHeight)
{
    QString damage;
    // A missing file leaves damage empty, so no message appears.
    if (!LoadSignalGrid(file, info, grid, pictureWidth, pictureHeight, &damage) && !damage.isEmpty())
        CurrentFeedback().Ask(damage, MsgStyle::Exclamation);
}

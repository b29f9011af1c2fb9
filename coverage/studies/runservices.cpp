#include "coverage/studies/runservices.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/studies/outlines.h"
#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "runtime/feedback.h"
#include "runtime/helpers.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

#include <QtDebug>
#include <exception>
#include <QDateTime>
#include <QFile>

std::unique_ptr<SoundPlayer> CompleteSoundPlayer;

namespace {

constexpr int kMsgYes = 6;
constexpr int kStyleYesNoQuestion = 36;

// Puts the map record and the corners block back when it goes out of scope.
class MapStateGuard {
public:
    MapStateGuard() : record_(MapRecord), corners_(MapCorners) {}
    ~MapStateGuard()
    {
        MapRecord = record_;
        MapCorners = corners_;
    }
    MapStateGuard(const MapStateGuard&) = delete;
    MapStateGuard& operator=(const MapStateGuard&) = delete;

private:
    MapRecordType record_;
    MapCornersType corners_;
};

// The map redraw is an operation of its own: its end takes the frame down and
// writes RunLevel 0. Asked for inside a computation (the visual coverage asks
// once its frame is up), that end is no stop: the computation's frame goes up
// again when the redraw is over, unless the user pressed Стій meanwhile.
class OperationUnderWayKept {
public:
    OperationUnderWayKept() : level_(RunLevel), stops_(StopRequestCount()) {}
    ~OperationUnderWayKept()
    {
        if (level_ != 0 && RunLevel == 0 && StopRequestCount() == stops_)
            ResumeOperation(level_);
    }
    OperationUnderWayKept(const OperationUnderWayKept&) = delete;
    OperationUnderWayKept& operator=(const OperationUnderWayKept&) = delete;

private:
    int level_;
    quint64 stops_;
};

}  // namespace

void AskRedrawGrey(const CoverageTarget& target)
{
    if (target.values == nullptr)
        return;
    const QString ask = QStringLiteral("Перемалювати зображення в сірому режимі");
    if (GetIniSetting(QStringLiteral("NotAskGray"), QStringLiteral("0")).trimmed().toDouble() != 0)
        return;
    PicValues& v = *target.values;
    if (v.Mapmode == 0 || v.Mapmode == 6)
        return;
    if (CurrentFeedback().Ask(ask, kStyleYesNoQuestion) == kMsgYes) {
        MapStateGuard guard;
        MapRecord.minx = v.minx;
        MapRecord.maxx = v.maxx;
        MapRecord.light = v.light;
        MapRecord.con = v.con;
        MapRecord.bri = v.bri;
        MapRecord.c1 = v.c1;
        MapRecord.adjust = v.adjust;
        MapCorners.city = v.city != 0 ? -1 : 0;
        MapRecord.Mapmode = 0;
        bool ok = false;
        {
            OperationUnderWayKept computation;
            try {
                ok = CoverageRedrawMap ? CoverageRedrawMap(target) : (target.drawMap && target.drawMap());
            } catch (const std::exception& e) {
                qWarning("map redraw for the coverage failed: %s", e.what());
                ok = false;
            }
        }
        if (ok) {
            v.Mapmode = 0;
        } else if (RunLevel != 0 && !OperationRefusal().isEmpty()) {
            // The redraw failed and the plot goes on over the picture as it was:
            // its end says why the map is not grey.
            NoteAtOperationEnd(OperationRefusal());
        }
        return;
    }
    if (CurrentFeedback().Ask(ask + QStringLiteral("...\r\nНіколи більше не запитувати?"), kStyleYesNoQuestion) == kMsgYes)
        SaveIniSetting(QStringLiteral("NotAskGray"), QStringLiteral("1"));
}

void PlayCompleteSound()
{
    PlayCompleteSound(PlotFlags);
}

void PlayCompleteSound(int plotFlags)
{
    const QString path = ProgramFolder() + QStringLiteral("/complete.wav");
    if ((plotFlags & PlotFlag::Sound) == 0 || !QFile::exists(path) || !CompleteSoundPlayer)
        return;
    CompleteSoundPlayer->Play(path);
}

void AppendCoverageLog(const QString& text)
{
    // Never through another user's link, never into a FIFO or a device.
    QFile f;
    if (!OpenPlainFileToAppendNoWait(ProgramFolder() + QStringLiteral("/covlog.txt"), f))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString entry = AppTitle + QLatin1Char(' ') + now.toString(QStringLiteral("MM-dd-yyyy"))
                          + QLatin1Char(' ') + now.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("\r\n")
                          + text + QStringLiteral("\r\n");
    f.write(StringToCp1251(entry));
}

void BindCoverageServices()
{
    CoverageRunHooks.askRedrawGrey = [](const CoverageTarget& t) { AskRedrawGrey(t); };
    CoverageRunHooks.playSound = [](int plotFlags) { PlayCompleteSound(plotFlags); };
    CoverageRunHooks.appendLog = [](const QString& text) { AppendCoverageLog(text); };
    CoverageRunHooks.drawAntennaPattern = [](const CoverageTarget& t, int16_t unit, const QString& file, float az,
                                             bool disc, bool large) { DrawAntennaPattern(t, unit, file, az, disc, large); };
}

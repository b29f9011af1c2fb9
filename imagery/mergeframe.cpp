#include "imagery/mergeframe.h"

#include "geo/corners.h"
#include "imagery/settings_vars.h"
#include "picture/companion.h"
#include "picture/picdoc.h"
#include "pictureread/readpicture.h"
#include "picture/settings_vars.h"
#include "picture/warp.h"
#include "platform/numeric.h"
#include "render/keep.h"
#include "runtime/download.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>

PictureBox* MergeTargetBox = nullptr;

int MergeTargetHeight()
{
    PicDoc* doc = PictureOfBox(MergeTargetBox);
    if (!MergeTargetBox || !doc)
        return 0;
    return int(MergeTargetBox->ScaleHeight());
}

namespace {

PicDoc* TakeTarget(PicDoc* target)
{
    MergeTargetBox = target ? target->Picture1 : nullptr;
    return target;
}

// The label of the main window's status bar, written directly (the status text
// stays as it is).
void SetStatusLabel(const QString& text)
{
    if (OperationHost)
        OperationHost->SetStatusLabel(text);
}

}  // namespace

QString UnreadPictures::Note(const QString& what) const
{
    if (names_.isEmpty())
        return {};
    QStringList shown;
    for (int i = 0; i < Count() && i < kUnreadNamesShown; ++i)
        shown << QStringLiteral("%1 (%2)").arg(names_[i], reasons_[i]);
    QString note = QStringLiteral("%1 %2: %3 — %4").arg(head_, what).arg(Count()).arg(shown.join(QStringLiteral(", ")));
    if (Count() > kUnreadNamesShown)
        note += QStringLiteral(" та ще %1").arg(Count() - kUnreadNamesShown);
    return note + QLatin1Char('.');
}

QString UnreadReasonText(const ReadRefusal& why)
{
    switch (why.outcome) {
    case DecodeOutcome::Unreadable:
        // Its decoder ended on the file by a crash, or by the processor time
        // its limits gave the picture, spent.
        if (why.signal == SIGXCPU)
            return QStringLiteral("програма читання витратила весь відведений їй процесорний час (%1)")
                .arg(SignalName(why.signal));
        if (why.signal != 0)
            return QStringLiteral("програма читання аварійно завершилася (%1)").arg(SignalName(why.signal));
        if (why.error == kNotPlainFile)
            return QStringLiteral("не звичайний файл");
        // No picture of a type the program reads: not a damaged one.
        return QStringLiteral("не вдається прочитати зображення");
    case DecodeOutcome::Damaged: return QStringLiteral("пошкоджений файл");
    case DecodeOutcome::TooLarge: return QStringLiteral("завелике зображення");
    case DecodeOutcome::NoMemory: return QStringLiteral("бракує пам'яті");
    case DecodeOutcome::NoDecoder: return QStringLiteral("немає програми читання зображень");
    case DecodeOutcome::Stopped: return QStringLiteral("читання зупинено");
    case DecodeOutcome::TimedOut: return QStringLiteral("вичерпано час читання");
    case DecodeOutcome::NoWorker: return QStringLiteral("читання не почалося");
    case DecodeOutcome::DecoderKilled:
        return SuspendingSignal(why.signal)
                   ? QStringLiteral("програму читання призупинено ззовні (%1)").arg(SignalName(why.signal))
                   : QStringLiteral("програму читання зупинено ззовні");
    case DecodeOutcome::DecoderBrokeOut: {
        // A file written is ended by its file-size limit; the rest by its filter.
        const int signal = why.signal != 0 ? why.signal : SIGSYS;
        return (signal == SIGXFSZ ? QStringLiteral("програма читання спробувала записати файл (%1)")
                                  : QStringLiteral("програма читання спробувала заборонену дію (%1)"))
            .arg(SignalName(signal));
    }
    case DecodeOutcome::DecoderOutOfRules: return QStringLiteral("програма читання відповіла не за своїми правилами");
    // Read, but what was to be made of it was not written (a sheet's JPEG).
    case DecodeOutcome::Picture: return QStringLiteral("не записано");
    }
    // An outcome of the decoder process not named above: its file was not read.
    return QStringLiteral("не прочитано");
}

QString CompanionCornersMissingText(const QString& picture, int given, int needed)
{
    return QStringLiteral("неповний калібрувальний файл %1: кутів %2 з %3")
        .arg(QFileInfo(CompanionPath(picture, QStringLiteral("dat"))).fileName())
        .arg(given)
        .arg(needed);
}

QString CompanionChangedText(const QString& picture)
{
    return QStringLiteral("калібрувальний файл %1 змінився під час об'єднання")
        .arg(QFileInfo(CompanionPath(picture, QStringLiteral("dat"))).fileName());
}

QString CompanionMissingText(const QString& picture)
{
    return QStringLiteral("немає калібрувального файлу %1")
        .arg(QFileInfo(CompanionPath(picture, QStringLiteral("dat"))).fileName());
}

QString CompanionNotOfAMapText(const QString& picture, int kind)
{
    return QStringLiteral("калібрувальний файл %1 не для карти (вид %2)")
        .arg(QFileInfo(CompanionPath(picture, QStringLiteral("dat"))).fileName())
        .arg(kind);
}

QString DownloadFailureWords(const DownloadFailure& failure)
{
    // A local file that could not be written says so itself.
    if (failure.reason.startsWith(QStringLiteral("Не вдалося")))
        return failure.reason;
    if (failure.answer == 0)
        return QStringLiteral("не вдалося підключитися до Інтернету: ") + failure.reason;
    if (failure.httpStatus >= 400)
        return QStringLiteral("сервер відповів HTTP %1").arg(failure.httpStatus);
    // The download routine's own words for an answer it refused.
    static const QRegularExpression wrongType(QStringLiteral("^the answer is no (\\w+) file$"));
    static const QRegularExpression tooLarge(QStringLiteral("^more than (\\d+) MB$"));
    if (const QRegularExpressionMatch m = wrongType.match(failure.reason); m.hasMatch())
        return QStringLiteral("відповідь не є файлом %1").arg(m.captured(1).toUpper());
    if (const QRegularExpressionMatch m = tooLarge.match(failure.reason); m.hasMatch())
        return QStringLiteral("відповідь більша за %1 МБ").arg(m.captured(1));
    return QStringLiteral("відповідь відхилено (") + failure.reason + QLatin1Char(')');
}

QString EndWithUnreadText(const QString& endStatus, const QString& note, bool drawn)
{
    if (note.isEmpty())
        return endStatus;
    QString end = endStatus;
    if (endStatus == QStringLiteral("Завершено."))
        end = drawn ? QStringLiteral("Завершено з пропусками.") : QStringLiteral("Нічого не намальовано.");
    return end + QLatin1Char(' ') + note;
}

bool LoadMergePicture(const QString& path, PixelArray& pixels, ReadRefusal* why)
{
    return ReadPictureToPixels(path, pixels, why);
}

MergeFrame::MergeFrame(PicDoc* target) : doc_(TakeTarget(target)), scope_(OperationCode::MergePictures) {}

MergeFrame::~MergeFrame()
{
    if (NoteCount() == 0)
        return;   // the scope's own end
    // The pictures not read are named in the end's own words, said once:
    // never "Завершено." first.
    const bool running = RunLevel != 0;
    if (running)
        NoteAtOperationEnd(EndWithUnreadText(OperationEndWords(), Notes(), drawn_));
    if (scope_.End() && running)
        return;
    SetStatus(EndWithUnreadText(StatusText, Notes(), drawn_));
}

QString MergeFrame::Notes() const
{
    QStringList notes;
    for (const UnreadPictures* list : {&unfetched_, &unread_, &skipped_})
        if (list->Count() > 0)
            notes << list->Note(unreadWhat_);
    return notes.join(QLatin1Char(' '));
}

void MergeFrame::Fail(const QString& reason)
{
    // Its own words at the end in place of "Зупинено користувачем.".
    RefuseOperation(reason);
}

bool MergeFrame::LoadTarget()
{
    return doc_ && doc_->dib && DibToPixels(doc_->dib, target_, false);
}

void MergeFrame::SourcePositions(const float sourceLats[4], const float sourceLons[4], int16_t kind, int32_t width,
                                 int32_t height, float x[4], float y[4]) const
{
    const float lats[4] = {doc_->lat1, doc_->lat2, doc_->lat3, doc_->lat4};
    const float lons[4] = {doc_->lon1, doc_->lon2, doc_->lon3, doc_->lon4};
    for (int c = 0; c < 4; ++c)
        LatLonToCornerPixel(sourceLats, sourceLons, kind, width, height, lats[c], lons[c], x[c], y[c]);
}

void MergeFrame::Warp(const PixelArray& source, const float x[4], const float y[4], int16_t mode, float contrast,
                      float brightness, bool nearest, bool nearWhite, bool quiet)
{
    WarpPixels(target_, 0, 0, target_.width, target_.height, source, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3],
               mode, contrast, brightness, quiet, nearest, nearWhite);
}

bool MergeFrame::Draw()
{
    if (RunLevel < 1 || !doc_ || !doc_->Picture1 || target_.width < 1)
        return false;
    ShowProgress(OperationProgress.ProgressTotal);
    PixelsToPicture(*doc_->Picture1, target_, 0);
    doc_->RefreshView();
    drawn_ = true;
    return true;
}

void MergeFrame::Keep(const QString& label, const QString& whyNothing)
{
    // With pictures not read, the end names them: that is why nothing was drawn.
    if (!drawn_ || (doc_ && PictureLeftAsItWas(doc_->Picture1)))
        NothingDrawn(label, whyNothing, NoteCount() > 0);
    else if (RunLevel > 0 && doc_)
        CommitOverlay(doc_->Picture1, label, whyNothing);
}

QStringList ListMergeFiles(const QString& folder, const QString& pattern)
{
    QDir dir(folder);
    dir.setFilter(QDir::Files | QDir::NoSymLinks);   // no hidden files either
    dir.setNameFilters({pattern});
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QFileInfo& f : dir.entryInfoList()) {
        if (f.isFile() && !f.isSymLink())
            paths << prefix + f.fileName();
    }
    return paths;
}

void MergePictures(PicDoc* target, int16_t mode)
{
    MergeFrame frame(target);
    if (!frame.LoadTarget())
        return;   // no bitmap: nothing is listed or merged
    const float targetLats[4] = {target->lat1, target->lat2, target->lat3, target->lat4};
    const float targetLons[4] = {target->lon1, target->lon2, target->lon3, target->lon4};

    // Counting pass: every matching name, the progress total.
    const QStringList names = ListMergeFiles(MergeFolder, MergeFileFilter);
    int count = 0;
    for (int i = 0; i < names.size() && RunLevel >= 1; ++i) {
        LetEventsRun();
        ++count;
    }
    OperationProgress.ProgressTotal = float(count);

    // Selection pass: the files whose companion gives a kind 1 or 2 area over the target.
    QStringList taken;
    int examined = 0;
    for (const QString& path : ListMergeFiles(MergeFolder, MergeFileFilter)) {
        if (RunLevel < 1)
            break;
        LetEventsRun();
        ShowProgress(float(++examined));
        float lats[5], lons[5];
        int corners = 0;
        const int16_t kind = ReadPictureCorners(path, lats, lons, &corners);
        if (kind != 1 && kind != 2) {
            // No georeference of a map: where it lies is not known. Left out, and named.
            frame.Skipped(QFileInfo(path).fileName(),
                          kind == 0 && !QFileInfo::exists(CompanionPath(path, QStringLiteral("dat")))
                              ? CompanionMissingText(path)
                              : CompanionNotOfAMapText(path, kind));
            continue;
        }
        if (corners < CornersNeeded(kind)) {
            // Where a damaged companion puts the picture is not known: left out, and said.
            frame.Unread(QFileInfo(path).fileName(), CompanionCornersMissingText(path, corners, CornersNeeded(kind)));
            continue;
        }
        if (AreasOverlap(targetLats, targetLons, lats + 1, lons + 1)) {
            taken << path;
            SetStatusLabel(QStringLiteral("%1/%2 - %3").arg(taken.size()).arg(count).arg(path));
        }
    }
    if (RunLevel == 0)
        return;

    frame.Operation().Restart(OperationCode::MergePictures);
    const QString status = StatusText;
    PixelArray source;
    for (int k = 1; k <= taken.size() && RunLevel >= 1; ++k) {
        const QString& path = taken[k - 1];
        ReadRefusal why;
        if (!LoadMergePicture(path, source, &why)) {
            frame.Unread(QFileInfo(path).fileName(), why);
            continue;
        }
        ShowProgress(2);
        SetStatusLabel(QStringLiteral("%1 %2/%3").arg(status).arg(k).arg(taken.size()));
        float lats[5], lons[5];
        int corners = 0;
        const int16_t kind = ReadPictureCorners(path, lats, lons, &corners);
        if (kind != 1 && kind != 2) {
            // Its companion changed since it was chosen: no longer one of a map.
            frame.Unread(QFileInfo(path).fileName(), CompanionChangedText(path));
            continue;
        }
        if (corners < CornersNeeded(kind)) {
            frame.Unread(QFileInfo(path).fileName(), CompanionCornersMissingText(path, corners, CornersNeeded(kind)));
            continue;
        }
        float x[4], y[4];
        frame.SourcePositions(lats + 1, lons + 1, kind, source.width, source.height, x, y);
        frame.Warp(source, x, y, mode, MergeContrast, MergeBrightness, true, PicSaveOptions.PngWhiteTrans);
        if (RunLevel < 1)
            break;
        frame.Draw();
    }
    // Nothing to draw: why, when no file was left out for its own reasons.
    QString why;
    if (count == 0)
        why = QStringLiteral("у теці %1 немає файлів %2").arg(MergeFolder, MergeFileFilter);
    else if (taken.isEmpty())
        why = QStringLiteral("жоден із файлів (%1) не лежить на цьому зображенні").arg(count);
    frame.Keep(QStringLiteral("об'єднане зображення"), why);
}

void SetMergedPicture(PicDoc* source, PicDoc* target, int16_t mode, bool useSettings, bool nearWhite)
{
    if (!target)
        return;
    MergeFrame frame(target);
    ShowProgress(2);
    LetEventsRun();
    if (!source || !PictureIsOpen(source) || RunLevel < 1)
        return;

    // The target's corners in the source, through the source's own kind and size.
    const PictureFrame sourceFrame = FrameOfPicture(source);
    const float lats[4] = {target->lat1, target->lat2, target->lat3, target->lat4};
    const float lons[4] = {target->lon1, target->lon2, target->lon3, target->lon4};
    float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c)
        LatLonToPixel(sourceFrame, lons[c], lats[c], x[c], y[c]);
    const float contrast = useSettings ? float(MergeContrast) : 1.0f;
    const float brightness = useSettings ? float(MergeBrightness) : 1.0f;

    if (!target->dib)
        target->PicSet();
    PixelArray sourcePixels;
    if (!source->dib || !DibToPixels(source->dib, sourcePixels, false) || !frame.LoadTarget())
        return;   // nothing merged, nothing asked
    frame.Warp(sourcePixels, x, y, mode, contrast, brightness, nearWhite, nearWhite);
    if (RunLevel > 0) {
        frame.Draw();
        frame.Keep(QStringLiteral("merged picture"));
    }
}

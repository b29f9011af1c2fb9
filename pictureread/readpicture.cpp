#include "pictureread/readpicture.h"

#include "runtime/interfacealive.h"
#include "pictureread/libraryread.h"
#include "pictureformats/formats.h"
#include "pictureformats/tiledecode.h"
#include "platform/memorylimit.h"
#include "platform/plainfile.h"
#include "platform/promptsink.h"
#include "platform/sealedfile.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

// ---- step 1: weigh ----

void Refuse(PictureWeighing& w, DecodeOutcome why)
{
    w.passed = false;
    w.refusal = why;
}

// The size the header declares, whether the bytes can hold it, the memory for
// it, and the decoder's limits, from the file open at file (of w.fif).
void WeighOpenFile(PictureWeighing& w, QIODevice& file, qint64 fileBytes)
{
    // Read by our own code: a picture larger than the program's pixel arrays
    // is refused before anything is decoded.
    w.declared = DeclaredPictureSize(w.fif, file);
    const QSize declared = w.declared;
    if (declared.isValid() && (declared.width() > MaxPixelArraySide || declared.height() > MaxPixelArraySide))
        return Refuse(w, DecodeOutcome::TooLarge);
    // A file that cannot hold the pixels it declares is a damaged one.
    // A small file's rows, where its type's weighing inflates them whole (a
    // PNG's), are kept for our reader: they are not inflated twice.
    QByteArray* rows = w.small ? &w.pngRows : nullptr;
    if (PictureFileDamaged(w.fif, file, rows)) {
        // Named, by its type's walk of the coded data where that names it.
        w.damage = WeighingDamage(w.fif, file);
        return Refuse(w, DecodeOutcome::Damaged);
    }
    // The bitmap and the picture box showing it, before anything is decoded.
    if (declared.isValid() && !MemoryFits(size_t(declared.width()) * size_t(declared.height()) * 8))
        return Refuse(w, DecodeOutcome::NoMemory);
    w.limits = DecodeLimitsFor(declared, fileBytes, DecodingBytesPerPixel(w.fif, file), DecodesSlowly(w.fif));
    w.expected.size = declared;
    w.passed = true;
}

// ---- step 3: decode ----

DecodedPicture RefusalOf(const PictureWeighing& w)
{
    DecodedPicture refused;
    refused.outcome = w.refusal;
    refused.error = w.openError;
    refused.damage = w.damage;
    // A size is told only as the header gave it.
    if (w.refusal == DecodeOutcome::TooLarge || w.refusal == DecodeOutcome::NoMemory)
        refused.size = w.declared;
    return refused;
}

DecodedPicture PictureRead(Dib dib, PictureDamage damage = PictureDamage::None)
{
    DecodedPicture read;
    read.outcome = dib                              ? DecodeOutcome::Picture
                   : damage != PictureDamage::None ? DecodeOutcome::Damaged
                                                   : DecodeOutcome::Unreadable;
    read.dib = dib;
    read.damage = dib ? PictureDamage::None : damage;
    if (dib)
        read.size = QSize(DibWidth(dib), DibHeight(dib));
    return read;
}

// A small file as our own reader of its type takes it (null: not taken).
Dib ReadOwnSmall(const PictureWeighing& w)
{
    return PictureFormatOf(w.fif).readSmall(w.bytes, {});
}

// A picture read in the program, refused when a pixel of it is past the file's
// colour table (a palette picture).
DecodedPicture InTable(const PictureWeighing& w, Dib dib)
{
    QBuffer file;
    file.setData(w.bytes);
    if (dib && file.open(QIODevice::ReadOnly) && ColourIndexPastTable(w.fif, file, dib)) {
        FreeDib(dib);
        return PictureRead(nullptr, PictureDamage::IndexPastTable);
    }
    return PictureRead(dib);
}

// A small JPEG or PNG that our own reader did not take, decoded in the program
// by the library on the copy without metadata; nothing (nullopt) when the copy
// cannot be made or holds wide samples, for the decoder process.
std::optional<DecodedPicture> DecodeLibraryCopy(const PictureWeighing& w)
{
    const QByteArray copy = SmallPictureCopy(w.bytes, w.fif, w.declared);
    if (copy.isEmpty())
        return std::nullopt;
    bool wide = false;
    PictureDamage damage = PictureDamage::None;
    Dib dib = DecodeCopyHere(copy, w.fif, &wide, &damage);
    if (wide)
        return std::nullopt;
    if (damage != PictureDamage::None)
        return PictureRead(nullptr, damage);
    // A file the library refused naming nothing: its data could not be decoded.
    if (!dib)
        return PictureRead(nullptr, PictureDamage::NotDecodable);
    return InTable(w, dib);
}

DecodedPicture DecodeInDecoder(const PictureWeighing& w, const PictureReadOptions& options)
{
    DecodeExpected expected = w.expected;
    // No person to stop a read that lasts: it ends when no answer came for its cap.
    if (options.reading == DecodeReading::Unattended)
        expected.capMs = UnattendedDecodeCapMs(w.limits);
    // A file read whole is handed over as the bytes weighed.
    // Else the decoder is handed the weighing's open file: the file decoded is
    // the file weighed, whatever stands at its name by now.
    // A sealed file is its bytes: it is handed over itself.
    const int file = w.file ? w.file->handle() : -1;
    DecodedPicture decoded = w.bytes.isEmpty() || w.sealed ? DecodeFileInChild(file, w.limits, options.stop, expected)
                                               : DecodeBytesInChild(w.bytes, file, w.limits, options.stop, expected);
    // A size is told only as a header gave it. Of a format whose size the
    // program reads, a header it could not read is a damaged one: the decoder's
    // "too large" is then the library's reading of a damaged header.
    if (decoded.outcome == DecodeOutcome::TooLarge && !expected.size.isValid() && SizeIsReadFromHeader(w.fif)) {
        decoded.outcome = DecodeOutcome::Unreadable;
        decoded.size = QSize();
    }
    return decoded;
}

// A read's picture, released unless it was taken (by whichever of the worker
// and the interface thread lets it go last).
struct HeldPicture {
    DecodedPicture read;
    bool taken = false;
    ~HeldPicture()
    {
        if (!taken)
            FreeDib(read.dib);
    }
};

// The weighing of a file past a small picture's bytes, open at open (read
// from its start): the decoder is handed this open file.
void WeighLargeOpenFile(PictureWeighing& w, std::shared_ptr<QFile> open, const QString& name)
{
    w.file = std::move(open);
    QFile& file = *w.file;
    w.fif = PictureOpenFileType(file, name);
    if (w.fif == FIF_UNKNOWN || !file.seek(0))
        return;
    WeighOpenFile(w, file, file.size());
}

// The weighing of the file open at open, as it is now (its size read from
// the open file; one read to a byte past a small picture's bound).
void WeighOpenedFile(PictureWeighing& w, std::shared_ptr<QFile> open, const QString& name)
{
    QFile& file = *open;
    if (file.size() <= kSmallPictureBytes) {
        // Read to one byte past the bound: a file that grew meanwhile is
        // weighed as it is now, from the file.
        const QByteArray bytes = file.read(kSmallPictureBytes + 1);
        if (bytes.size() <= kSmallPictureBytes) {
            w = WeighPictureBytes(bytes, name);
            w.file = std::move(open);
            return;
        }
    }
    WeighLargeOpenFile(w, std::move(open), name);
}

// Steps 2 and 3 for a weighed file.
DecodedPicture ReadWeighed(PictureWeighing& w, const PictureReadOptions& options);
// The InProgram route's decode: our reader of the type, else the library on
// the small copy; nothing where neither is sure of the file.
std::optional<DecodedPicture> DecodeInProgram(PictureWeighing& w);
// A small picture whose name and every byte the system holds in its cache
// (ReadCachedPlainFile), of a type the program decodes itself, weighed and
// decoded on the calling thread where the InProgram route takes it or the
// weighing refuses it; nothing otherwise (not cached, not small, another type,
// for the decoder process): the served read then reads it.
// kSmallPictureBytes and kSmallPictureSide bound its work to what no window
// notices, and handing it to a worker would cost more than the decode.
std::optional<DecodedPicture> ReadCachedSmallHere(const QString& path);
// A read run on a worker while the interface is served (RunWithInterfaceAlive),
// status its status line once it lasts; read keeps nothing of its caller's.
DecodedPicture ServedRead(const QString& status, std::function<DecodedPicture(const DecodeStop*)> read);

}  // namespace

PictureWeighing WeighPictureBytes(const QByteArray& bytes, const QString& name)
{
    PictureWeighing w;
    w.bytes = bytes;
    const FREE_IMAGE_FORMAT small = SmallFormat(bytes);
    w.fif = small != FIF_UNKNOWN ? small : PictureBytesType(bytes, name);
    if (w.fif == FIF_UNKNOWN)
        return w;
    w.small = small != FIF_UNKNOWN && bytes.size() <= kSmallPictureBytes;
    QBuffer memory;
    memory.setData(bytes);
    memory.open(QIODevice::ReadOnly);
    WeighOpenFile(w, memory, bytes.size());
    return w;
}

PictureWeighing WeighPictureFile(const QString& path)
{
    if (PictureFileAccessHook)
        PictureFileAccessHook(path);
    PictureWeighing w;
    // One open, without waiting (a named pipe put under the name is never
    // waited on for a writer), of a plain file only; its type, its size and
    // its bytes all come from that open file.
    // It stays open with the record: the decoder reads this open file.
    auto open = std::make_shared<QFile>();
    QFile& file = *open;
    int error = 0;
    if (path.isEmpty() || !OpenPlainFileNoWait(path, file, &error)) {
        w.openError = path.isEmpty() ? ENOENT : error != 0 ? error : kNotPlainFile;
        return w;
    }
    WeighOpenedFile(w, std::move(open), path);
    return w;
}

PictureRoute PictureRouteFor(const PictureWeighing& weighing, bool decoderOnly)
{
    if (!weighing.passed)
        return PictureRoute::Refused;
    return weighing.small && !decoderOnly ? PictureRoute::InProgram : PictureRoute::Decoder;
}

DecodedPicture ReadPictureHere(const QString& path, const PictureReadOptions& options)
{
    PictureWeighing w = WeighPictureFile(path);
    if (PictureWeighedHook)
        PictureWeighedHook(path);
    return ReadWeighed(w, options);
}

DecodedPicture ReadPictureBytesHere(const QByteArray& bytes, const PictureReadOptions& options)
{
    if (bytes.size() <= kSmallPictureBytes) {
        PictureWeighing w = WeighPictureBytes(bytes);
        return ReadWeighed(w, options);
    }
    // Handed over as a large file is: a sealed file of memory of its own,
    // weighed and decoded as the open file it is (the decoder's kept file of
    // bytes holds small pictures only).
    PictureWeighing w;
    std::shared_ptr<QFile> file = SealedFileHolding(bytes);
    if (!file) {
        w.refusal = DecodeOutcome::NoMemory;
        return ReadWeighed(w, options);
    }
    WeighLargeOpenFile(w, std::move(file), QString());
    w.sealed = true;
    return ReadWeighed(w, options);
}

DecodedPicture ReadPictureSealedFileHere(std::shared_ptr<QFile> file, const PictureReadOptions& options)
{
    PictureWeighing w;
    if (!file || !file->isOpen() || !IsSealedMemoryFile(file->handle()) || !file->seek(0))
        return ReadWeighed(w, options);
    WeighOpenedFile(w, std::move(file), QString());
    w.sealed = true;
    return ReadWeighed(w, options);
}

namespace {

std::optional<DecodedPicture> DecodeInProgram(PictureWeighing& w)
{
    // Our own reader of the format; for a JPEG or PNG it did not take, the
    // library on the copy without metadata.
    if (const auto ours = PictureFormatOf(w.fif).readSmall; ours)
        if (Dib own = ours(w.bytes, std::exchange(w.pngRows, {})))
            return InTable(w, own);
    return DecodeLibraryCopy(w);
}

std::optional<DecodedPicture> ReadCachedSmallHere(const QString& path)
{
    // A test that holds the read at its steps holds it on the worker.
    if (PictureFileAccessHook || PictureWeighedHook)
        return std::nullopt;
    QByteArray bytes;
    if (!ReadCachedPlainFile(path, kSmallPictureBytes, &bytes) || bytes.isEmpty())
        return std::nullopt;
    // Weighed as the served read weighs a small file's bytes (WeighOpenedFile).
    PictureWeighing w = WeighPictureBytes(bytes, path);
    // Only the types the program decodes itself (a small JPEG, PNG, GIF or BMP).
    if (!w.small)
        return std::nullopt;
    std::optional<DecodedPicture> read;
    switch (PictureRouteFor(w)) {
    case PictureRoute::Refused: read = RefusalOf(w); break;
    case PictureRoute::InProgram:
        // What the program's readers are not sure of goes to the decoder
        // process, from the worker.
        read = DecodeInProgram(w);
        break;
    case PictureRoute::Decoder: break;
    }
    if (read) {
        read->format = w.fif;
        read->fileBytes = bytes.size();
    }
    return read;
}

DecodedPicture ReadWeighed(PictureWeighing& w, const PictureReadOptions& options)
{
    std::optional<DecodedPicture> read;
    switch (PictureRouteFor(w, options.decoderOnly)) {
    case PictureRoute::Refused: read = RefusalOf(w); break;
    case PictureRoute::InProgram:
        // A file none of the program's readers is sure of goes on to the
        // decoder process with the same record.
        read = DecodeInProgram(w);
        break;
    case PictureRoute::Decoder: break;
    }
    if (!read)
        read = DecodeInDecoder(w, options);
    read->format = w.fif;
    read->fileBytes = !w.bytes.isEmpty() ? w.bytes.size() : w.file ? w.file->size() : -1;
    return *read;
}

}  // namespace

DecodedPicture ReadPictureServed(const QString& path, DecodeReading reading)
{
    // The worker reads the name as this thread means it: the working folder
    // may change (a project opened) while it reads.
    const QString file = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    // A person's open of a small picture the system holds in its cache is read
    // here: nothing in it waits. Inside a long operation (a merge's tiles) every
    // read goes to the worker, so that the window is served and Стій answered
    // between them.
    if (reading == DecodeReading::Attended)
        if (std::optional<DecodedPicture> quick = ReadCachedSmallHere(file))
            return std::move(*quick);
    return ServedRead(ReadingPictureText(path), [file, reading](const DecodeStop* stop) {
        return ReadPictureHere(file, {stop, reading});
    });
}

DecodedPicture ReadPictureBytesServed(const QByteArray& bytes, const QString& status, DecodeReading reading)
{
    return ServedRead(status, [bytes, reading](const DecodeStop* stop) {
        return ReadPictureBytesHere(bytes, {stop, reading});
    });
}

namespace {

DecodedPicture ServedRead(const QString& status, std::function<DecodedPicture(const DecodeStop*)> read)
{
    auto held = std::make_shared<HeldPicture>();
    auto stop = std::make_shared<DecodeStop>();
    const WorkAnswer answer = RunWithInterfaceAlive(
        status, [held, stop, read = std::move(read)] { held->read = read(stop.get()); }, [stop] { stop->Request(); });
    DecodedPicture result;
    switch (answer.end) {
    case WorkEnd::NotStarted:
        result.outcome = DecodeOutcome::NoWorker;
        result.error = answer.error;
        return result;
    case WorkEnd::Stopped:
        result.outcome = DecodeOutcome::Stopped;
        return result;
    case WorkEnd::Failed:
        // The read's own memory could not be had (said by whoever reads for the user).
        result.outcome = answer.error == ENOMEM ? DecodeOutcome::NoMemory : DecodeOutcome::Unreadable;
        return result;
    case WorkEnd::NotTaken:
        // A picture that came after a stop is not taken; any other answer stands.
        if (held->read.outcome == DecodeOutcome::Picture) {
            result.outcome = DecodeOutcome::Stopped;
            return result;
        }
        break;
    case WorkEnd::Taken: break;
    }
    held->taken = true;
    return held->read;
}

}  // namespace

Dib PictureOf(const DecodedPicture& read)
{
    return read.outcome == DecodeOutcome::Picture ? read.dib : nullptr;
}

QString ReadingPictureText(const QString& path)
{
    return QStringLiteral("Читання зображення %1...").arg(QFileInfo(path).fileName());
}

QString PictureDamagedText(const QString& path, PictureDamage damage, qint64 fileBytes)
{
    const QString what = PictureDamageWords(damage, fileBytes);
    return path + QStringLiteral("\r\nФайл зображення пошкоджений") + (what.isEmpty() ? QString() : QStringLiteral(": ") + what) +
           QStringLiteral(".");
}

QString PictureReadNotStartedText(const QString& path, int error)
{
    return QStringLiteral("Не вдалося почати читання зображення: %1.\r\n%2").arg(qt_error_string(error), path);
}

QString PictureTooLargeToDecodeText(const QString& path, int width, int height)
{
    return path + QStringLiteral("\r\nЗображення завелике для програми читання зображень: %1 x %2 пікселів; "
                                 "їй забракло пам'яті, відведеної для зображення такого розміру.")
                      .arg(width)
                      .arg(height);
}

QString SignalName(int signal)
{
    const char* abbrev = ::sigabbrev_np(signal);
    return abbrev ? QStringLiteral("SIG") + QLatin1String(abbrev) : QStringLiteral("%1").arg(signal);
}

bool SuspendingSignal(int signal)
{
    return signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

QString PictureReaderBrokeOutText(const QString& path, int signal)
{
    // A file written is ended by its file-size limit; the rest by its filter.
    const QString what = signal == SIGXFSZ
                             ? QStringLiteral("записати файл, а їй заборонено записувати будь-які файли")
                             : QStringLiteral("заборонену їй дію (запис чи вилучення файлу, мережу, запуск іншої "
                                              "програми, сигнал чи доступ до іншого процесу або системний виклик "
                                              "іншої архітектури)");
    return QStringLiteral("Програму читання зображень ovxpicdecode зупинено: читаючи файл, вона спробувала %2 "
                          "(сигнал %3). Файл, імовірно, створено навмисно, щоб зашкодити; його не відкрито.\r\n%1")
        .arg(path, what, SignalName(signal));
}

QString PictureReaderFailedText(const QString& path, int signal)
{
    if (signal == SIGXCPU)
        return QStringLiteral("Програму читання зображень ovxpicdecode зупинено: читаючи файл, вона витратила весь "
                              "процесорний час, відведений для зображення такого розміру (сигнал SIGXCPU). Файл, "
                              "імовірно, пошкоджений або створений навмисно; його не відкрито.\r\n%1")
            .arg(path);
    QString what;
    switch (signal) {
    case SIGSEGV: what = QStringLiteral("звернення до недоступної пам'яті"); break;
    case SIGBUS: what = QStringLiteral("звернення за межі відображеної пам'яті"); break;
    case SIGILL: what = QStringLiteral("недопустима команда процесора"); break;
    case SIGFPE: what = QStringLiteral("арифметична помилка"); break;
    case SIGABRT: what = QStringLiteral("бібліотека перервала свою роботу"); break;
    default: what = QStringLiteral("аварійне завершення"); break;
    }
    return QStringLiteral("Програма читання зображень ovxpicdecode аварійно завершилася, читаючи файл: %2 (сигнал "
                          "%3). Файл, імовірно, пошкоджений або створений навмисно; його не відкрито.\r\n%1")
        .arg(path, what, SignalName(signal));
}

QString PictureReaderOutOfRulesText(const QString& path, AnswerBreach breach)
{
    QString how;
    switch (breach) {
    case AnswerBreach::OtherRequest: how = QStringLiteral("її відповідь не на той запит, з яким до неї звернулися"); break;
    case AnswerBreach::Unlike: how = QStringLiteral("вона оголосила зображення, якого вона не надсилає"); break;
    case AnswerBreach::Size: how = QStringLiteral("вона назвала розмір зображення поза дозволеними межами"); break;
    case AnswerBreach::Short: how = QStringLiteral("вона завершилася, не надіславши всіх рядків зображення"); break;
    case AnswerBreach::More: how = QStringLiteral("вона надіслала більше, ніж належить її відповіді"); break;
    case AnswerBreach::Trickle:
        how = QStringLiteral("рядки зображення надходили від неї надто повільно або перестали надходити");
        break;
    case AnswerBreach::None: break;
    }
    return QStringLiteral("Програма читання зображень ovxpicdecode відповіла не за своїми правилами%2. Її завершено; "
                          "файл не відкрито. Файл, імовірно, пошкоджений або створений навмисно.\r\n%1")
        .arg(path, how.isEmpty() ? QString() : QStringLiteral(": ") + how);
}

QString PictureReaderSuspendedText(const QString& path, int signal)
{
    return QStringLiteral("Програму читання зображень ovxpicdecode призупинено ззовні (сигнал %2), поки вона читала "
                          "зображення; її завершено.\r\n%1\r\nФайл не перевірено; відкрийте його ще раз.")
        .arg(path, SignalName(signal));
}

DecodeReading ReadingForUser()
{
    // Inside a long operation (a merge, a sheet, a job) the read is one of
    // many that no one waits on by itself.
    return RunLevel != 0 ? DecodeReading::Unattended : DecodeReading::Attended;
}

Dib ReadPictureForUser(const QString& path, bool* reported)
{
    return PictureForUser(path, ReadPictureServed(path, ReadingForUser()), reported);
}

Dib PictureForUser(const QString& path, const DecodedPicture& decoded, bool* reported)
{
    if (reported)
        *reported = false;
    // The interface stays alive while the decoder works; a read the user
    // stopped needs no word more (the status line says it was stopped).
    const QSize s = decoded.size;
    switch (decoded.outcome) {
    case DecodeOutcome::Picture: return decoded.dib;
    case DecodeOutcome::Stopped: break;
    case DecodeOutcome::TooLarge:
        // The size only as the program's own reading of the header gave it.
        // Within the program's largest side, it is past what the decoder is
        // given for a picture of its size.
        CurrentFeedback().Ask(!s.isValid() ? PictureTooLargeText(path)
                              : s.width() <= MaxPixelArraySide && s.height() <= MaxPixelArraySide
                                  ? PictureTooLargeToDecodeText(path, s.width(), s.height())
                                  : PictureTooLargeText(path, s.width(), s.height()),
                              MsgStyle::Exclamation);
        break;
    case DecodeOutcome::NoMemory:
        ReportNotEnoughMemory(s.isValid() ? PictureMemoryWhat(s.width(), s.height()) : QStringLiteral("зображення"));
        break;
    case DecodeOutcome::TimedOut:
        // Not a damaged file: the reading was ended for time.
        CurrentFeedback().Ask(PictureReadTimedOutText(path), MsgStyle::Exclamation);
        break;
    case DecodeOutcome::DecoderKilled:
        // Not a damaged file either: the reader was stopped under it (ended,
        // or stopped and then ended here).
        CurrentFeedback().Ask(SuspendingSignal(decoded.signal) ? PictureReaderSuspendedText(path, decoded.signal)
                                                               : PictureReaderStoppedText(path),
                              MsgStyle::Exclamation);
        break;
    case DecodeOutcome::DecoderBrokeOut:
        // A file made to attack: said so, never as one merely damaged.
        CurrentFeedback().Ask(PictureReaderBrokeOutText(path, decoded.signal ? decoded.signal : SIGSYS),
                              MsgStyle::Exclamation);
        break;
    case DecodeOutcome::NoDecoder:
    case DecodeOutcome::NoWorker: {
        // Said once: a long operation reading picture after picture (a merge of
        // tiles) ends here with the reason, as for want of memory.
        const QString text = decoded.outcome == DecodeOutcome::NoDecoder ? PictureReaderMissingText()
                                                                          : PictureReadNotStartedText(path, decoded.error);
        RefuseOperation(text);
        CurrentFeedback().Ask(text, MsgStyle::Critical);
        break;
    }
    case DecodeOutcome::Damaged:
        CurrentFeedback().Ask(PictureDamagedText(path, decoded.damage, decoded.fileBytes), MsgStyle::Exclamation);
        break;
    case DecodeOutcome::DecoderOutOfRules:
        CurrentFeedback().Ask(PictureReaderOutOfRulesText(path, decoded.breach), MsgStyle::Exclamation);
        break;
    case DecodeOutcome::Unreadable:
        // A decoder that crashed on the file or spent its processor time:
        // told by what ended it.
        if (decoded.signal != 0) {
            CurrentFeedback().Ask(PictureReaderFailedText(path, decoded.signal), MsgStyle::Exclamation);
            break;
        }
        // A name that is there but is no file to read (a named pipe, a folder).
        if (decoded.error != kNotPlainFile)
            return nullptr;
        CurrentFeedback().Ask(NotPlainFileText(path), MsgStyle::Exclamation);
        break;
    }
    if (reported)
        *reported = true;
    return nullptr;
}

bool ReadPictureToPixels(const QString& path, PixelArray& pixels, ReadRefusal* why)
{
    const DecodedPicture decoded = ReadPictureUnattended(path);
    Dib dib = PictureOf(decoded);
    const bool ok = dib && DibToPixels(dib, pixels, false);
    FreeDib(dib);
    if (why)
        *why = ok ? ReadRefusal{} : decoded.outcome == DecodeOutcome::Picture ? ReadRefusal{DecodeOutcome::NoMemory}
                                                                            : RefusalOf(decoded);
    return ok;
}

QByteArray InProcessPictureBytes(const QByteArray& bytes)
{
    const PictureWeighing w = WeighPictureBytes(bytes);
    if (PictureRouteFor(w) != PictureRoute::InProgram)
        return {};
    if (!PictureFormatOf(w.fif).libraryCopy) {
        // Our own reader alone decodes a small file of the type, as it is.
        Dib own = ReadOwnSmall(w);
        const bool taken = own != nullptr;
        FreeDib(own);
        return taken ? bytes : QByteArray();
    }
    return SmallPictureCopy(bytes, w.fif, w.declared);
}

bool SmallPictureDecodesInProcess(const QByteArray& bytes)
{
    return !InProcessPictureBytes(bytes).isEmpty();
}

bool LoadImageToPixels(const QString& path, PixelArray& pixels)
{
    Dib dib = ReadPictureForUser(path);
    bool ok = dib && DibToPixels(dib, pixels, false);
    FreeDib(dib);
    return ok;
}

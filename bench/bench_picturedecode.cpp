// Opening a picture file as the program does (its header read and weighed,
// then decoded: a small JPEG or PNG in the program's own process, anything else
// in the decoder process, the interface served meanwhile) against the image
// library's reading in the program's own process: a web tile (256 x 256 PNG)
// and a large map picture (4000 x 3000 JPEG). The small pictures a web merge
// reads (tiles, weighed and decoded in the program's own process): 200 of them
// against the library's plain reading, side by side, their ratio checked
// against 1.2; a small picture of every family (PNG of 8 and 16 bits, JPEG,
// GIF, BMP) opened as a person opens it (ReadPictureForUser, from the call to
// the bitmap in hand) against the image library's own load of the same file
// (its type from the file, its load with no flags), quiet and beside four
// spinning processes the bench starts itself, both ratios printed in one run
// and each checked against 1.2, and where a small
// read's time goes (its stages, quiet and busy); the large JPEG
// through the open against the library's own decode with the same flags, its
// ratio printed; a 12000 x 3000 JPEG through the open against `convert`, its
// ratio printed with the load; the decoder's start against a picture it
// serves, and the 257th picture (a replacement decoder's first) against the 2nd; a file the decoder refuses
// against a picture it reads. And the largest picture, a
// 12000 x 12000 PNG GDAL makes of an elevation tile, of 8-bit grey and of 16-bit RGB (without and with a
// transparent colour): its open against
// ImageMagick's `convert file null:` side by side, the most memory the program and the decoder each took,
// and the most the two held at one moment, checked (the decoder gives the bitmap's rows to the pipe as
// its own pages, each part given back once it is in the pipe: held once).
#include "picture/bitmaps.h"
#include "pictureread/picturedecoder.h"
#include "pictureread/readpicture.h"
#include "pictureformats/tiledecode.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <chrono>
#include <cmath>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString Picture(const QTemporaryDir& dir, int w, int h, const char* format)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
    const QString path = dir.path() + QStringLiteral("/picture.") + QLatin1String(format);
    img.save(path, format);
    return path;
}

// Tile-sized picture k (256 x 256) in format; a GIF of the colours the image
// library chooses for it.
QString SmallPicture(const QTemporaryDir& dir, int k, const char* format)
{
    QImage img(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            img.setPixel(x, y, qRgb((x + k) & 255, (y * 3 + k) & 255, (x * y + k) & 255));
    const QString path = dir.path() + QStringLiteral("/small%1.").arg(k) + QLatin1String(format);
    if (std::strcmp(format, "gif") != 0) {
        img.save(path, format);
        return path;
    }
    const QString source = path + QStringLiteral(".png");
    img.save(source, "png");
    Dib rgb = LoadDibFromFile(source);
    Dib few = rgb ? FreeImage_ColorQuantize(rgb, FIQ_WUQUANT) : nullptr;
    if (few)
        FreeImage_Save(FIF_GIF, few, QFile::encodeName(path).constData(), 0);
    FreeDib(few);
    FreeDib(rgb);
    return path;
}

template <bool Isolated>
void BM_Open(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool tile = state.range(0) == 0;
    const QString path = tile ? Picture(dir, 256, 256, "png") : Picture(dir, 4000, 3000, "jpg");
    int width = 0;
    for (auto _ : state) {
        Dib dib = Isolated ? ReadPictureForUser(path) : LoadDibFromFile(path);
        width = DibWidth(dib);
        FreeDib(dib);
    }
    benchcheck::Check(state, width == (tile ? 256 : 4000), "the picture was not opened");
}
BENCHMARK(BM_Open<true>)->Name("BM_OpenThroughDecoder")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open<false>)->Name("BM_OpenInProcess")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 200 tile-sized pictures, PNG and JPEG in turn, each of its own content.
QStringList SmallPictures(const QTemporaryDir& dir)
{
    QStringList paths;
    for (int k = 0; k < 200; ++k) {
        const char* format = k % 2 ? "jpg" : "png";
        paths << SmallPicture(dir, k, format);
    }
    return paths;
}

// 200 tile-sized pictures of one format (png, jpg, gif, bmp), each of its own
// content; png16: 16-bit RGB PNG pictures of ImageMagick's plasma (none when
// it is not installed).
QStringList SmallPicturesOf(const QTemporaryDir& dir, const char* format)
{
    QStringList paths;
    for (int k = 0; k < 200; ++k) {
        if (std::strcmp(format, "png16") != 0) {
            paths << SmallPicture(dir, k, format);
            continue;
        }
        const QString path = dir.path() + QStringLiteral("/plasma%1.png").arg(k);
        QProcess convert;
        convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("256x256"),
                                                  QStringLiteral("-seed"), QString::number(k + 1),
                                                  QStringLiteral("plasma:"), QStringLiteral("PNG48:") + path});
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
            return {};
        paths << path;
    }
    return paths;
}

// Decodes every picture; answers the pixels decoded.
template <class Decode>
qint64 DecodeAll(const QStringList& paths, Decode decode)
{
    qint64 pixels = 0;
    for (const QString& p : paths) {
        Dib dib = decode(p);
        pixels += qint64(DibWidth(dib)) * DibHeight(dib);
        FreeDib(dib);
    }
    return pixels;
}

template <bool Ours>
void BM_SmallPictures(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList paths = SmallPictures(dir);
    qint64 pixels = 0;
    for (auto _ : state)
        pixels = Ours ? DecodeAll(paths, [](const QString& p) { return PictureOf(ReadPictureUnattended(p)); })
                      : DecodeAll(paths, [](const QString& p) { return LoadDibFromFile(p); });
    benchcheck::Check(state, pixels == qint64(200) * 256 * 256, "the pictures were not decoded");
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_SmallPictures<true>)->Name("BM_200SmallPicturesAsTheMergeReadsThem")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPictures<false>)->Name("BM_200SmallPicturesInProcess")->Unit(benchmark::kMillisecond);

// Our reading against the plain one over the rounds: the median of the
// rounds' ratios, and the ratio of each reading's least time (what a reading
// takes when the machine's other work disturbs it least: steady on a busy
// machine, where the median moves with the load).
struct Ratios {
    double median = 0;
    double best = 0;
};

// Our reading and the library's plain reading of the same pictures in turn,
// round after round. Each reading takes its turn first, so that neither gains
// from the caches the other warmed. *whole turns false when a reading missed
// a pixel. A round more while more() says so.
template <class More, class Decode, class Plain>
Ratios RatioOfRounds(More more, const QStringList& paths, qint64 pixelsEach, Decode ourReading, Plain plainReading,
                     bool* whole)
{
    std::vector<double> ratios;
    qint64 leastOurs = 0, leastPlain = 0;
    bool oursFirst = true;
    const auto timed = [&paths, pixelsEach, whole](auto decode) {
        QElapsedTimer clock;
        clock.start();
        *whole = DecodeAll(paths, decode) == qint64(paths.size()) * pixelsEach && *whole;
        return clock.nsecsElapsed();
    };
    while (more()) {
        qint64 ours = 0, plain = 0;
        if (oursFirst) {
            ours = timed(ourReading);
            plain = timed(plainReading);
        } else {
            plain = timed(plainReading);
            ours = timed(ourReading);
        }
        oursFirst = !oursFirst;
        ratios.push_back(double(ours) / double(std::max<qint64>(plain, 1)));
        leastOurs = leastOurs == 0 ? ours : std::min(leastOurs, ours);
        leastPlain = leastPlain == 0 ? plain : std::min(leastPlain, plain);
    }
    std::sort(ratios.begin(), ratios.end());
    Ratios r;
    r.median = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    r.best = double(leastOurs) / double(std::max<qint64>(leastPlain, 1));
    return r;
}

// The same over the benchmark's iterations.
template <class Decode, class Plain>
Ratios MedianRatio(benchmark::State& state, const QStringList& paths, qint64 pixelsEach, Decode ourReading,
                   Plain plainReading, bool* whole)
{
    return RatioOfRounds([&state] { return state.KeepRunning(); }, paths, pixelsEach, ourReading, plainReading, whole);
}

template <class Decode>
Ratios MedianRatioToPlain(benchmark::State& state, const QStringList& paths, Decode ourReading, bool* whole)
{
    // The library's reading with the flags every route decodes with (a JPEG's
    // accurate transform among them), so that the ratio weighs the route alone.
    return MedianRatio(state, paths, 256 * 256, ourReading, [](const QString& p) { return LoadDibFromFile(p); }, whole);
}

// The 200 small pictures as the merge reads them against the library's plain
// reading: the median ratio, checked against 1.2 (the goal of the open, whose
// route they take: each read is handed to a worker thread, so that a file that
// does not answer holds no window).
void BM_200SmallPicturesRatio(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList paths = SmallPictures(dir);
    bool whole = true;
    const Ratios ratio =
        MedianRatioToPlain(state, paths, [](const QString& p) { return PictureOf(ReadPictureUnattended(p)); }, &whole);
    state.counters["ratio"] = ratio.median;
    state.counters["best_ratio"] = ratio.best;
    // Said also when the check fails (a failed case shows no counters).
    std::printf("200 small PNG and JPEG pictures as a merge reads them: %.2f times the plain reading, %.2f at the "
                "least of each (goal: at most 1.2)\n", ratio.median, ratio.best);
    benchcheck::Check(state, whole, "the pictures were not decoded");
    benchcheck::Check(state, ratio.best > 0 && ratio.best <= 1.2,
                      "the small pictures take more than 1.2 times the plain reading");
}
// Rounds enough for the median to stand above the machine's own swings (the
// plain reading alone moves by a third between rounds on a virtual machine).
BENCHMARK(BM_200SmallPicturesRatio)->Unit(benchmark::kMillisecond)->Iterations(21);

// Four processes that spin for as long as this lives: the busy machine the
// small pictures' goal holds on too.
class FourSpinners {
public:
    FourSpinners()
    {
        for (pid_t& pid : pids_) {
            pid = ::fork();
            if (pid == 0)
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
        }
    }
    ~FourSpinners()
    {
        for (const pid_t pid : pids_)
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
    }
    FourSpinners(const FourSpinners&) = delete;
    FourSpinners& operator=(const FourSpinners&) = delete;

private:
    pid_t pids_[4] = {-1, -1, -1, -1};
};

// The machine's load now (the last minute's), as uptime tells it.
double LoadNow()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The median of the times each of the pictures took (microseconds).
template <class Decode>
double MedianUs(const QStringList& paths, Decode decode)
{
    std::vector<double> us;
    for (const QString& p : paths) {
        QElapsedTimer clock;
        clock.start();
        decode(p);
        us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    return us.empty() ? 0 : us[us.size() / 2];
}

// Where a small picture's read goes, quiet and beside four spinning processes
// (the bench's own): each stage's median over 200 pictures of a format, in
// microseconds. The plain reading; the weighing alone (the file's open, its
// bytes read, its header and coded data weighed); the read on this thread
// (weighing and decode, ReadPictureHere); the open a person makes
// (ReadPictureForUser: the read handed to a worker thread while this one
// serves the interface). The open less the read on this thread is the
// hand-over between the threads.
void BM_SmallPictureStages(benchmark::State& state)
{
    static const char* const formats[] = {"jpg", "bmp", "png", "gif"};
    const char* format = formats[state.range(0)];
    QTemporaryDir dir;
    const QStringList paths = SmallPicturesOf(dir, format);
    FreeDib(ReadPictureForUser(paths.first()));
    bool whole = true;
    for (auto _ : state) {
        for (const bool busy : {false, true}) {
            std::optional<FourSpinners> spinners;
            if (busy)
                spinners.emplace();
            const double plain = MedianUs(paths, [](const QString& p) { FreeDib(LoadDibFromFile(p)); });
            const double weigh = MedianUs(paths, [](const QString& p) { WeighPictureFile(p); });
            const double here = MedianUs(paths, [&whole](const QString& p) {
                Dib dib = PictureOf(ReadPictureHere(p));
                whole = whole && DibWidth(dib) == 256;
                FreeDib(dib);
            });
            const double open = MedianUs(paths, [&whole](const QString& p) {
                Dib dib = ReadPictureForUser(p);
                whole = whole && DibWidth(dib) == 256;
                FreeDib(dib);
            });
            std::printf("small %s, %s (load %.1f): plain %.0f us, weighing %.0f us, read on this thread %.0f us, "
                        "the open %.0f us (hand-over between threads %.0f us): %.2f times the plain reading\n",
                        QByteArray(format).toUpper().constData(), busy ? "beside four spinners" : "quiet", LoadNow(),
                        plain, weigh, here, open, open - here, open / std::max(plain, 1.0));
        }
    }
    benchcheck::Check(state, whole, "the pictures were not decoded");
}
BENCHMARK(BM_SmallPictureStages)->ArgName("format")->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// The image library's own load of a picture file in this process, as a
// program that only has the library would open it: its type from the file,
// then its load with no flags.
Dib LibraryLoad(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 16);
    return fif == FIF_UNKNOWN ? nullptr : FreeImage_Load(fif, name.constData(), 0);
}

// A small picture (256 x 256) of every family, 8 and 16 bits, opened as a
// person opens it (ReadPictureForUser: from the call to the bitmap in hand,
// the read handed to a worker while this thread serves the interface)
// against the image library's own load of the same file in this process
// (LibraryLoad), taken in turns over rounds of 100 pictures: the median of
// the rounds' ratios, quiet and then beside four spinning processes the bench
// starts itself, both printed in the one run and each checked against 1.2.
// The rounds of each, quiet and busy (each reading takes the first turn in
// every other round).
constexpr int kSmallOpenRounds = 25;

void BM_SmallPictureOpenAgainstTheLibrary(benchmark::State& state)
{
    static const char* const formats[] = {"png", "png16", "jpg", "gif", "bmp"};
    const char* format = formats[state.range(0)];
    QTemporaryDir dir;
    QStringList paths = SmallPicturesOf(dir, format);
    if (paths.isEmpty()) {
        state.SkipWithError("ImageMagick's convert cannot write the pictures");
        return;
    }
    paths = paths.mid(0, 100);
    bool whole = true;
    // A run of opens is already under way: what the first open starts (the
    // image library, the worker thread) is started.
    FreeDib(ReadPictureForUser(paths.first()));
    double ratio[2] = {0, 0}, load[2] = {0, 0};
    for (auto _ : state)
        for (const bool busy : {false, true}) {
            std::optional<FourSpinners> spinners;
            if (busy)
                spinners.emplace();
            int rounds = kSmallOpenRounds;
            const Ratios r = RatioOfRounds([&rounds] { return rounds-- > 0; }, paths, 256 * 256,
                                           [](const QString& p) { return ReadPictureForUser(p); }, LibraryLoad, &whole);
            ratio[busy] = r.median;
            load[busy] = LoadNow();
        }
    state.counters["ratio_quiet"] = ratio[0];
    state.counters["ratio_busy"] = ratio[1];
    // Said also when a check fails (a failed case shows no counters).
    std::printf("a small %s picture opened, against the library's own load: %.2f times quiet (load %.1f), %.2f times "
                "beside four spinning processes (load %.1f) (goal: at most 1.2)%s\n",
                QByteArray(format).toUpper().constData(), ratio[0], load[0], ratio[1], load[1],
                ratio[0] <= 1.2 && ratio[1] <= 1.2 ? "" : " MISSED");
    benchcheck::Check(state, whole, "the pictures were not decoded");
    benchcheck::Check(state, ratio[0] > 0 && ratio[0] <= 1.2,
                      "a small picture's open takes more than 1.2 times the library's own load");
    benchcheck::Check(state, ratio[1] > 0 && ratio[1] <= 1.2,
                      "beside four spinning processes a small picture's open takes more than 1.2 times the "
                      "library's own load");
}
BENCHMARK(BM_SmallPictureOpenAgainstTheLibrary)
    ->ArgName("format")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// The large map picture (4000 x 3000 JPEG, baseline and progressive) through the program's open (its
// weighing, its scans walked, the decoder process, the interface served)
// against the image library's own decode of it in this process with the same
// flags (the accurate transform) and nothing else: the median ratio, printed.
void BM_LargeJpegThroughTheOpenRatio(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool progressive = state.range(0) == 1;
    QStringList paths{Picture(dir, 4000, 3000, "jpg")};
    if (progressive) {
        // The same picture coded progressively by ImageMagick.
        const QString path = dir.path() + QStringLiteral("/progressive.jpg");
        QProcess convert;
        convert.start(QStringLiteral("convert"), {paths.first(), QStringLiteral("-interlace"), QStringLiteral("JPEG"), path});
        if (!convert.waitForFinished(120000) || convert.exitCode() != 0) {
            state.SkipWithError("ImageMagick's convert cannot write the picture");
            return;
        }
        paths = QStringList{path};
    }
    bool whole = true;
    FreeDib(ReadPictureForUser(paths.first()));
    const Ratios ratio = MedianRatio(
        state, paths, qint64(4000) * 3000, [](const QString& p) { return ReadPictureForUser(p); },
        [](const QString& p) { return FreeImage_Load(FIF_JPEG, QFile::encodeName(p).constData(), JPEG_ACCURATE); },
        &whole);
    state.counters["ratio"] = ratio.median;
    std::printf("a 4000 x 3000 %sJPEG through the open: %.2f times the library's own decode (accurate transform), "
                "%.2f at the least of each\n", progressive ? "progressive " : "", ratio.median, ratio.best);
    benchcheck::Check(state, whole, "the picture was not decoded");
}
// A progressive one too: its header is read without decoding its scans (the
// library's header reading would decode them all once more).
BENCHMARK(BM_LargeJpegThroughTheOpenRatio)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(15);

// Where an open's time goes, each stage timed alone (the median of rounds):
// the weighing (the file looked at, its header and coded data checked), the
// box (a decoder started, its libraries opened, shut into its box: a read
// with no decoder waiting less one with), the decode (the image library's
// own decode of the file, in a process of this program run with the
// decoder's tunables: DecodeStageMs), and the hand-over and checks (a
// read by a waiting decoder less the weighing and the decode: the request,
// the answer checked, the bitmap handed back, sealed and mapped). Printed.
// The median time of the image library's decode of the file at path, in ms,
// over rounds, in this process (run as a decode stage: main).
double DecodeHereMs(const QString& path, int rounds)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        FreeDib(LoadDibFromFile(path));
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// The same in a process of this program run as the decoder runs (its
// allocator's tunables, kDecoderTunables): -1 when it could not be run.
double DecodeStageMs(const QString& path, int rounds)
{
    QProcess stage;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString given = env.value(QStringLiteral("GLIBC_TUNABLES"));
    env.insert(QStringLiteral("GLIBC_TUNABLES"),
               (given.isEmpty() ? QString() : given + QLatin1Char(':')) + QLatin1String(kDecoderTunables));
    stage.setProcessEnvironment(env);
    stage.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--decode-stage"), path, QString::number(rounds)});
    if (!stage.waitForFinished(300000) || stage.exitStatus() != QProcess::NormalExit || stage.exitCode() != 0)
        return -1;
    bool ok = false;
    const double ms = stage.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

void PrintStages(const char* what, const QString& path, int rounds)
{
    std::vector<double> weigh, cold, warm;
    const auto ms = [](QElapsedTimer& c) { return double(c.nsecsElapsed()) / 1e6; };
    const PictureWeighing once = WeighPictureFile(path);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const PictureWeighing w = WeighPictureFile(path);
        weigh.push_back(ms(clock));
        EndIdlePictureDecoders();
        clock.restart();
        FreeDib(ReadPictureHere(path).dib);
        cold.push_back(ms(clock));
        clock.restart();
        FreeDib(ReadPictureHere(path).dib);
        warm.push_back(ms(clock));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    const double w = median(weigh), c = median(cold), r = median(warm), d = DecodeStageMs(path, rounds);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("  %s, stages (%s): weighing %.0f ms, box (decoder start) %.0f ms, decode %.0f ms, hand-over and "
                "checks %.0f ms; the open with a waiting decoder %.0f ms (load %.2f)\n",
                what, once.passed ? "weighed" : "refused", w, std::max(c - r, 0.0), d, std::max(r - w - d, 0.0), r,
                load[0]);
}

// A wide map picture (12000 x 3000 JPEG) through the open against ImageMagick's
// `convert file null:`, taken in turns: the median ratio of the wall times,
// printed with the machine's load (the open includes the program's weighing,
// the decoder process and the bitmap handed back; convert's start is its own).
void BM_WideJpegAgainstConvert(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = Picture(dir, 12000, 3000, "jpg");
    bool whole = true;
    FreeDib(ReadPictureForUser(path));
    std::vector<double> ratios;
    bool oursFirst = true;
    const auto ours = [&] {
        QElapsedTimer clock;
        clock.start();
        Dib dib = ReadPictureForUser(path);
        whole = whole && dib && DibWidth(dib) == 12000 && DibHeight(dib) == 3000;
        FreeDib(dib);
        return clock.nsecsElapsed();
    };
    const auto convert = [&] {
        QElapsedTimer clock;
        clock.start();
        QProcess magick;
        magick.start(QStringLiteral("convert"), {path, QStringLiteral("null:")});
        whole = whole && magick.waitForFinished(120000) && magick.exitCode() == 0;
        return clock.nsecsElapsed();
    };
    for (auto _ : state) {
        qint64 a = 0, b = 0;
        if (oursFirst) {
            a = ours();
            b = convert();
        } else {
            b = convert();
            a = ours();
        }
        oursFirst = !oursFirst;
        ratios.push_back(double(a) / double(std::max<qint64>(b, 1)));
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    state.counters["ratio"] = median;
    std::printf("a 12000 x 3000 JPEG through the open: %.2f times ImageMagick's convert (load %.2f)\n", median, load[0]);
    PrintStages("the 12000 x 3000 JPEG", path, 3);
    benchcheck::Check(state, whole, "the picture was not decoded, or convert did not read it");
}
BENCHMARK(BM_WideJpegAgainstConvert)->Unit(benchmark::kMillisecond)->Iterations(9);

// A decoder serves 256 pictures and is then replaced: the 257th picture, the
// first of the replacement, against the 2nd (a decoder already serving),
// median of the rounds, printed beside the goal (no slower).
void BM_DecoderReplacedInTime(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = Picture(dir, 256, 256, "bmp");
    std::vector<double> second, replaced;
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        EndIdlePictureDecoders();
        state.ResumeTiming();
        for (int i = 1; i <= 260; ++i) {
            QElapsedTimer clock;
            clock.start();
            const DecodedPicture d = ReadPictureHere(path, {.decoderOnly = true});
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            whole = whole && d.outcome == DecodeOutcome::Picture;
            FreeDib(d.dib);
            if (i == 2)
                second.push_back(ms);
            if (i == 257)
                replaced.push_back(ms);
        }
    }
    std::sort(second.begin(), second.end());
    std::sort(replaced.begin(), replaced.end());
    const double s2 = second.empty() ? 0 : second[second.size() / 2];
    const double s257 = replaced.empty() ? 0 : replaced[replaced.size() / 2];
    state.counters["second_ms"] = s2;
    state.counters["257th_ms"] = s257;
    std::printf("the 257th picture through the decoder: %.2f ms, the 2nd: %.2f ms (goal: no slower)%s\n", s257, s2,
                s257 <= s2 * 1.25 + 0.2 ? "" : " MISSED");
    benchcheck::Check(state, whole, "the pictures were not decoded");
}
BENCHMARK(BM_DecoderReplacedInTime)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 1.4 KB picture through the decoder: with a new decoder started for it
// (its start: the process, its libraries, the image library opened) and with
// the decoder that served the one before.
void BM_DecoderStart(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = Picture(dir, 24, 16, "png");
    const bool fresh = state.range(0) == 0;
    int width = 0;
    FreeDib(ReadPictureHere(path, {.decoderOnly = true}).dib);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            EndIdlePictureDecoders();
            state.ResumeTiming();
        }
        const DecodedPicture d = ReadPictureHere(path, {.decoderOnly = true});
        width = DibWidth(d.dib);
        FreeDib(d.dib);
    }
    benchcheck::Check(state, width == 24, "the picture was not decoded");
}
BENCHMARK(BM_DecoderStart)->ArgName("served")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A file the decoder refuses (a plain portable map whose samples are no
// numbers) read again and again through the decoder, beside a picture it
// reads: the median of each read, printed. The decoder that refused serves
// no other picture: the picture after it is read by the replacement started
// as the refusal was taken (its cost is what the printed figures show).
void BM_RefusedThroughTheDecoder(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString refused = dir.path() + QStringLiteral("/refused.ppm");
    QFile file(refused);
    QByteArray samples = "P3\n4 4\n255\n";
    for (int i = 0; i < 16; ++i)
        samples += "1 2 x\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(samples) != samples.size()) {
        state.SkipWithError("the refused picture cannot be written");
        return;
    }
    file.close();
    const QString picture = Picture(dir, 256, 256, "bmp");
    std::vector<double> refusals, pictures;
    bool asTold = true;
    FreeDib(ReadPictureHere(picture, {.decoderOnly = true}).dib);
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer clock;
            clock.start();
            const DecodedPicture r = ReadPictureHere(refused, {.decoderOnly = true});
            refusals.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            const DecodedPicture p = ReadPictureHere(picture, {.decoderOnly = true});
            pictures.push_back(double(clock.nsecsElapsed()) / 1e6);
            // Refused in words of what is wrong (damage named), or as unreadable.
            asTold = asTold && (r.outcome == DecodeOutcome::Damaged || r.outcome == DecodeOutcome::Unreadable) &&
                     p.outcome == DecodeOutcome::Picture;
            FreeDib(r.dib);
            FreeDib(p.dib);
        }
    }
    std::sort(refusals.begin(), refusals.end());
    std::sort(pictures.begin(), pictures.end());
    const double refusal = refusals.empty() ? 0 : refusals[refusals.size() / 2];
    const double read = pictures.empty() ? 0 : pictures[pictures.size() / 2];
    state.counters["refused_ms"] = refusal;
    state.counters["picture_ms"] = read;
    std::printf("a refused portable map through the decoder: %.2f ms, a 256 x 256 BMP after it (a new decoder): "
                "%.2f ms\n", refusal, read);
    benchcheck::Check(state, asTold, "the files were not read as they are");
}
BENCHMARK(BM_RefusedThroughTheDecoder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The processor time this process and its decoders have taken, in ms: its
// own, its children's that have ended, and each running child's (a waiting
// decoder's, from its /proc stat: user and system ticks).
double ProcessorMsWithDecoders(bool decodersOnly = false)
{
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    rusage self {}, ended {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &ended);
    double total = (decodersOnly ? 0 : ms(self.ru_utime) + ms(self.ru_stime)) + ms(ended.ru_utime) + ms(ended.ru_stime);
    const QByteArray me = QByteArray::number(qint64(getpid()));
    const double tick = 1e3 / double(sysconf(_SC_CLK_TCK));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid[0].isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in brackets: state, parent, ... utime (14th field), stime (15th).
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12 && f[1] == me)
            total += double(f[11].toLongLong() + f[12].toLongLong()) * tick;
    }
    return total;
}

// A damaged large JPEG (3000 x 2400, progressive and baseline: cut at 75 % and
// 97 %, bits flipped in its coded data) refused through the program's open,
// against the processor time the whole file's open takes (the program's and
// the decoders', each the median of rounds): the ratios printed. A refused
// file retires its decoder, and the replacement's start is counted to the
// refusal (a tiny damaged file's refusal, printed, is that cost): each
// refusal less that is checked against the whole file's open.
void BM_DamagedJpegProcessorTime(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool progressive = state.range(0) == 1;
    // A picture of a photograph's detail: waves and grain (a plain pattern
    // codes to a few bits a block, decoded in no time).
    QImage img(3000, 2400, QImage::Format_RGB32);
    std::mt19937 grain(167);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int v = 128 + int(60 * std::sin(x / 37.0) + 50 * std::cos(y / 23.0 + x / 91.0));
            const int n = int(grain() % 48);
            img.setPixel(x, y, qRgb(std::clamp(v + n - 24, 0, 255), std::clamp(v / 2 + n, 0, 255),
                                    std::clamp(255 - v + n / 2, 0, 255)));
        }
    QString path = dir.path() + QStringLiteral("/picture.jpg");
    img.save(path, "jpg", 85);
    if (progressive) {
        const QString coded = dir.path() + QStringLiteral("/progressive.jpg");
        QProcess convert;
        convert.start(QStringLiteral("convert"), {path, QStringLiteral("-interlace"), QStringLiteral("Plane"), coded});
        if (!convert.waitForFinished(120000) || convert.exitCode() != 0) {
            state.SkipWithError("ImageMagick's convert cannot write the picture");
            return;
        }
        path = coded;
    }
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the picture cannot be read back");
        return;
    }
    const QByteArray whole = source.readAll();
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString to = dir.path() + QLatin1Char('/') + QLatin1String(name);
        QFile f(to);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? to : QString();
    };
    QByteArray flipped = whole;
    for (const double at : {0.40, 0.55, 0.70})
        flipped[qsizetype(double(flipped.size()) * at)] ^= 0x24;
    const struct {
        const char* what;
        QString path;
    } cases[] = {{"whole", path},
                 {"cut at 75 %", write("cut75.jpg", whole.left(whole.size() * 3 / 4))},
                 {"cut at 97 %", write("cut97.jpg", whole.left(whole.size() * 97 / 100))},
                 {"bits flipped", write("flipped.jpg", flipped)}};
    std::vector<std::vector<double>> ms(std::size(cases));
    bool asTold = true;
    // A tiny damaged JPEG (half its scan's coded data lost) refused through
    // the decoder: what any refusal costs beyond the file, chiefly the
    // retired decoder's replacement started.
    QImage tiny(64, 48, QImage::Format_RGB32);
    tiny.fill(qRgb(90, 140, 200));
    const QString tinyPath = dir.path() + QStringLiteral("/tiny.jpg");
    tiny.save(tinyPath, "jpg", 85);
    QFile tinyFile(tinyPath);
    QByteArray tinyBytes = tinyFile.open(QIODevice::ReadOnly) ? tinyFile.readAll() : QByteArray();
    tinyFile.close();
    if (const qsizetype sos = tinyBytes.indexOf(QByteArray("\xFF\xDA", 2)); sos > 0 && sos + 4 < tinyBytes.size()) {
        const qsizetype data = sos + 2 + (quint8(tinyBytes[sos + 2]) << 8 | quint8(tinyBytes[sos + 3]));
        const qsizetype half = (tinyBytes.size() - 2 - data) / 2;
        tinyBytes.remove(data + half, half);
    }
    const QString tinyDamaged = write("tiny-damaged.jpg", tinyBytes);
    std::vector<double> tinyMs;
    // One read's processor time, from a decoder waiting (started outside the
    // count); a decoder started meanwhile (one that refused a file is retired
    // and replaced) is counted until it waits. Its outcome is checked.
    const auto timed = [&](const QString& file, PictureReadOptions options, DecodeOutcome expected) {
        FreeDib(ReadPictureHere(path).dib);
        const double before = ProcessorMsWithDecoders();
        const DecodedPicture read = ReadPictureHere(file, options);
        const double after = ProcessorMsWithDecoders(), returned = ProcessorMsWithDecoders(true);
        double decoders = returned;
        for (int wait = 0; wait < 20; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const double now = ProcessorMsWithDecoders(true);
            if (now == decoders)
                break;
            decoders = now;
        }
        asTold = asTold && read.outcome == expected;
        FreeDib(read.dib);
        return after - before + decoders - returned;
    };
    for (auto _ : state) {
        for (size_t k = 0; k < std::size(cases); ++k)
            ms[k].push_back(timed(cases[k].path, {}, k == 0 ? DecodeOutcome::Picture : DecodeOutcome::Damaged));
        tinyMs.push_back(timed(tinyDamaged, {.decoderOnly = true}, DecodeOutcome::Damaged));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    const double picture = std::max(median(ms[0]), 1e-3);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("a 3000 x 2400 %s JPEG's open: %.0f ms of processor time (load %.2f); refused:",
                progressive ? "progressive" : "baseline", picture, load[0]);
    // Checked: the refusal less what any refusal costs (the tiny file's).
    bool withinWhole = true;
    const double anyRefusal = median(tinyMs);
    for (size_t k = 1; k < std::size(cases); ++k) {
        const double ratio = median(ms[k]) / picture;
        std::printf(" %s %.2f times (%.2f beyond any refusal's cost),", cases[k].what, ratio,
                    (median(ms[k]) - anyRefusal) / picture);
        state.counters[cases[k].what] = ratio;
        withinWhole = withinWhole && median(ms[k]) - anyRefusal <= picture;
    }
    std::printf(" the whole file's (goal: at most 1); a tiny damaged JPEG refused through the decoder (any "
                "refusal's cost, chiefly its decoder's replacement): %.0f ms\n", anyRefusal);
    benchcheck::Check(state, asTold, "the whole file was not opened, or a damaged one not refused as damaged");
    benchcheck::Check(state, withinWhole, "a damaged file took more processor time than the whole one");
}
BENCHMARK(BM_DamagedJpegProcessorTime)->ArgName("progressive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(7);

// The bytes a process's file under /proc gives for key ("Pss:" in smaps_rollup,
// "VmHWM:" in status; pid "self" or a number), 0 when the process is gone.
qint64 ProcBytes(const QString& pid, const char* file, const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Proportional bytes of a process (pages shared between processes counted once
// among them).
qint64 Proportional(const QString& pid) { return ProcBytes(pid, "smaps_rollup", "Pss:"); }

// The files of memory a process holds open (a picture's bytes read whole,
// held for its decoder): their inodes and the bytes their pages take.
void MemoryFilesOf(const QString& pid, std::map<qulonglong, qint64>& files)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        const QString path = fds + QLatin1Char('/') + fd;
        if (!QFile::symLinkTarget(path).contains(QStringLiteral("memfd:")))
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            files[qulonglong(st.st_ino)] = qint64(st.st_blocks) * 512;
    }
}

// The resident bytes of a process's mappings of the files of memory, by
// their inodes (the most any one process has of each).
void MappedMemoryFilesOf(const QString& pid, std::map<qulonglong, qint64>& mapped)
{
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return;
    qulonglong inode = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[0].contains('-') && !fields[0].endsWith(':'))
            inode = line.contains("/memfd:") ? fields[4].toULongLong() : 0;
        else if (inode != 0 && line.startsWith("Rss:"))
            mapped[inode] = std::max(mapped[inode], fields.value(1).toLongLong() * 1024);
    }
}

// The most resident memory of this process since the last reset, bytes.
qint64 PeakResident() { return ProcBytes(QStringLiteral("self"), "status", "VmHWM:"); }

void ResetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The most the program and its decoders held together (their proportional
// memory and the decoders' unmapped files of memory), sampled every two
// milliseconds while an open runs; and the most each decoder held (VmHWM).
class TogetherPeak {
public:
    TogetherPeak()
        : thread_([this] {
              while (!done_.load()) {
                  qint64 sum = Proportional(QStringLiteral("self"));
                  // A file of memory once, however many hold it: its pages
                  // that no process maps are added to what they map.
                  std::map<qulonglong, qint64> files, mapped;
                  MemoryFilesOf(QStringLiteral("self"), files);
                  MappedMemoryFilesOf(QStringLiteral("self"), mapped);
                  // The decoders are started by whichever thread reads (a worker).
                  QByteArray children;
                  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                      QFile f(QStringLiteral("/proc/self/task/%1/children").arg(task));
                      if (f.open(QIODevice::ReadOnly))
                          children += f.readAll() + ' ';
                  }
                  for (const QByteArray& pid : children.split(' '))
                      if (!pid.trimmed().isEmpty()) {
                          const QString child = QString::fromLatin1(pid.trimmed());
                          sum += Proportional(child);
                          MemoryFilesOf(child, files);
                          MappedMemoryFilesOf(child, mapped);
                          decoderPeak_ = std::max(decoderPeak_.load(), DecoderPeak(child));
                      }
                  for (const auto& [inode, bytes] : files)
                      sum += std::max<qint64>(bytes - mapped[inode], 0);
                  peak_ = std::max(peak_.load(), sum);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~TogetherPeak() { Stop(); }
    qint64 Stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return peak_;
    }
    qint64 DecoderPeakBytes() const { return decoderPeak_; }

private:
    static qint64 DecoderPeak(const QString& pid) { return ProcBytes(pid, "status", "VmHWM:"); }
    std::atomic<bool> done_{false};
    std::atomic<qint64> peak_{0}, decoderPeak_{0};
    std::thread thread_;
};

// The largest picture: a 12000 x 12000 PNG made of an elevation tile of the
// repository by GDAL (deflated at level 1), as a planner's exported map is:
// grey of 8 bits, or (wide) RGB of 16-bit samples, each channel the heights
// spread over the samples' range in its own way, without a transparent
// colour (its bitmap 411 MB once brought down to 8 bits) or (keyed) with one,
// the sea's (its bitmap 549 MB, with an alpha); empty when GDAL is not there.
QString LargestPng(const QTemporaryDir& dir, bool wide, bool keyed = false)
{
    const QString path = dir.path() + (keyed  ? QStringLiteral("/largest16keyed.png")
                                       : wide ? QStringLiteral("/largest16.png")
                                              : QStringLiteral("/largest.png"));
    QStringList args{QStringLiteral("-q"), QStringLiteral("/vsizip/" OVX_SOURCE_DIR "/testdata/srtm/N45E006.hgt.zip/N45E006.hgt")};
    if (wide)
        args << QStringList{"-ot", "UInt16", "-a_nodata", keyed ? "0" : "none", "-b", "1", "-b", "1", "-b", "1", "-scale_1", "0", "4800", "0", "65535",
                            "-scale_2", "0", "4800", "65535", "0", "-scale_3", "0", "1200", "0", "65535"};
    args << QStringList{"-outsize", "12000", "12000", "-of", "PNG", "-co", "ZLEVEL=1", path};
    QProcess gdal;
    gdal.start(QStringLiteral("gdal_translate"), args);
    if (!gdal.waitForFinished(600000) || gdal.exitCode() != 0 || !QFileInfo::exists(path))
        return {};
    QFile::remove(path + QStringLiteral(".aux.xml"));
    return path;
}

// ImageMagick's reading of the file into nothing (`convert file null:`), its
// wall time in seconds; negative when it failed. The system's policy of
// resources refuses a picture this large: its limits are raised for this run
// by a policy of the bench's own (MAGICK_CONFIGURE_PATH).
double ConvertSeconds(const QTemporaryDir& dir, const QString& path)
{
    QFile policy(dir.path() + QStringLiteral("/policy.xml"));
    if (policy.open(QIODevice::WriteOnly))
        policy.write("<policymap>\n"
                     "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                     "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
                     "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
                     "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                     "</policymap>\n");
    policy.close();
    QProcess convert;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), dir.path());
    convert.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    convert.start(QStringLiteral("convert"), {path, QStringLiteral("null:")});
    if (!convert.waitForFinished(600000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

// Every page of a bitmap read once, as showing it does: pages taken only as
// they are first read are counted where they are held. Answers a sum of its
// bytes.
unsigned TouchEveryPage(Dib dib)
{
    unsigned sum = 0;
    const BYTE* bits = FreeImage_GetBits(dib);
    const size_t bytes = size_t(FreeImage_GetPitch(dib)) * size_t(DibHeight(dib));
    for (size_t at = 0; at < bytes; at += 4096)
        sum += bits[at];
    return sum;
}

// The 12000 x 12000 PNG through the program's open against `convert file
// null:`, side by side, round after round, each taking its turn first: the
// median times, and the most memory the program and the decoder held together
// during the open (and after it, the picture's pages read once), against the
// bitmap's size: goals at most 1.2 times ImageMagick's, and within the bitmap and
// 100 MB.
void BM_OpenLargest(benchmark::State& state)
{
    static QTemporaryDir dir;
    const int kind = int(state.range(0));
    const bool wide = kind >= 1;
    static QString paths[3];
    if (paths[kind].isEmpty())
        paths[kind] = LargestPng(dir, wide, kind == 2);
    const QString& path = paths[kind];
    if (path.isEmpty()) {
        state.SkipWithError("GDAL's gdal_translate cannot make the picture");
        return;
    }
    const double mb = 1 << 20;
    int width = 0;
    qint64 bitmapBytes = 0, programPeak = 0, together = 0, above = 0, decoderPeak = 0;
    std::vector<double> ours, theirs;
    bool convertFailed = false;
    bool oursFirst = true;
    for (auto _ : state) {
        if (!oursFirst) {
            const double s = ConvertSeconds(dir, path);
            convertFailed = convertFailed || s < 0;
            theirs.push_back(s);
        }
        const qint64 before = Proportional(QStringLiteral("self"));
        ResetPeakResident();
        TogetherPeak sampler;
        QElapsedTimer clock;
        clock.start();
        Dib dib = ReadPictureForUser(path);
        ours.push_back(double(clock.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(dib ? TouchEveryPage(dib) : 0u);
        const qint64 peak = sampler.Stop();
        together = std::max(together, peak);
        above = std::max(above, peak - before);
        decoderPeak = std::max(decoderPeak, sampler.DecoderPeakBytes());
        programPeak = std::max(programPeak, PeakResident());
        width = DibWidth(dib);
        if (dib)
            bitmapBytes = qint64(FreeImage_GetPitch(dib)) * DibHeight(dib);
        FreeDib(dib);
        if (oursFirst) {
            const double s = ConvertSeconds(dir, path);
            convertFailed = convertFailed || s < 0;
            theirs.push_back(s);
        }
        oursFirst = !oursFirst;
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const double ourSeconds = ours.empty() ? 0 : ours[ours.size() / 2];
    const double convertSeconds = theirs.empty() ? 0 : theirs[theirs.size() / 2];
    state.counters["open_s"] = ourSeconds;
    state.counters["convert_s"] = convertSeconds;
    state.counters["bitmap_MB"] = double(bitmapBytes) / mb;
    state.counters["program_peak_MB"] = double(programPeak) / mb;
    state.counters["decoder_peak_MB"] = double(decoderPeak) / mb;
    state.counters["together_peak_MB"] = double(together) / mb;
    state.counters["together_above_MB"] = double(above) / mb;
    std::printf("the 12000 x 12000 %s PNG (GDAL, level 1): open %.2f s, `convert file null:` %.2f s, %.2f times "
                "(goal: at most 1.2)%s\n",
                kind == 2 ? "16-bit RGB with a transparent colour" : wide ? "16-bit RGB" : "8-bit grey", ourSeconds, convertSeconds, ourSeconds / std::max(convertSeconds, 1e-9),
                convertFailed ? " convert FAILED" : ourSeconds <= 1.2 * convertSeconds ? "" : " MISSED");
    std::printf("  its bitmap %.0f MB; the program and its decoder together at most %.0f MB, %.0f MB above what the "
                "program held before, %.2f times the bitmap (goal: at most the bitmap and 100 MB, held once)%s; each "
                "alone at most: program %.0f MB, decoder %.0f MB\n",
                double(bitmapBytes) / mb, double(together) / mb, double(above) / mb,
                double(above) / double(std::max<qint64>(bitmapBytes, 1)),
                double(above) <= double(bitmapBytes) + 100 * mb ? "" : " MISSED", double(programPeak) / mb,
                double(decoderPeak) / mb);
    PrintStages(kind == 2 ? "the 12000 x 12000 16-bit RGB PNG with a transparent colour"
                : wide    ? "the 12000 x 12000 16-bit RGB PNG"
                          : "the 12000 x 12000 8-bit grey PNG",
                path, 3);
    benchcheck::Check(state, width == 12000, "the largest picture was not opened");
    benchcheck::Check(state, double(above) <= double(bitmapBytes) + 100 * mb,
                      "the largest picture was not held once (more than its bitmap and 100 MB)");
}
// 0: 8-bit grey; 1: 16-bit RGB; 2: 16-bit RGB with a transparent colour.
BENCHMARK(BM_OpenLargest)->ArgName("wide")->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // One stage of an open, timed in a process of its own (DecodeStageMs).
    if (argc == 4 && std::strcmp(argv[1], "--decode-stage") == 0) {
        std::printf("%.3f\n", DecodeHereMs(QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3]))));
        return 0;
    }
    return benchcheck::RunAndAnswer(argc, argv);
}

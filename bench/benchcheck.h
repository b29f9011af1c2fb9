// Every benchmark checks that the work it timed was done (a result, a count, a
// file): a check that fails is named on standard error, its case is marked as an
// error in the table, and the program ends with a non-zero status. A benchmark
// that returns at once must not pass as a fast one.
#pragma once
#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdarg>
#include <cstdio>

namespace benchcheck {

inline int& Failures()
{
    static int failures = 0;
    return failures;
}

// Names the failure on standard error and makes the exit status non-zero.
inline void Fail(const char* fmt, ...)
{
    std::va_list a;
    va_start(a, fmt);
    std::fputs("BENCHMARK FAILED: ", stderr);
    std::vfprintf(stderr, fmt, a);
    std::fputc('\n', stderr);
    va_end(a);
    std::fflush(stderr);
    ++Failures();
}

// False (and the failure counted) when ok is false.
inline bool Check(bool ok, const char* what)
{
    if (!ok)
        Fail("%s", what);
    return ok;
}

// The same for a Google Benchmark case: the case is also marked as an error, which
// ends its timed loop at the next turn.
inline bool Check(benchmark::State& state, bool ok, const char* what)
{
    if (ok)
        return true;
    if (!state.error_occurred()) {
        Fail("%s", what);
        state.SkipWithError(what);
    }
    return false;
}

// The pixels that differ between two pictures (every pixel when the sizes differ):
// what a drawing left on its picture.
inline long ChangedPixels(const QImage& before, const QImage& after)
{
    if (before.size() != after.size())
        return long(after.width()) * after.height();
    const QImage a = before.convertToFormat(QImage::Format_RGB32), b = after.convertToFormat(QImage::Format_RGB32);
    long changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            changed += (p[x] & 0xFFFFFF) != (q[x] & 0xFFFFFF);
    }
    return changed;
}

// 0 when every check held, 1 otherwise.
inline int ExitStatus()
{
    return Failures() == 0 ? 0 : 1;
}

// Runs the cases registered (after the command line), and answers the exit status:
// non-zero when a check failed, the command line was not understood or no case ran.
inline int RunAndAnswer(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ran == 0)
        Fail("no benchmark case ran");
    return ExitStatus();
}

}  // namespace benchcheck

// The main function of a benchmark program without its own start-up.
#define OVX_BENCH_MAIN() \
    int main(int argc, char** argv) { return benchcheck::RunAndAnswer(argc, argv); }

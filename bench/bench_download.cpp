// The download routine against the curl command-line tool: 25 MB from a loopback
// HTTP server, written to a local file. The routine counts 1024-byte blocks and
// serves the event queue after each; the rate shows what that costs.
#include "runtime/download.h"
#include "runtime/operation.h"
#include "bench/benchcheck.h"
#include "bench/loopback_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kFileBytes = 25LL * 1024 * 1024;

using benchsupport::LoopbackServer;

LoopbackServer& Server()
{
    static LoopbackServer server(kFileBytes, QStringLiteral("big.bin"));
    return server;
}

void BM_DownloadFile25MB(benchmark::State& state)
{
    LoopbackServer& s = Server();
    if (!benchcheck::Check(state, !s.url.isEmpty(), "no loopback server"))
        return;
    const QString local = s.dir.path() + "/routine.bin";
    for (auto _ : state) {
        RunLevel = 19;   // the caller's running operation
        QFile::remove(local);
        const qint16 r = DownloadFile(s.url, local, QString(), false, false, true);
        benchcheck::Check(state, r == 1 && QFile(local).size() == kFileBytes, "the download failed or is short");
    }
    RunLevel = 0;
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_DownloadFile25MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CurlCommandLine25MB(benchmark::State& state)
{
    benchsupport::CurlCommandLine(state, Server(), kFileBytes);
}
BENCHMARK(BM_CurlCommandLine25MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}

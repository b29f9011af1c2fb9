// The updater's transfer routine against the curl command-line tool: a 50 MB
// archive from a loopback HTTP server. The routine hands curl's data on in 256-byte
// blocks and serves the event queue after each; the rate shows what that costs.
#include "bench/benchcheck.h"
#include "bench/loopback_server.h"
#include "updater/fetch.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kArchiveBytes = 50LL * 1024 * 1024;
const QString kArchive = QStringLiteral("ovx1168ukr.zip");

benchsupport::LoopbackServer& Server()
{
    static benchsupport::LoopbackServer server(kArchiveBytes, kArchive);
    return server;
}

void BM_FetchSiteFile50MB(benchmark::State& state)
{
    benchsupport::LoopbackServer& s = Server();
    if (!benchcheck::Check(state, !s.url.isEmpty(), "no loopback server"))
        return;
    UpdateSite = s.base;
    const QString local = s.dir.path() + "/fetched.zip";
    for (auto _ : state) {
        QFile::remove(local);
        benchcheck::Check(state, FetchSiteFile(kArchive, local) == 1 && QFile(local).size() == kArchiveBytes,
                          "the fetch failed or its file is short");
    }
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}
BENCHMARK(BM_FetchSiteFile50MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CurlCommandLine50MB(benchmark::State& state)
{
    benchsupport::CurlCommandLine(state, Server(), kArchiveBytes);
}
BENCHMARK(BM_CurlCommandLine50MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}

// The download routine against the curl command-line tool: 25 MB from a loopback
// HTTP server, written to a local file. The routine counts 1024-byte blocks and
// serves the event queue after each; the rate shows what that costs.
#include "runtime/download.h"
#include "runtime/operation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr qint64 kFileBytes = 25LL * 1024 * 1024;

struct LoopbackServer {
    QTemporaryDir dir;
    QProcess proc;
    QString url;

    LoopbackServer()
    {
        QByteArray data(kFileBytes, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        QFile f(dir.path() + "/big.bin");
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        f.close();
        const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        proc.start(python, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir.path()});
        proc.waitForStarted(10000);
        QByteArray out;
        const QRegularExpression portRe("port (\\d+)");
        for (int i = 0; i < 100; ++i) {
            proc.waitForReadyRead(100);
            out += proc.readAllStandardOutput();
            const auto m = portRe.match(QString::fromLatin1(out));
            if (m.hasMatch()) {
                url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(m.captured(1));
                break;
            }
        }
    }
    ~LoopbackServer()
    {
        proc.kill();
        proc.waitForFinished(5000);
    }
};

LoopbackServer& Server()
{
    static LoopbackServer server;
    return server;
}

void BM_DownloadFile25MB(benchmark::State& state)
{
    LoopbackServer& s = Server();
    if (s.url.isEmpty()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const QString local = s.dir.path() + "/routine.bin";
    for (auto _ : state) {
        RunLevel = 19;   // the caller's running operation
        const qint16 r = DownloadFile(s.url, local, QString(), false, false, true);
        if (r != 1 || QFile(local).size() != kFileBytes)
            state.SkipWithError("download failed");
    }
    RunLevel = 0;
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_DownloadFile25MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CurlCommandLine25MB(benchmark::State& state)
{
    LoopbackServer& s = Server();
    if (s.url.isEmpty()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const QString local = s.dir.path() + "/tool.bin";
    for (auto _ : state) {
        if (QProcess::execute("curl", {"-s", "-o", local, s.url}) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_CurlCommandLine25MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

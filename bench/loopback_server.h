// A loopback HTTP server for the transfer benchmarks: Python's http.server over a
// temporary folder holding one file of random bytes.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench/benchcheck.h"

namespace benchsupport {

struct LoopbackServer {
    QTemporaryDir dir;
    QProcess proc;
    QString base;   // "http://127.0.0.1:<port>/", empty when the server did not start
    QString url;    // base + the file's name

    LoopbackServer(qint64 bytes, const QString& name)
    {
        QByteArray data(bytes, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        QFile f(dir.path() + "/" + name);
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
                base = QStringLiteral("http://127.0.0.1:%1/").arg(m.captured(1));
                url = base + name;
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

// The curl command-line tool fetching the server's file bytes long into the
// server's folder, once per iteration: the yardstick of the transfer benchmarks.
inline void CurlCommandLine(benchmark::State& state, LoopbackServer& s, qint64 bytes)
{
    if (!benchcheck::Check(state, !s.url.isEmpty(), "no loopback server"))
        return;
    const QString local = s.dir.path() + "/tool.bin";
    for (auto _ : state) {
        QFile::remove(local);
        benchcheck::Check(state, QProcess::execute("curl", {"-s", "-o", local, s.url}) == 0 && QFile(local).size() == bytes,
                          "curl failed or its file is short");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace benchsupport

// Start-up reads from the per-user settings store with 100 and with 100,000 keys:
// the first lookup loads the file (its parse grows with the keys), the 80 lookups
// of a start-up after it cost the same whatever the count.
#include "runtime/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {
constexpr int kReads = 80;
const QString kApp = QStringLiteral("OrvantaBench");

void writeStore(int keys)
{
    QByteArray ini = "[Settings]\n";
    for (int i = 0; i < keys; ++i)
        ini += "SettingKey" + QByteArray::number(i) + "=value " + QByteArray::number(i * 7) + "\n";
    QDir().mkpath(QFileInfo(RegistryFilePath(kApp)).absolutePath());
    QFile f(RegistryFilePath(kApp));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(ini);
}

// Load and 80 lookups, as a start-up does (the file is rewritten each time so it loads anew).
void BM_StartupWithKeys(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const int keys = int(state.range(0));
    int round = 0;
    QString last;
    for (auto _ : state) {
        state.PauseTiming();
        writeStore(keys + (round++ % 2));   // another length: the index is rebuilt
        state.ResumeTiming();
        for (int i = 0; i < kReads; ++i)
            benchmark::DoNotOptimize(last = RegistryGet(kApp, QStringLiteral("Settings"), QStringLiteral("SETTINGKEY") + QString::number(i), {}));
    }
    benchcheck::Check(state, last == QStringLiteral("value %1").arg((kReads - 1) * 7), "a lookup did not find its value");
}
BENCHMARK(BM_StartupWithKeys)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

// The 80 lookups alone, once the store is loaded.
void BM_LookupsAfterLoad(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    writeStore(int(state.range(0)));
    RegistryGet(kApp, QStringLiteral("Settings"), QStringLiteral("x"), {});
    QString last;
    for (auto _ : state)
        for (int i = 0; i < kReads; ++i)
            benchmark::DoNotOptimize(last = RegistryGet(kApp, QStringLiteral("Settings"), QStringLiteral("SETTINGKEY") + QString::number(i), {}));
    benchcheck::Check(state, last == QStringLiteral("value %1").arg((kReads - 1) * 7), "a lookup did not find its value");
}
BENCHMARK(BM_LookupsAfterLoad)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
}  // namespace

OVX_BENCH_MAIN()

// The settings writes of a close: about 80 SaveIniSetting calls, each rewriting a
// settings file of about 100 lines (through a temporary file and a rename).
#include "runtime/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {
constexpr int kLines = 100;
constexpr int kWrites = 80;

QByteArray settingsFile()
{
    QByteArray bytes;
    for (int i = 0; i < kLines; ++i) {
        if (i)
            bytes += "\r\n";
        bytes += "SettingKey" + QByteArray::number(i) + "\tC:/Program Files/Orvanta/value " + QByteArray::number(i * 7);
    }
    return bytes;
}

void BM_CloseWritesIntoFileStore(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsFilePath = dir.path() + QStringLiteral("/ovx.ini");
    const QByteArray initial = settingsFile();
    QStringList keys;
    for (int i = 0; i < kWrites; ++i)
        keys << QStringLiteral("settingkey") + QString::number((i * 37) % kLines);
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile f(SettingsFilePath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(initial);
        f.close();
        state.ResumeTiming();
        for (int i = 0; i < kWrites; ++i)
            saved = SaveIniSetting(keys[i], QString::number(i * 1.5)) && saved;
    }
    benchcheck::Check(state, saved && GetIniSetting(keys[kWrites - 1], QString()) == QString::number((kWrites - 1) * 1.5),
                      "a setting was not written");
    state.counters["writes"] = benchmark::Counter(double(state.iterations()) * kWrites, benchmark::Counter::kIsRate);
    SettingsFilePath.clear();
}
BENCHMARK(BM_CloseWritesIntoFileStore)->Unit(benchmark::kMillisecond);

void BM_StartupReadsFromFileStore(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsFilePath = dir.path() + QStringLiteral("/ovx.ini");
    QFile f(SettingsFilePath);
    f.open(QIODevice::WriteOnly);
    f.write(settingsFile());
    f.close();
    QString last;
    for (auto _ : state)
        for (int i = 0; i < kWrites; ++i)
            benchmark::DoNotOptimize(last = GetIniSetting(QStringLiteral("SETTINGKEY") + QString::number(i), QString()));
    benchcheck::Check(state, last.endsWith(QStringLiteral("value %1").arg((kWrites - 1) * 7)), "a setting was not found");
    SettingsFilePath.clear();
}
BENCHMARK(BM_StartupReadsFromFileStore)->Unit(benchmark::kMillisecond);
}  // namespace

OVX_BENCH_MAIN()

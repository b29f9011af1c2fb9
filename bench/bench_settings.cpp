// The settings writes of a close: about 80 SaveIniSetting calls, each rewriting a
// settings file of about 100 lines (through a temporary file and a rename); and
// the close's one write of its settings into a store of 49 MB (the per-user store
// and the program folder's file).
#include "runtime/registry.h"
#include "runtime/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

namespace {
// Four benchmarks time the settings calls, three writing and one reading. The global
// SettingsFilePath chooses the store: a path names a file of tab-separated lines, and the per-user
// store is used with it cleared. The writing benchmarks put the starting file back with the clock
// paused, so each iteration does the same work, and read one value back after the loop. Those that
// set the path clear it at the end, because their temporary folder is deleted on return.
constexpr int kLines = 100;
constexpr int kWrites = 80;

QByteArray settingsFile()
{
    QByteArray bytes;
    for (int i = 0; i < kLines; ++i) {
        if (i)
            bytes += "\r\n";
        // The line break goes before every line but the first, so the file ends without one. The
        // number in the value is seven times that in the key, which lets a reader check that it
        // got the right line.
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
    // 37 and 100 share no factor, so the 80 keys are all different and scattered through the file:
    // 0, 37, 74, 11 and so on. They are in lower case while the file has "SettingKey".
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
        // The call stands left of &&, so a failed write is remembered but the remaining writes
        // still run.
        for (int i = 0; i < kWrites; ++i)
            saved = SaveIniSetting(keys[i], QString::number(i * 1.5)) && saved;
    }
    // The last key is settingkey23 (79 * 37 = 2923) and its value 118.5. As no key repeats, no
    // other write of the iteration touches it.
    benchcheck::Check(state, saved && GetIniSetting(keys[kWrites - 1], QString()) == QString::number((kWrites - 1) * 1.5),
                      "a setting was not written");
    // kIsRate divides the total by the elapsed time, giving writes per second.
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
    // The last key read is number 79, whose value ends in 553. The file spells it "SettingKey79",
    // so this passes only if the lookup ignores case.
    benchcheck::Check(state, last.endsWith(QStringLiteral("value %1").arg((kWrites - 1) * 7)), "a setting was not found");
    SettingsFilePath.clear();
}
BENCHMARK(BM_StartupReadsFromFileStore)->Unit(benchmark::kMillisecond);
// The close's 70 pairs, as one SaveIniSettings.
QList<QPair<QString, QString>> ClosePairs()
{
    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < 70; ++i)
        pairs.append({QStringLiteral("CloseKey%1").arg(i), QString::number(i * 2.5)});
    return pairs;
}

// 51,380,224 bytes. The stores are filled until they reach at least this size, so a file that ends
// up larger has kept its bulk.
constexpr qint64 kLargeStore = qint64(49) << 20;

// A per-user store of 49 MB: a million settings of other sections (what years of
// another program's use, or a damaged file, leave) around the program's own.
void BM_CloseIntoALargeUserStore(benchmark::State& state)
{
    QTemporaryDir home;
    // The variable must be set before RegistryFilePath is asked for the path, so that the store
    // lands in the temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    SettingsFilePath.clear();
    const QString path = RegistryFilePath(QString::fromLatin1(kRegistryApp));
    QByteArray store = "[Settings]\nHomeLat=50.25\n\n[Other]\n";
    for (int i = 0; store.size() < kLargeStore; ++i)
        store += "OtherKey" + QByteArray::number(i) + "=C:/Program Files/Other/value number " + QByteArray::number(i) + "\n";
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto pairs = ClosePairs();
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(store);
        f.close();
        state.ResumeTiming();
        saved = SaveIniSettings(pairs) && saved;
    }
    // Pair 69 holds 69 * 2.5 = 172.5. The size is checked too, since a rewrite that kept only the
    // program's own settings would still return the right value.
    benchcheck::Check(state, saved && GetIniSetting(QStringLiteral("closekey69"), {}) == QStringLiteral("172.5") &&
                                 QFileInfo(path).size() > kLargeStore,
                      "the settings were not written, or the store lost its other sections");
}
BENCHMARK(BM_CloseIntoALargeUserStore)->Unit(benchmark::kMillisecond)->Iterations(3);

// The program folder's "ovx.ini" of 49 MB.
void BM_CloseIntoALargeFileStore(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsFilePath = dir.path() + QStringLiteral("/ovx.ini");
    // This store has no section headers: its lines are a key, a tab and a value, with the break
    // written before each added line.
    QByteArray store = "HomeLat\t50.25";
    for (int i = 0; store.size() < kLargeStore; ++i)
        store += "\r\nOtherKey" + QByteArray::number(i) + "\tC:/Program Files/Other/value number " + QByteArray::number(i);
    const auto pairs = ClosePairs();
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile f(SettingsFilePath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(store);
        f.close();
        state.ResumeTiming();
        saved = SaveIniSettings(pairs) && saved;
    }
    benchcheck::Check(state, saved && GetIniSetting(QStringLiteral("closekey69"), {}) == QStringLiteral("172.5") &&
                                 QFileInfo(SettingsFilePath).size() > kLargeStore,
                      "the settings were not written, or the file lost its other lines");
    SettingsFilePath.clear();
}
BENCHMARK(BM_CloseIntoALargeFileStore)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

OVX_BENCH_MAIN()

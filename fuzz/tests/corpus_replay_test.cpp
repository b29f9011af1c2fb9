// The fuzz targets over their seed corpora: every file of fuzz/corpus/<target>/ goes
// through the target's entry as the fuzzer would give it; a crash or a broken
// promise of a reader fails the case and names the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#define OVX_FUZZ_ENTRIES(X) X(aprs) X(udp) X(netfile) X(csvset) X(unzip) X(picture)
#define OVX_DECLARE_ENTRY(t) extern "C" int FuzzEntry_##t(const uint8_t* data, size_t size);
OVX_FUZZ_ENTRIES(OVX_DECLARE_ENTRY)

namespace {

struct FuzzTarget {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};
#define OVX_TARGET_ROW(t) FuzzTarget{#t, FuzzEntry_##t},
const FuzzTarget kTargets[] = {OVX_FUZZ_ENTRIES(OVX_TARGET_ROW)};

const QString kFuzzDir = QStringLiteral(OVX_SOURCE_DIR "/fuzz");

} // namespace

TEST(FuzzCorpus, EveryTargetTakesEveryFileOfItsCorpus)
{
    for (const FuzzTarget& t : kTargets) {
        const QDir corpus(kFuzzDir + QStringLiteral("/corpus/") + QLatin1String(t.name));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        EXPECT_GE(files.size(), 3) << t.name << ": a corpus of a few seeds at least";
        for (const QString& name : files) {
            QFile f(corpus.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
            const QByteArray bytes = f.readAll();
            try {
                t.entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            } catch (const std::exception& e) {
                ADD_FAILURE() << t.name << "/" << qPrintable(name) << ": " << e.what();
            }
        }
    }
}

// A target added to the fuzz build without its corpus, or left out of this replay,
// is not replayed: every fuzz/<name>_fuzz.cpp has its corpus and its row here.
TEST(FuzzCorpus, EveryTargetIsReplayed)
{
    std::set<std::string> replayed;
    for (const FuzzTarget& t : kTargets)
        replayed.insert(t.name);
    std::set<std::string> sources, corpora;
    for (const QString& file : QDir(kFuzzDir).entryList({QStringLiteral("*_fuzz.cpp")}, QDir::Files))
        sources.insert(file.chopped(int(sizeof("_fuzz.cpp")) - 1).toStdString());
    for (const QString& dir : QDir(kFuzzDir + QStringLiteral("/corpus")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        corpora.insert(dir.toStdString());
    EXPECT_EQ(sources, replayed);
    EXPECT_EQ(corpora, replayed);
}

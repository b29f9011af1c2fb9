// Arbitrary bytes as a CSV project set: the input, cut at each byte 0x1E, gives the
// main file and then its data files ("_Network", "_Unit", "_System", "_NetData"),
// those not given being absent. A set read to its end writes back as a set that
// reads to its end again.
#include "fuzz/fuzzinput.h"
#include "network/csvset.h"
#include "network/netmodel.h"
#include "terrain/mapmodel.h"

#include <QLocale>

namespace {

// Writes the parts of the input as the files of a set whose main file is mainPath.
void WriteSet(const QString& mainPath, const QByteArray& input)
{
    const std::array<QString, 4> data = CsvDataFileNames(mainPath);
    const QList<QByteArray> parts = input.split('\x1e');
    for (int i = 0; i < 5; ++i) {
        const QString path = i == 0 ? mainPath : data[size_t(i - 1)];
        if (i < parts.size())
            fuzzinput::WriteBytes(path, parts[i]);
        else
            QFile::remove(path);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzinput::Expect;
    const fuzzinput::AnsweredPrompts answered(fuzzinput::Dismissed());
    // The program always holds a network (a new one at start); a set that sizes
    // none leaves it.
    InitNetData(1, 1, 1);
    const QString folder = fuzzinput::TargetDir(QStringLiteral("csvset"));
    const QString mainPath = folder + QStringLiteral("/set.csv");
    WriteSet(mainPath, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const CsvReadResult read = ReadCsvSet(mainPath);
    Expect(read.end != CsvReadEnd::Failed || !read.error.isEmpty(), "a failed read says why");
    if (read.end != CsvReadEnd::Read)
        return 0;

    const QChar separator = QLocale().decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
    const QString againPath = folder + QStringLiteral("/again.csv");
    const CsvSetFiles set = BuildCsvSet(againPath, separator, MapFileName, read.pictures, read.landFile);
    if (!set.refused.isEmpty())
        return 0;   // a file name the set cannot carry back: said, nothing written
    for (size_t i = 0; i < set.paths.size(); ++i)
        fuzzinput::WriteBytes(set.paths[i], set.bytes[i]);
    const CsvReadResult again = ReadCsvSet(againPath);
    Expect(again.end == CsvReadEnd::Read, "a set read to its end writes back readable to its end",
           again.error.isEmpty() ? QStringLiteral("stopped silently") : again.error);
    return 0;
}

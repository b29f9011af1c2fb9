// Arbitrary bytes as a binary project file (".net"). A file read whole writes back
// as a file that reads whole again and writes the same bytes once more.
#include "fuzz/fuzzinput.h"
#include "network/netfile.h"
#include "network/netmodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzinput::Expect;
    // The program always holds a network (a new one at start); a file that sizes
    // none (a map file's mark) leaves it.
    InitNetData(1, 1, 1);
    const NetFileReadResult read = ReadNetFileBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    Expect(read.ok || !read.error.isEmpty(), "a damaged file says what the damage is");
    if (!read.ok)
        return 0;
    QByteArray written;
    QString error;
    if (!WriteNetFileBytes(read.mapFile, read.pictures, read.clutterFile, &written, &error))
        return 0;   // a text too long for the format: said, nothing written
    const NetFileReadResult again = ReadNetFileBytes(written);
    Expect(again.ok, "a project read whole writes back readable", again.error);
    QByteArray rewritten;
    Expect(WriteNetFileBytes(again.mapFile, again.pictures, again.clutterFile, &rewritten, &error),
           "a project written once writes again");
    Expect(rewritten == written, "what was written reads back to the same bytes");
    return 0;
}

// A file the user names, read within its format's bound: what is read, and
// what each kind of refusal says about the file.
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Made(const QString& name, const QByteArray& bytes)
{
    const QString path = testsupport::scratchDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(testsupport::writeBytes(path, bytes));
    return path;
}

}  // namespace

TEST(PlainFileBounded, ReadsUpToItsBoundAndRefusesEveryOtherKindOfFileByWhatItIs)
{
    const QString dir = testsupport::scratchDir();
    const QByteArray bytes(5000, 'x');
    const QString whole = Made(QStringLiteral("whole.txt"), bytes);

    PlainFileRead r = ReadPlainFileBounded(whole, 5000);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.bytes, bytes);
    EXPECT_EQ(r.size, 5000);

    // One byte past the bound: refused by its size, nothing kept.
    r = ReadPlainFileBounded(whole, 4999);
    EXPECT_EQ(r.fault, PlainReadFault::TooLarge);
    EXPECT_EQ(r.size, 5000);
    EXPECT_EQ(r.bound, 4999);
    EXPECT_TRUE(r.bytes.isEmpty());

    // A 10 GB sparse file: refused by its size before a byte is read.
    const QString sparse = dir + QStringLiteral("/sparse.txt");
    {
        const int fd = ::open(QFile::encodeName(sparse).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(10) << 30), 0);
        ::close(fd);
    }
    r = ReadPlainFileBounded(sparse, readbound::kStationList);
    EXPECT_EQ(r.fault, PlainReadFault::TooLarge);
    EXPECT_EQ(r.size, qint64(10) << 30);

    // A device under a link, a named pipe, a folder: what stands there, unread.
    const QString device = dir + QStringLiteral("/zero.txt");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(device).constData()), 0);
    r = ReadPlainFileBounded(device, readbound::kSettings);
    EXPECT_EQ(r.fault, PlainReadFault::NotPlain);
    EXPECT_TRUE(S_ISCHR(r.mode));
    const QString fifo = dir + QStringLiteral("/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    r = ReadPlainFileBounded(fifo, readbound::kSettings);
    EXPECT_EQ(r.fault, PlainReadFault::NotPlain);
    EXPECT_TRUE(S_ISFIFO(r.mode));
    r = ReadPlainFileBounded(dir, readbound::kSettings);
    EXPECT_EQ(r.fault, PlainReadFault::NotPlain);
    EXPECT_TRUE(S_ISDIR(r.mode));

    r = ReadPlainFileBounded(dir + QStringLiteral("/none.txt"), readbound::kSettings);
    EXPECT_EQ(r.fault, PlainReadFault::CannotOpen);
    EXPECT_EQ(r.error, ENOENT);

    // The same held in a buffer for a reader that takes lines.
    QBuffer buffer;
    EXPECT_TRUE(ReadPlainFileIntoBuffer(whole, 5000, buffer));
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_EQ(buffer.readAll(), bytes);
    EXPECT_FALSE(ReadPlainFileIntoBuffer(sparse, 5000, buffer, &r));
    EXPECT_EQ(r.fault, PlainReadFault::TooLarge);
    EXPECT_FALSE(buffer.isOpen());

    // A reader that takes pieces at places opens within its bound alike.
    QFile file;
    int error = 0;
    qint64 size = 0;
    EXPECT_FALSE(OpenPlainFileBounded(sparse, file, readbound::kSrtmTile, &error, nullptr, &size));
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(size, qint64(10) << 30);
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(OpenPlainFileBounded(whole, file, 5000, &error));
}

// A file that grows while it is read stops being read one piece past its
// bound and is refused as the large file it has become.
TEST(PlainFileBounded, AFileGrowingWhileReadIsCutOffPastItsBound)
{
    const QString path = Made(QStringLiteral("growing.log"), QByteArray(1 << 20, 'a'));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread grower([&] {
        off_t size = 1 << 20;
        while (!stop && size < (off_t(64) << 30)) {
            size += off_t(64) << 20;
            if (::ftruncate(fd, size) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Until the grower has taken the file past the bound, reads may find it
    // small; once past, each read refuses it by the size it has.
    PlainFileRead r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);   // reached only on a failure
    while ((r = ReadPlainFileBounded(path, 256 << 20)).ok() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    grower.join();
    ::close(fd);
    EXPECT_EQ(r.fault, PlainReadFault::TooLarge);
    EXPECT_GT(r.size, 256 << 20);
    EXPECT_TRUE(r.bytes.isEmpty());
}

namespace {

// Every line of a file as PlainLineFile gives them: what came and the line's number.
struct LineSeen {
    PlainLineFile::Got got;
    QByteArray line;
    qint64 number;
    bool operator==(const LineSeen&) const = default;
};

std::vector<LineSeen> AllLines(PlainLineFile& file)
{
    std::vector<LineSeen> seen;
    QByteArray line;
    for (PlainLineFile::Got got; (got = file.Next(line)) != PlainLineFile::Got::End;)
        seen.push_back({got, line, file.LineNumber()});
    return seen;
}

}  // namespace

// A file read a line at a time, each line within its bound: a longer line is
// told with its number, its first bytes kept and its rest passed over, and the
// lines after it read on.
TEST(PlainLineFile, EachLineWithinItsBoundALongerOneToldWithItsNumber)
{
    using Got = PlainLineFile::Got;
    struct Case {
        const char* what;
        QByteArray text;
        std::vector<LineSeen> lines;
        qint64 faultLine;   // the first line past the bound, 0 for none
    };
    const Case cases[] = {
        {"lines within the bound, a carriage return kept, the last without an end", "ab\r\ncd\nlast",
         {{Got::Line, "ab\r", 1}, {Got::Line, "cd", 2}, {Got::Line, "last", 3}}, 0},
        {"a line at the bound, one past it, one far past it", "12345\n123456\nok\n" + QByteArray(100000, 'z') + "\nend",
         {{Got::Line, "12345", 1}, {Got::TooLong, "12345", 2}, {Got::Line, "ok", 3}, {Got::TooLong, "zzzzz", 4},
          {Got::Line, "end", 5}},
         2},
        {"a last line past the bound, without an end", "a\n1234567",
         {{Got::Line, "a", 1}, {Got::TooLong, "12345", 2}}, 2},
        {"empty lines", "\n\n", {{Got::Line, "", 1}, {Got::Line, "", 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainLineFile file;
        ASSERT_TRUE(file.Open(Made(QStringLiteral("lines.txt"), c.text), 5));
        EXPECT_EQ(AllLines(file), c.lines);
        EXPECT_TRUE(file.AtEnd());
        EXPECT_FALSE(file.RanOn());
        EXPECT_EQ(file.LineFault().line, c.faultLine);
        EXPECT_EQ(file.LineFault().fault, c.faultLine ? PlainReadFault::LineTooLong : PlainReadFault::None);
        // Read again from the first line, alike.
        ASSERT_TRUE(file.Rewind());
        EXPECT_EQ(AllLines(file), c.lines);
    }
}

// A file of any size opens; one whose first line has no end (10 GB of zeros)
// ends there, after no more than the run-on is read. What is not a plain file,
// or past a bound given for the whole file, is not opened.
TEST(PlainLineFile, AFileWithoutLinesEndsAtItsFirstAndOnlyPlainFilesOpen)
{
    const QString dir = testsupport::scratchDir();
    const QString sparse = dir + QStringLiteral("/zeros.log");
    {
        const int fd = ::open(QFile::encodeName(sparse).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(10) << 30), 0);
        ::close(fd);
    }
    PlainLineFile file;
    PlainFileRead why;
    ASSERT_TRUE(file.Open(sparse, 4096, &why));
    EXPECT_EQ(why.size, qint64(10) << 30);
    QByteArray line;
    EXPECT_EQ(file.Next(line), PlainLineFile::Got::TooLong);
    EXPECT_EQ(line, QByteArray(4096, '\0'));
    EXPECT_TRUE(file.RanOn());
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.Next(line), PlainLineFile::Got::End);
    EXPECT_LE(file.Pos(), 4096 + 1 + readbound::kLineRunOn);
    EXPECT_EQ(file.LineFault().line, 1);

    EXPECT_FALSE(file.Open(sparse, 4096, &why, PlainLineFile::Reach::SizeAtOpen, readbound::kMiB));
    EXPECT_EQ(why.fault, PlainReadFault::TooLarge);
    EXPECT_EQ(why.size, qint64(10) << 30);

    const QString fifo = dir + QStringLiteral("/pipe.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(file.Open(fifo, 4096, &why));
    EXPECT_EQ(why.fault, PlainReadFault::NotPlain);
    EXPECT_TRUE(S_ISFIFO(why.mode));
    const QString device = dir + QStringLiteral("/zero.log");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(device).constData()), 0);
    EXPECT_FALSE(file.Open(device, 4096, &why));
    EXPECT_EQ(why.fault, PlainReadFault::NotPlain);
    EXPECT_TRUE(S_ISCHR(why.mode));
    EXPECT_FALSE(file.Open(dir + QStringLiteral("/none.log"), 4096, &why));
    EXPECT_EQ(why.fault, PlainReadFault::CannotOpen);
}

// What is written after the open: a file read up to its size at the open
// ends there; a log followed as it is written reads on.
TEST(PlainLineFile, AFileGrowingAfterItsOpenIsReadNoFurtherThanItsSizeThenUnlessFollowed)
{
    for (const PlainLineFile::Reach reach : {PlainLineFile::Reach::SizeAtOpen, PlainLineFile::Reach::GrowingLog}) {
        const bool follows = reach == PlainLineFile::Reach::GrowingLog;
        SCOPED_TRACE(follows ? "followed" : "up to its size at the open");
        const QString path = Made(QStringLiteral("growing.log"), "a\nb\n");
        PlainLineFile file;
        ASSERT_TRUE(file.Open(path, 16, nullptr, reach));
        QByteArray line;
        EXPECT_EQ(file.Next(line), PlainLineFile::Got::Line);
        QFile more(path);
        ASSERT_TRUE(more.open(QIODevice::Append));
        more.write("c\n" + QByteArray(1 << 20, 'd') + "\n");
        more.close();
        EXPECT_EQ(file.Next(line), PlainLineFile::Got::Line);
        EXPECT_EQ(line, "b");
        EXPECT_EQ(file.Next(line), follows ? PlainLineFile::Got::Line : PlainLineFile::Got::End);
        EXPECT_EQ(file.AtEnd(), !follows);
        EXPECT_EQ(file.Pos(), follows ? 6 : 4);
    }
}

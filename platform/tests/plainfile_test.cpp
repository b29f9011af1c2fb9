// A file the user names, read within its format's bound: what is read, and
// what each kind of refusal says about the file.
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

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
    for (int i = 0; i < 1000; ++i) {
        r = ReadPlainFileBounded(path, 256 << 20);
        if (!r.ok())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    grower.join();
    ::close(fd);
    EXPECT_EQ(r.fault, PlainReadFault::TooLarge);
    EXPECT_GT(r.size, 256 << 20);
    EXPECT_TRUE(r.bytes.isEmpty());
}

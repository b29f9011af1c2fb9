/*
 * Tests the text file helpers: reading one delimited line at a time into a list of fields,
 * splitting paths, listing a folder by pattern and opening a file. The line reader takes
 * successive lines from an open device, fills the caller's list and returns how many fields it
 * found, or a special value for a line that is too long. Lists are filled with "stale" beforehand
 * so that a field the reader leaves untouched shows up.
 */
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "testing/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::scratchDir;
using testsupport::writeBytes;

namespace {
// Splits one line with room for max fields; answers the count and the fields filled.
std::pair<int, QStringList> split(const QByteArray& line, int kind, int max = 6)
{
    QBuffer buf;
    buf.setData(line);
    buf.open(QIODevice::ReadOnly);
    // The size of the list is the limit on fields: the reader gets no other maximum.
    QStringList fields(max, QStringLiteral("stale"));
    const int n = ReadDelimitedLine(buf, fields, kind);
    return {n, fields.mid(0, n)};
}
}  // namespace

TEST(DelimitedLine, QuotingSeparatorsAndLimits)
{
    struct Case {
        QByteArray line;
        // 0 splits at commas, 5 at semicolons and 1 at TABs, so with 5 the line "a,b;c" gives
        // "a,b" and "c".
        int kind;
        // Fields past the limit are dropped, not joined to the last one: with 3, "a,b,c,d,e" ends
        // at "c".
        int max;
        // A quoted field loses its outer quotes and each doubled quote inside becomes one, so a
        // line of four quotes gives a single quote.
        QStringList fields;
    } cases[] = {
        {"a,\"b,c\",d", 0, 6, {"a", "b,c", "d"}},
        {"x,\"say \"\"hi\"\"\",y", 0, 6, {"x", "say \"hi\"", "y"}},
        {"a,\"\",b", 0, 6, {"a", "", "b"}},
        {"a,b\"c,d", 0, 6, {"a", "b\"c,d"}},       // a lone quote keeps the rest together
        {"a,x\"y\"z,b", 0, 6, {"a", "x\"y\"z", "b"}},  // quotes inside a field stay
        {"a;\"b;c\";d", 5, 6, {"a", "b;c", "d"}},
        {"a,b;c", 5, 6, {"a,b", "c"}},
        {"\"a\tb\"\t\"c\"", 1, 6, {"\"a", "b\"", "\"c\""}},  // TAB: quotes mean nothing
        {"a,b,", 0, 6, {"a", "b", ""}},
        {"a,b,c,d,e", 0, 3, {"a", "b", "c"}},
        {"a\r,b\r\n", 0, 6, {"a", "b"}},
        {"\"\"\"\"", 0, 6, {"\""}},
    };
    for (const Case& c : cases) {
        auto [n, fields] = split(c.line, c.kind, c.max);
        EXPECT_EQ(n, c.fields.size()) << c.line.constData();
        EXPECT_EQ(fields, c.fields) << c.line.constData();
    }
}

TEST(DelimitedLine, EmptyLinesCp1251AndSuccessiveLines)
{
    QBuffer buf;
    // The four high bytes are К, и, ї and в in Windows-1251 and are not valid UTF-8, so the name
    // only comes out right through that code page. The last line has no line end.
    buf.setData(QByteArray("\r\n\xCA\xE8\xBF\xE2,2\nlast"));
    buf.open(QIODevice::ReadOnly);
    QStringList f(4, QStringLiteral("stale"));
    EXPECT_EQ(ReadDelimitedLine(buf, f, 0), 0);
    // An empty line still clears the whole list, so fields of an earlier line cannot be taken for
    // its own.
    EXPECT_EQ(f, QStringList(4, QString()));
    EXPECT_EQ(ReadDelimitedLine(buf, f, 0), 2);
    EXPECT_EQ(f[0], QString::fromUtf8("Київ"));
    EXPECT_EQ(f[2], QString());
    EXPECT_EQ(ReadDelimitedLine(buf, f, 0), 1);
    EXPECT_EQ(f[0], QStringLiteral("last"));
    // An empty line gave 0 as well, so the count alone does not tell a caller that the file has
    // ended.
    EXPECT_EQ(ReadDelimitedLine(buf, f, 0), 0);  // end of file
}

TEST(DelimitedLine, ALineBeyondTheBoundIsDroppedAndSaidSo)
{
    // At the bound the line is read; one byte more and it is dropped whole,
    // and the next line reads as usual.
    QByteArray data = QByteArray(kMaxDelimitedLineBytes, 'a') + "\r\n" + QByteArray(kMaxDelimitedLineBytes + 1, 'b')
                      + ",c\r\n" + "next,line\n";
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QStringList f(3, QStringLiteral("stale"));
    EXPECT_EQ(ReadDelimitedLine(buf, f, 0), 1);
    EXPECT_EQ(f[0].size(), kMaxDelimitedLineBytes);
    EXPECT_EQ(ReadDelimitedLine(buf, f, 0), kDelimitedLineTooLong);
    EXPECT_EQ(f, QStringList(3, QString()));
    EXPECT_EQ(ReadDelimitedLine(buf, f, 0), 2);
    // The count would not be enough: if the reader stopped at the bound, the rest of the long
    // line, "b,c", would also give 2 fields, but with "c" here.
    EXPECT_EQ(f[1], QStringLiteral("line"));
}

TEST(DelimitedLine, AgreesWithPythonCsvOnQuotedFields)
{
    if (!testsupport::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 not installed";
    const QByteArray lines[] = {
        "a,\"b,c\",d", "x,\"say \"\"hi\"\"\",y", "a,\"\",b", "1,2,", "\"q\",\"\"\"\",z", "plain",
    };
    // Fields are joined with the 0x1f character, which none of the lines contains, so commas and
    // quotes inside a field survive the trip. The [:-1] drops the empty piece after the last line
    // end.
    const char* script =
        "import csv,sys\n"
        "for row in csv.reader(sys.stdin.read().split('\\n')[:-1]):\n"
        "    print('\\x1f'.join(row))\n";
    QByteArray input;
    for (const QByteArray& l : lines)
        input += l + '\n';
    int code = 0;
    const QByteArray out = testsupport::runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)},
                                                   &code, input);
    // The rows are indexed by line below, so a failed run must stop the test here.
    ASSERT_EQ(code, 0);
    const QList<QByteArray> rows = out.split('\n');
    for (size_t i = 0; i < std::size(lines); ++i) {
        const QStringList expected = QString::fromUtf8(rows[int(i)]).split(QChar(0x1f));
        EXPECT_EQ(split(lines[i], 0).second, expected) << lines[i].constData();
    }
}

TEST(Paths, FolderAndFileNameParts)
{
    // The folder keeps its closing separator or drive colon, so folder plus name gives back the
    // path without its outer spaces: "D:" and "x.map" make "D:x.map".
    struct {
        QString path, folder, name;
    } cases[] = {
        {"D:\\maps\\x.map", "D:\\maps\\", "x.map"},
        {"D:x.map", "D:", "x.map"},
        {"x.map", "", "x.map"},
        {"/home/u/maps/x.map", "/home/u/maps/", "x.map"},
        {"  /a/b.net  ", "/a/", "b.net"},
        {"/a/b/", "/a/b/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path.toStdString();
        EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path.toStdString();
    }
    QString t = QStringLiteral("1,5;2,25");
    CommaToPoint(t);
    EXPECT_EQ(t, QStringLiteral("1.5;2.25"));
}

TEST(Files, ListFilesMatchesAndSortsWithoutCaseAndAppends)
{
    const QString a = scratchDir(), b = scratchDir();
    for (const char* n : {"b.txt", "A.txt", "c.TXT", "d.dat"})
        writeBytes(a + QLatin1Char('/') + QLatin1String(n), "x");
    QDir(a).mkdir(QStringLiteral("z.txt"));  // folders are not listed
    writeBytes(b + QStringLiteral("/B2.txt"), "x");
    writeBytes(b + QStringLiteral("/a2.txt"), "x");

    QStringList names;
    EXPECT_EQ(ListFiles(a, QStringLiteral("*.txt"), names, false), 3);
    EXPECT_EQ(names, (QStringList{"A.txt", "b.txt", "c.TXT"}));

    QStringList both;
    EXPECT_EQ(ListFiles(a, QStringLiteral("*.txt"), both, true), 3);
    // The result is the length of the whole list, 3 + 2, and not the number just added; the slash
    // already at the end of the folder is not doubled.
    EXPECT_EQ(ListFiles(b + QLatin1Char('/'), QStringLiteral("*.TXT"), both, true), 5);
    // Each call sorts only what it adds. By character code B2.txt would come before a2.txt;
    // without case it follows.
    EXPECT_EQ(both, (QStringList{a + "/A.txt", a + "/b.txt", a + "/c.TXT", b + "/a2.txt", b + "/B2.txt"}));
    EXPECT_EQ(ListFiles(b, QStringLiteral("*.none"), both, true), 5);

    // Normal files only: no hidden file, FIFO, link to nothing or link to a
    // device; a link to a normal file is one.
    const QString c = scratchDir();
    for (const char* n : {"b.txt", "A.txt", ".hidden.txt"})
        writeBytes(c + QLatin1Char('/') + QLatin1String(n), "x");
    // Opening a FIFO to read can block until something opens it to write, so a listed one could
    // hang a caller.
    ASSERT_EQ(mkfifo(QFile::encodeName(c + QStringLiteral("/fifo.txt")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(c + QStringLiteral("/nothing"), c + QStringLiteral("/dead.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), c + QStringLiteral("/null.txt")));
    ASSERT_TRUE(QFile::link(c + QStringLiteral("/b.txt"), c + QStringLiteral("/linked.txt")));
    QStringList normal;
    // Seven entries end in .txt; the hidden file, the FIFO, the dead link and the device link drop
    // out, which leaves 3.
    EXPECT_EQ(ListFiles(c, QStringLiteral("*.txt"), normal, false), 3);
    EXPECT_EQ(normal, (QStringList{"A.txt", "b.txt", "linked.txt"}));

    QFile f;
    EXPECT_TRUE(OpenForRead(f, a + QStringLiteral("/d.dat")));
    EXPECT_EQ(f.readAll(), QByteArray("x"));
    EXPECT_FALSE(OpenForRead(f, a + QStringLiteral("/missing.dat")));
}

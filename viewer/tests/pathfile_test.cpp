// The path profile reader: the start line, the kept end values, the point rows and
// their failures (messages for rows 1 and 2 only), the row limit, the swap of ends
// and the locale's decimal separator.
#include "viewer/pathfile.h"
#include "viewer_support.h"

#include "platform/promptsink.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace viewerfixture;

namespace {

int ErrorMessages()
{
    int n = 0;
    for (const PromptRequest& r : AskedPrompts())
        if (r.kind == PromptKind::Message && r.text == QStringLiteral("Помилка у файлі!") && r.style == 48)
            ++n;
    return n;
}

class ViewerReader : public ::testing::Test {
protected:
    void SetUp() override { ClearPrompts(); }
    void TearDown() override { ClearPrompts(); }
    ViewerPath data;
};

// One table of small files: what each gives and how many messages it shows.
TEST_F(ViewerReader, StartLineEndsAndRows)
{
    struct Case {
        const char* name;
        QStringList lines;
        bool reached;
        int messages;
        int rows;
    };
    const QStringList rows5 = FlatRows(4, 2);
    const Case cases[] = {
        {"lower", QStringList{"x", "start", "A", "1", "B", "2", "1", "1"} + rows5, true, 0, 5},
        {"upper", QStringList{"START", "A", "1", "B", "2", "1", "1"} + rows5, true, 0, 5},
        {"more", QStringList{"Start more", "A", "1", "B", "2", "1", "1"} + rows5, true, 0, 5},
        {"blank", QStringList{" Start", "A", "1", "B", "2", "1", "1"} + rows5, false, 1, 0},
        {"no start", QStringList{"Version"}, false, 1, 0},
        {"ends in end B", QStringList{"Start", "A", "1", "B"}, true, 1, 0},
        {"ends after row 1", QStringList{"Start", "A", "1", "B", "2", "1", "1", "0\t5\t0\t0"}, true, 1, 1},
        {"ends after row 2", QStringList{"Start", "A", "1", "B", "2", "1", "1", "0\t5\t0\t0", "1\t5\t0\t0"}, true, 0, 2},
        {"bad height", QStringList{"Start", "A", "x", "B", "2", "1", "1"} + rows5, true, 1, 5},
        {"bad frequency", QStringList{"Start", "A", "1", "B", "2", "x", "y"} + rows5, true, 0, 5},
        // A row 1 with an empty distance and "nodata": two fields fail.
        {"row 1 fields", QStringList{"Start", "A", "1", "B", "2", "1", "1", "\tnodata\t0\t0", "1\t5\t0\t0",
                                     "2\t5\t0\t0"}, true, 2, 3},
        {"class 300 row 2", QStringList{"Start", "A", "1", "B", "2", "1", "1", "0\t5\t0\t0", "1\t5\t300\t0",
                                        "2\t5\t0\t0"}, true, 1, 3},
        {"class 300 row 3", QStringList{"Start", "A", "1", "B", "2", "1", "1", "0\t5\t0\t0", "1\t5\t0\t0",
                                        "2\t5\t300\t0"}, true, 0, 3},
        {"short row 3", QStringList{"Start", "A", "1", "B", "2", "1", "1", "0\t5\t0\t0", "1\t5\t0\t0", "2"}, true, 0, 3},
    };
    for (const Case& c : cases) {
        ClearPrompts();
        const PathReadResult r = ReadPathFile(WriteFixture("case.txt", c.lines), data);
        EXPECT_EQ(r.reachedStart, c.reached) << c.name;
        EXPECT_EQ(ErrorMessages(), c.messages) << c.name;
        EXPECT_EQ(AskedPrompts().size(), c.messages) << c.name;
        EXPECT_EQ(r.rows, c.rows) << c.name;
    }
    // The class of 300 stays 0; the short row keeps its distance and zeros.
    ReadPathFile(WriteFixture("c.txt", cases[11].lines), data);
    EXPECT_EQ(data.PointLandClass[2], 0);
    EXPECT_FLOAT_EQ(data.PointElevation[2], 5);
}

TEST_F(ViewerReader, KeptValuesNodataAndIgnoredColumns)
{
    // The first file sets the ends, frequency 2.5 and k 1.
    ReadPathFile(WriteFixture("a.txt", Head("2.5", "1", "12.5", "7") + FlatRows(4, 2)), data);
    EXPECT_EQ(data.EndName[0], QStringLiteral("Альфа"));
    EXPECT_FLOAT_EQ(data.EndAntennaHeight[0], 12.5f);
    EXPECT_FLOAT_EQ(data.EndAntennaHeight[1], 7);
    EXPECT_DOUBLE_EQ(data.FrequencyGHz, 2.5);
    EXPECT_FLOAT_EQ(data.KFactor, 1);
    // "0" and a negative k keep both; a bad height keeps the earlier one.
    ClearPrompts();
    QStringList lines = {"Start", "  Name with blanks ", "bad", "B", "3", "0", "-1",
                         "0\t120\t4\t15\t99.9", "0.5\tNODATA\t7\t3.5\t1", "1\tnodata\t2\t0", "1.5\t130\t0\t0\tjunk\tmore"};
    const PathReadResult r = ReadPathFile(WriteFixture("b.txt", lines), data);
    EXPECT_EQ(ErrorMessages(), 1);   // only the antenna height: row 3 fails silently
    EXPECT_EQ(data.EndName[0], QStringLiteral("  Name with blanks "));
    EXPECT_FLOAT_EQ(data.EndAntennaHeight[0], 12.5f);
    EXPECT_FLOAT_EQ(data.EndAntennaHeight[1], 3);
    EXPECT_DOUBLE_EQ(data.FrequencyGHz, 2.5);
    EXPECT_FLOAT_EQ(data.KFactor, 1);
    EXPECT_FLOAT_EQ(data.PointElevation[1], 120);
    EXPECT_FLOAT_EQ(data.PointDistance[2], 0.5f);   // NODATA: elevation 0, the rest read
    EXPECT_FLOAT_EQ(data.PointElevation[2], 0);
    EXPECT_EQ(data.PointLandClass[2], 7);
    EXPECT_FLOAT_EQ(data.PointClutterHeight[2], 3.5f);
    EXPECT_FLOAT_EQ(data.PointElevation[3], 0);      // "nodata" fails (row 3: no message)
    EXPECT_EQ(data.PointLandClass[3], 2);
    EXPECT_FLOAT_EQ(data.PointElevation[4], 130);     // fifth and later columns ignored
    EXPECT_TRUE(r.hasVegetation);
    // The points of the earlier file are gone.
    EXPECT_FLOAT_EQ(data.PointDistance[5], 0);

    // A fresh start keeps 0.3 GHz when the file gives 0.
    ViewerPath fresh;
    ReadPathFile(WriteFixture("c.txt", Head("0", "0") + FlatRows(4, 2)), fresh);
    EXPECT_DOUBLE_EQ(fresh.FrequencyGHz, 0.3);
    EXPECT_FLOAT_EQ(fresh.KFactor, 4.0f / 3.0f);
}

TEST_F(ViewerReader, MissingFileRowLimitAndSwap)
{
    // A missing file: one message, points cleared.
    ReadPathFile(WriteFixture("a.txt", Head() + FlatRows(4, 2)), data);
    const PathReadResult missing = ReadPathFile(testsupport::scratchDir() + "/none/such file.txt", data);
    EXPECT_FALSE(missing.reachedStart);
    EXPECT_EQ(ErrorMessages(), 1);
    EXPECT_FLOAT_EQ(data.PointDistance[2], 0);

    // 2500 rows: the first kViewerPoints (2003) are read.
    PathReadResult r = ReadPathFile(WriteFixture("big.txt", Head() + FlatRows(2499, 2499)), data);
    EXPECT_EQ(r.rows, kViewerPoints);
    EXPECT_EQ(kViewerPoints, 2003);
    EXPECT_FLOAT_EQ(data.PointDistance[kViewerPoints], kViewerPoints - 1);

    // 150 rows: points 151.. stay 0 and the swap reverses exactly the 150 points.
    QStringList rows;
    for (int i = 0; i < 150; ++i)
        rows << QString::number(i * 0.25, 'f', 2) + "\t" + QString::number(i) + "\t" + QString::number(i % 15) + "\t"
                    + QString::number(i % 7);
    r = ReadPathFile(WriteFixture("150.txt", Head() + rows), data);
    EXPECT_EQ(r.rows, 150);
    EXPECT_FLOAT_EQ(data.PointDistance[151], 0);
    const ViewerPath before = data;
    SwapPathEnds(data);
    EXPECT_EQ(data.EndName[0], before.EndName[1]);
    const float total = before.PointDistance[150];
    for (int j = 1; j <= 150; ++j) {
        EXPECT_FLOAT_EQ(data.PointDistance[size_t(j)], total - before.PointDistance[size_t(151 - j)]) << j;
        EXPECT_FLOAT_EQ(data.PointElevation[size_t(j)], before.PointElevation[size_t(151 - j)]) << j;
        EXPECT_EQ(data.PointLandClass[size_t(j)], before.PointLandClass[size_t(151 - j)]) << j;
    }
    EXPECT_FLOAT_EQ(data.PointDistance[151], 0);
    SwapPathEnds(data);
    EXPECT_EQ(data.PointDistance, before.PointDistance);
    EXPECT_EQ(data.PointElevation, before.PointElevation);
    EXPECT_EQ(data.PointClutterHeight, before.PointClutterHeight);
    EXPECT_EQ(data.EndName[0], before.EndName[0]);
    EXPECT_EQ(data.EndAntennaHeight[1], before.EndAntennaHeight[1]);

    // An odd count: the middle point goes to total − its distance.
    ReadPathFile(WriteFixture("odd.txt", Head() + QStringList{"0\t1\t0\t0", "1\t2\t0\t0", "4\t3\t0\t0"}), data);
    SwapPathEnds(data);
    EXPECT_FLOAT_EQ(data.PointDistance[1], 0);
    EXPECT_FLOAT_EQ(data.PointDistance[2], 3);
    EXPECT_FLOAT_EQ(data.PointElevation[1], 3);
    EXPECT_FLOAT_EQ(data.PointDistance[3], 4);
}

// A profile of any length opens (its first kViewerPoints rows are what is read); a line
// past a profile line's bound refuses the file, told with its name and the
// line's number, the points cleared.
TEST_F(ViewerReader, AProfileOfAnyLengthOpensALinePastItsBoundIsToldWithItsNumber)
{
    // kViewerPoints rows and then 300 MB more (sparse: no disk taken).
    const QString longFile = WriteFixture("long.txt", Head() + FlatRows(kViewerPoints - 1, kViewerPoints - 1));
    {
        QFile f(longFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() + (qint64(300) << 20)));
    }
    PathReadResult r = ReadPathFile(longFile, data);
    EXPECT_TRUE(AskedPrompts().empty()) << AskedPrompts().front().text.toStdString();
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.rows, kViewerPoints);
    EXPECT_FLOAT_EQ(data.PointDistance[kViewerPoints], kViewerPoints - 1);

    const QString over(int(readbound::kPathProfileLine) + 1, QLatin1Char('7'));
    struct Case {
        const char* what;
        QStringList lines;
        int line;
    };
    const Case cases[] = {
        {"before the start line", QStringList{"Version", over} + Head() + FlatRows(4, 2), 2},
        {"an end's name", QStringList{"Start", "A", "1", over, "2", "1", "1"} + FlatRows(4, 2), 4},
        {"a row", Head() + QStringList{"0\t5\t0\t0", over, "2\t5\t0\t0"}, int(Head().size()) + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadPathFile(WriteFixture("a.txt", Head() + FlatRows(4, 2)), data);
        ClearPrompts();
        const QString path = WriteFixture("over.txt", c.lines);
        r = ReadPathFile(path, data);
        ASSERT_EQ(AskedPrompts().size(), 1u);
        const QString said = AskedPrompts().front().text;
        EXPECT_TRUE(said.contains(path)) << said.toStdString();
        EXPECT_TRUE(said.contains(LineTooLongReason(c.line, readbound::kPathProfileLine))) << said.toStdString();
        EXPECT_FLOAT_EQ(data.PointDistance[2], 0);
        EXPECT_EQ(r.rows, 0);
    }
}

// Cyrillic names in code page 1251 as iconv writes them.
TEST_F(ViewerReader, NamesInCodePage1251)
{
    if (!testsupport::haveTool("iconv"))
        GTEST_SKIP() << "iconv not installed";
    const QByteArray utf8 = "Start\r\nГора Говерла\r\n10\r\nЇжакевич\r\n5\r\n1\r\n1\r\n0\t1\t0\t0\r\n1\t1\t0\t0\r\n";
    int code = -1;
    const QByteArray cp = testsupport::runProgram("iconv", {"-f", "UTF-8", "-t", "CP1251"}, &code, utf8);
    ASSERT_EQ(code, 0);
    const QString path = testsupport::scratchDir() + "/names.txt";
    testsupport::writeBytes(path, cp);
    ReadPathFile(path, data);
    EXPECT_EQ(data.EndName[0], QStringLiteral("Гора Говерла"));
    EXPECT_EQ(data.EndName[1], QStringLiteral("Їжакевич"));
}

// Either decimal separator reads under each locale (files written under a decimal
// comma open under C and the other way round), checked in a child run of this
// program under each locale (the system locale is fixed for a process).
TEST(ViewerReaderLocale, ReadsTheSystemDecimalSeparator)
{
    if (qEnvironmentVariableIsSet("OVX_VIEWER_LOCALE_CHILD")) {
        const bool comma = QLocale::system().decimalPoint() == QStringLiteral(",");
        std::printf("DECIMAL=%s\n", comma ? "comma" : "point");
        for (const bool commaFile : {true, false}) {
            ViewerPath data;
            ClearPrompts();
            const QString file =
                WriteFixture("l.txt", QStringList{"Start", "A", commaFile ? "12,5" : "12.5", "B", " 3 ",
                                                  commaFile ? "2,4" : "2.4", "1.333",
                                                  commaFile ? " 0,5 \t 7,25 \t0\t0" : " 0.5 \t 7.25 \t0\t0",
                                                  commaFile ? "1,5\t-0012,3\t 3 \t 0,5 " : "1.5\t-0012.3\t 3 \t 0.5 "});
            ReadPathFile(file, data);
            EXPECT_TRUE(AskedPrompts().empty()) << commaFile;
            EXPECT_FLOAT_EQ(data.EndAntennaHeight[0], 12.5f);
            EXPECT_FLOAT_EQ(float(data.FrequencyGHz), 2.4f);
            EXPECT_FLOAT_EQ(data.KFactor, 1.333f);
            EXPECT_FLOAT_EQ(data.PointDistance[1], 0.5f);
            EXPECT_FLOAT_EQ(data.PointElevation[1], 7.25f);
            EXPECT_FLOAT_EQ(data.PointElevation[2], -12.3f);
            EXPECT_FLOAT_EQ(data.PointClutterHeight[2], 0.5f);
        }
        float v = 0;
        for (const char* good : {"7.25", "7,25", " -7,25 "}) {
            EXPECT_TRUE(ParseViewerNumber(QString::fromLatin1(good), v)) << good;
            EXPECT_FLOAT_EQ(std::fabs(v), 7.25f) << good;
        }
        // Digit grouping, two separators and out-of-range values fail.
        for (const char* bad : {"", "1,234.5", "1.234,5", "1 234", "7..25", "1e60", "x"})
            EXPECT_FALSE(ParseViewerNumber(QString::fromLatin1(bad), v)) << bad;
        return;
    }
    for (const char* locale : {"uk_UA.UTF-8", "C"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", locale);
        env.insert("OVX_VIEWER_LOCALE_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ViewerReaderLocale.ReadsTheSystemDecimalSeparator"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << locale << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << locale;
        EXPECT_TRUE(out.contains(locale[0] == 'u' ? "DECIMAL=comma" : "DECIMAL=point")) << locale;
    }
}

}  // namespace

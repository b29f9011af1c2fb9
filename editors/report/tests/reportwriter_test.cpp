// The statement writer's column stops over the text sink, and the drawn sink's
// columns in average character widths.
#include "editors/report/reportwriter.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

TEST(ReportWriter, ColumnStopsPadStayOrBreak)
{
    struct Case {
        const char* before;   // text written first
        int stop;
        const char* after;
        const char* expected;
    };
    const Case cases[] = {
        {"ab", 5, "x", "ab  x"},          // below: blanks up to column 5
        {"abcd", 5, "x", "abcdx"},        // at the column: nothing
        {"abcdef", 5, "x", "abcdef\r\n    x"},   // beyond: a new line, then blanks
        {"", 1, "x", "x"},                // column 1 at the start of a line
        {"ab", 0, "x", "ab\r\nx"},        // below 1 counts as 1: a new line
        {"", -3, "x", "x"},               // ... unless the column is already 1
        {"abc\r\n", 3, "x", "abc\r\n  x"},   // CR LF inside a text resets the column
        {"ab\r\ncdef", 3, "x", "ab\r\ncdef\r\n  x"},
    };
    for (const Case& c : cases) {
        TextReportSink sink;
        ReportWriter w(sink);
        w.Text(QString::fromUtf8(c.before)).Stop(c.stop).Text(QString::fromUtf8(c.after));
        EXPECT_EQ(sink.Text(), QString::fromUtf8(c.expected)) << c.before << " stop " << c.stop;
    }
}

TEST(ReportWriter, ColumnsCountCharactersNotBytes)
{
    TextReportSink sink;
    ReportWriter w(sink);
    w.Text(QStringLiteral("Згасання")).Stop(10).Text(QStringLiteral("x"));   // 8 letters, 16 bytes
    EXPECT_EQ(sink.Text(), QStringLiteral("Згасання x"));
    EXPECT_EQ(sink.Column(), 11);
    EXPECT_EQ(sink.FileBytes().left(3), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(sink.FileBytes().mid(3), sink.Text().toUtf8());
}

// On a drawn surface column n starts n - 1 average widths right of the margin, and a
// stop left of the current position starts the next line there.
TEST(ReportWriter, DrawnColumnsAreAverageCharacterWidths)
{
    QImage image(800, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    PainterReportSink sink(p, font, {.x0 = 10, .top = 20});
    ReportWriter w(sink);
    const double cw = sink.CharWidth();
    w.Text(QStringLiteral("A")).Stop(11);
    EXPECT_NEAR(sink.Column(), 11, 1e-9);
    w.Text(QStringLiteral("WWWWWWWWWWWWWWWWWWWW")).Stop(12);
    EXPECT_NEAR(sink.Column(), 12, 1e-9);
    EXPECT_NEAR(sink.Y(), 20 + sink.LineHeight(), 1e-9);
    EXPECT_GT(cw, 1);
}

// A page that would overflow asks for a new page and goes on at its top; a refused
// page leaves the sink unsound.
TEST(ReportWriter, DrawnSinkTurnsPages)
{
    QImage image(400, 400, QImage::Format_RGB32);
    QPainter p(&image);
    int pages = 0;
    bool allow = true;
    PainterReportSink sink(p, QFont(QStringLiteral("DejaVu Sans Mono"), 10),
                           {.top = 0, .pageTop = 5, .pageBottom = 100, .newPage = [&] {
                                ++pages;
                                return allow;
                            }});
    ReportWriter w(sink);
    const int perPage = static_cast<int>(100 / sink.LineHeight());
    for (int i = 0; i < perPage; ++i)
        w.Text(QStringLiteral("line\r\n"));
    EXPECT_EQ(pages, 1);
    EXPECT_LE(sink.Y() + sink.LineHeight(), 100);
    EXPECT_TRUE(sink.Sound());
    allow = false;
    for (int i = 0; i < perPage; ++i)
        w.Text(QStringLiteral("line\r\n"));
    EXPECT_EQ(pages, 2);
    EXPECT_FALSE(sink.Sound());
}

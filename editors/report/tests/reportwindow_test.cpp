// The report window: the net it opens on, the net list and the options redrawing the
// persistent surface, the colours of the drawing, "Друк" to a PDF file, "Файл" and Esc.
#include "editors/report/tests/reportfixture.h"

#include "editors/report/ui/frmreport.h"
#include "runtime/settings.h"
#include "testing/namelists_check.h"
#include "testing/plantedentry.h"
#include "testing/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace {

class ReportWindow : public ReportProject {
protected:
    void TearDown() override
    {
        ReportPrinterFactory = nullptr;
        ReportProject::TearDown();
    }
    // The colours ImageMagick counts in a PNG of image, as "#RRGGBB" texts.
    static QString Histogram(const QImage& image)
    {
        const QString png = testsupport::scratchDir() + "/grab.png";
        image.save(png);
        return QString::fromUtf8(testsupport::runProgram(
            QStringLiteral("convert"), {png, QStringLiteral("-format"), QStringLiteral("%c"), QStringLiteral("histogram:info:-")}));
    }
    // A printer writing a PDF file.
    static void PrintTo(const QString& pdf)
    {
        ReportPrinterFactory = [pdf] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setPageSize(QPageSize(QPageSize::A4));
            return printer;
        };
    }
};

}  // namespace

// It opens on net max(1, CurrentNet), drawn at once; the list holds the trimmed names.
TEST_F(ReportWindow, OpensOnTheCurrentNet)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {9, 1}};
    for (const auto& [current, entry] : cases) {
        CurrentNet = static_cast<int16_t>(current);
        frmReport w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Звіт про стан мережі"));
        EXPECT_EQ(w.Combo1->count(), 2);
        EXPECT_EQ(w.Combo1->itemText(0), QStringLiteral("Net A"));
        EXPECT_EQ(w.Combo1->currentIndex(), entry) << current;
        EXPECT_EQ(CurrentNet, entry + 1);
        EXPECT_EQ(w.ReportOption, 1);
        EXPECT_TRUE(w.Option1[1]->isChecked());
        EXPECT_EQ(w.Option1[0]->text(), QStringLiteral("Лише прямі шляхи (дБ)"));
        EXPECT_EQ(w.Command1->text(), QStringLiteral("Друк"));
        EXPECT_EQ(w.Command2->text(), QStringLiteral("Файл"));
    }
}

// Picking a net makes it the current net and draws it; the options redraw the same
// net with the other values, except on a star net, which looks the same under both.
TEST_F(ReportWindow, NetListAndOptionsRedraw)
{
    frmReport w;
    const QImage relayA = w.Surface();
    w.Combo1->setCurrentIndex(1);
    EXPECT_EQ(CurrentNet, 2);
    const QImage relayB = w.Surface();
    EXPECT_NE(relayA, relayB);

    w.Option1[0]->click();
    EXPECT_EQ(w.ReportOption, 0);
    EXPECT_EQ(w.Surface(), relayB);   // star net: direct values either way

    w.Combo1->setCurrentIndex(0);
    EXPECT_EQ(CurrentNet, 1);
    const QImage directA = w.Surface();
    EXPECT_NE(directA, relayA);
    w.Option1[1]->click();
    EXPECT_EQ(w.Surface(), relayA);

    // A net without placed members leaves the surface empty.
    for (int u = 1; u <= 4; ++u)
        NetMember(1, u) = 0;
    w.Option1[0]->click();
    const QImage empty = w.Surface();
    EXPECT_EQ(empty.pixel(300, 300), empty.pixel(w.Frame1->width() + 20, w.Frame1->height() + 20));
    QImage blank(empty.size(), empty.format());
    blank.fill(empty.pixel(0, empty.height() - 1));
    EXPECT_EQ(empty, blank);
}

// The drawing's colours, counted by ImageMagick in a grab of the window: green and
// red cells, dark blue numbers, grey details, black text.
TEST_F(ReportWindow, GrabShowsTheColours)
{
    if (!testsupport::haveTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick is not installed";
    frmReport w;
    w.resize(900, 400);
    const QString colours = Histogram(w.grab().toImage());
    for (const char* rgb : {"#008500", "#C80000", "#000080", "#505050", "#000000"})
        EXPECT_TRUE(colours.contains(QString::fromLatin1(rgb))) << rgb;

    // Direct values of net A: the pairs short of 50 are red, Alpha-Bravo (57) green.
    w.Option1[0]->click();
    const QString direct = Histogram(w.grab().toImage());
    EXPECT_TRUE(direct.contains(QStringLiteral("#008500")));
    EXPECT_TRUE(direct.contains(QStringLiteral("#C80000")));
}

// Rows are placed under the heading line by the height of "0", from the frame's left
// edge: the row numbers stand in the column of "#", one line apart.
TEST_F(ReportWindow, RowsStandUnderTheHeading)
{
    frmReport w;
    const QImage s = w.Surface();
    // Bands of lines holding dark blue pixels: the heading, four rows, the legend; with
    // the leftmost dark blue pixel of each.
    struct Band { int top, bottom, left; };
    QList<Band> bands;
    for (int y = w.Frame1->height(); y < s.height(); ++y) {
        int left = -1;
        for (int x = 0; x < s.width() && left < 0; ++x) {
            const QRgb p = s.pixel(x, y);   // dark blue, or blended with the background
            if (qBlue(p) - qRed(p) > 40 && qBlue(p) - qGreen(p) > 40)
                left = x;
        }
        if (left < 0)
            continue;
        if (!bands.isEmpty() && bands.last().bottom == y - 1) {
            bands.last().bottom = y;
            bands.last().left = std::min(bands.last().left, left);
        } else {
            bands.append({y, y, left});
        }
    }
    ASSERT_GE(bands.size(), 6);   // the legend's dots may make a band of their own
    const int lineHeight = QFontMetrics(frmReport::SurfaceFont()).height();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(bands[k].left, bands[0].left, 2) << "row " << k;
        EXPECT_NEAR(bands[k].top - bands[k - 1].top, QFontMetrics(frmReport::SurfaceFont()).height(), 3) << "row " << k;
    }
    EXPECT_GT(bands[5].top, bands[4].bottom + lineHeight);   // the legend after an empty line
}

// "Друк" prints every net to the printer, "Файл" asks for a file; neither touches the
// surface, and Esc closes the window whichever control has the focus.
TEST_F(ReportWindow, PrintAndFileLeaveTheSurfaceAndEscCloses)
{
    const QString pdf = testsupport::scratchDir() + "/report.pdf";
    PrintTo(pdf);
    frmReport w;
    w.show();
    const QImage before = w.Surface();
    w.Command1->click();
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(w.Surface(), before);

    ClearPrompts();
    QueuePromptText(QString(), false);
    w.Command2->click();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("Зберегти Звіт про стан мережі"));
    EXPECT_EQ(w.Surface(), before);

    w.Combo1->setFocus();
    QTest::keyClick(w.Combo1, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

// Printed to PDF: pdftotext -layout keeps "#" and the row numbers in one column and
// the rows aligned; a second net's part follows.
TEST_F(ReportWindow, PrintedColumns)
{
    if (!testsupport::haveTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "poppler-utils is not installed";
    const QString pdf = testsupport::scratchDir() + "/columns.pdf";
    PrintTo(pdf);
    frmReport w;
    w.Command1_Click();
    const QString text = QString::fromUtf8(
        testsupport::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    const QStringList lines = text.split('\n');
    int hashColumn = -1;
    QList<int> numberColumns, roleColumns;
    for (QString line : lines) {
        line.remove(QLatin1Char('\f'));   // a new page
        if (line.contains(QStringLiteral("Станції мережі:")) && hashColumn < 0)
            hashColumn = line.indexOf('#');
        static const QRegularExpression row(QStringLiteral("^(Alpha|Bravo|Київ-центр|Off map)\\s+(0[1-4])\\b"));
        const auto m = row.match(line);
        if (m.hasMatch() && numberColumns.size() < 4) {
            numberColumns << static_cast<int>(m.capturedStart(2));
            roleColumns << static_cast<int>(line.indexOf(QRegularExpression(QStringLiteral("Командир|Підлеглий"))));
        }
    }
    ASSERT_GT(hashColumn, 0) << text.toStdString();
    ASSERT_EQ(numberColumns.size(), 4) << text.toStdString();
    for (int c : numberColumns)
        EXPECT_EQ(c, hashColumn);
    for (int c : roleColumns)
        EXPECT_EQ(c, roleColumns[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("Загальна інформація")));
    EXPECT_TRUE(text.contains(QStringLiteral("Net B")));
    EXPECT_TRUE(text.contains(QStringLiteral("045.0° +05.0°")));
    // Every line of the text report is on the pages: nothing is lost at a page end.
    QString printed = text;
    printed.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    const QString file = QString::fromUtf8(NetworkReportFileBytes(1, 2, 1).mid(3));
    for (QString line : file.split(QStringLiteral("\r\n"))) {
        line = line.simplified();
        if (!line.isEmpty())
            EXPECT_TRUE(printed.contains(line)) << line.toStdString();
    }
    int code = -1;
    const QString info = QString::fromUtf8(testsupport::runProgram(QStringLiteral("pdfinfo"), {pdf}, &code));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();

    // The printed page is black on white: the colours belong to the window.
    if (testsupport::haveTool(QStringLiteral("pdftoppm"))) {
        const QString prefix = testsupport::scratchDir() + "/page";
        testsupport::runProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, prefix});
        int coloured = 0, dark = 0;
        for (const QString& name : {prefix + "-1.png", prefix + "-2.png"}) {
            const QImage page(name);
            ASSERT_FALSE(page.isNull()) << name.toStdString();
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x) {
                    const QRgb p = page.pixel(x, y);
                    coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 40;
                    dark += qGray(p) < 100;
                }
        }
        EXPECT_EQ(coloured, 0);
        EXPECT_GT(dark, 1000);
    }
}

// No printer installed: the report goes into a PDF file the user names, asked
// through the file question; Скасувати there prints nothing, says nothing and
// leaves the window as it was. A printer that cannot start a job is said.
TEST_F(ReportWindow, WithNoPrinterTheReportIsPrintedIntoAPdfFile)
{
    if (!testsupport::haveTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "poppler-utils is not installed";
    const QString named = testsupport::scratchDir() + "/звіт мережі.pdf";
    const QString nowhere = testsupport::scratchDir() + "/nowhere/x.pdf";
    const struct {
        const char* what;
        std::function<void()> printer;
        QString answer;      // the PDF file named; empty: Скасувати
        QString written;     // the file that holds the report; empty: none
        QString said;        // the message; empty: none
    } cases[] = {
        {"no printer, a PDF file named", [] { ReportPrinterFactory = [] { return std::unique_ptr<QPrinter>(); }; },
         named, named, {}},
        {"no printer, Скасувати", [] { ReportPrinterFactory = [] { return std::unique_ptr<QPrinter>(); }; }, {}, {},
         {}},
        {"a printer that takes no job", [nowhere] { PrintTo(nowhere); }, {}, {},
         QStringLiteral("Не вдалося почати друк на ") + nowhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(named);
        c.printer();
        ClearPrompts();
        QueuePromptText(c.answer, !c.answer.isEmpty());   // the PDF file's name, when asked
        frmReport w;
        const QImage before = w.Surface();
        w.Command1_Click();
        // A message's first line (the reason, where one is known, follows it).
        QStringList messages, fileQuestions;
        for (const PromptRequest& r : AskedPrompts())
            (r.kind == PromptKind::Message ? messages : fileQuestions)
                << (r.kind == PromptKind::Message ? r.text.split(QStringLiteral("\r\n")).first() : r.title);
        ClearPrompts();   // an answer not asked for is not left for the next case
        EXPECT_EQ(w.Surface(), before);
        EXPECT_FALSE(QFile::exists(nowhere));
        EXPECT_EQ(messages, c.said.isEmpty() ? QStringList() : QStringList{c.said});
        if (c.written.isEmpty()) {
            EXPECT_FALSE(QFile::exists(named));
            continue;
        }
        EXPECT_EQ(fileQuestions, QStringList{QStringLiteral("Друк у файл PDF")});
        const QString text = QString::fromUtf8(testsupport::runProgram(QStringLiteral("pdftotext"), {c.written, QStringLiteral("-")}));
        EXPECT_TRUE(text.contains(QStringLiteral("Загальна інформація"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Net B"))) << text.toStdString();
    }
}

// A print job ended incomplete is discarded (QPrinter::abort); a complete one prints.
TEST_F(ReportWindow, IncompleteJobIsDiscarded)
{
    for (bool complete : {true, false}) {
        const QString pdf = testsupport::scratchDir() + (complete ? "/done.pdf" : "/aborted.pdf");
        PrintTo(pdf);
        ReportPrintJob job(ReportPrinterFactory());
        std::unique_ptr<ReportSink> sink = job.Sink();
        ASSERT_NE(sink, nullptr);
        ReportWriter writer(*sink);
        WriteNetworkReport(writer, 1, 2, 1, false);
        sink.reset();
        job.End(complete);
        int code = -1;
        testsupport::runProgram(QStringLiteral("pdfinfo"), {pdf}, &code);
        EXPECT_EQ(code == 0, complete) << pdf.toStdString();
    }
}

// A report printed into a file named over another user's link or a FIFO is
// refused in words naming it before a page is printed; nothing is written
// through the link nor into the FIFO (a reader holds it open, so a write would
// go through rather than wait). A file at a plain name is written whole.
TEST_F(ReportWindow, AReportFileNamedOverAnotherUsersLinkOrAFifoIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to plant another user's link";
    const QString folder = testsupport::scratchDir() + "/reports";
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 01777);
    const QString victim = testsupport::scratchDir() + "/victim.txt";
    const struct {
        const char* what;
        mode_t kind;   // 0: nothing there
        uid_t owner;
        const char* words;   // in the refusal; null: written
    } cases[] = {
        {"another user's link to the user's file", S_IFLNK, testsupport::kOtherUser, "uid 65522"},
        {"a FIFO", S_IFIFO, ::geteuid(), "FIFO"},
        {"nothing there", 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeBytes(victim, "victim");
        const QString pdf = folder + "/report.pdf";
        ::unlink(QFile::encodeName(pdf).constData());
        if (c.kind != 0)
            ASSERT_TRUE(testsupport::PlantEntry(pdf, c.kind, c.owner, 0, victim));
        const int reader = c.kind == S_IFIFO ? ::open(QFile::encodeName(pdf).constData(), O_RDONLY | O_NONBLOCK) : -1;
        PrintTo(pdf);
        ReportPrintJob job(ReportPrinterFactory());
        std::unique_ptr<ReportSink> sink = job.Sink();
        const bool started = sink != nullptr;
        if (sink) {
            ReportWriter writer(*sink);
            WriteNetworkReport(writer, 1, 2, 1, false);
            sink.reset();
        }
        const QString refusal = job.Refusal();
        const QString ended = job.End(true);
        EXPECT_TRUE(ended.isEmpty()) << ended.toStdString();
        EXPECT_EQ(testsupport::readBytes(victim), "victim");
        if (reader >= 0) {
            char byte;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the report went into the FIFO";
            ::close(reader);
        }
        if (!c.words) {
            EXPECT_TRUE(started);
            int code = -1;
            testsupport::runProgram(QStringLiteral("pdfinfo"), {pdf}, &code);
            EXPECT_EQ(code, 0);
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.words))) << refusal.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(pdf).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    }
}

namespace {

// A net renamed while the report is open: its net list shows the new name.
TEST_F(ReportWindow, NetListShowsNamesAsTheyAreAfterARename)
{
    frmReport w;
    const testsupport::RenameSeen seen = testsupport::RenameAndLook(
        &w, "Net B", "Мережа Б", [] { Nets(2).name = FixedText(QStringLiteral("Мережа Б"), kNetNameLength); });
    EXPECT_EQ(seen.entries, 1);
    EXPECT_TRUE(seen.stale.isEmpty()) << seen.stale.join(" | ").toStdString();
}

}  // namespace

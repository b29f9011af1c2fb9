// The print window and the handlers of the printing, clipboard, picture, map,
// tool and help items, driven through the command index on picture windows.
#include "commands/commandops.h"
#include "commands/toolcommands.h"
#include "commands/ui/commands.h"
#include "commands/ui/printwindow.h"
#include "network/netmodel.h"
#include "picture/picturehost.h"
#include "picture/ui/picwindow.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/mapprowindow.h"
#include "testing/plantedentry.h"
#include "testing/testsupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives main-menu handlers by their command names and checks what they show, ask, print, copy or
// launch. A test opens picture windows in an MDI area, the commands find their picture through
// CommandSurface, and what they do comes back through hooks: window names in a list, prompts as
// recorded requests, pages as a PDF file. Most of that state is global, so the fixture resets it
// around each test, and a test must set its onShow callback and queue its answers before it runs
// the command. The last test starts this same program again under a virtual X server to exchange
// clipboard data with another process.
class SpyWindow : public QWidget {
public:
    using QWidget::QWidget;
};

// The PDF printer, noting the status bar text when the page is drawn and the
// caption it prints.
class PdfPrinter : public QtPrinterDevice {
public:
    PdfPrinter(const QStringList& names, const QString& path, QStringList* log)
        : QtPrinterDevice(names, path), log_(log)
    {
    }
    // The status text is noted before the base class draws, since it holds the printing message
    // only while the job runs; by the time the command returns it reads Готово.
    void PaintPicture(const QImage& image, double x, double y, double w, double h) override
    {
        *log_ << "status:" + StatusText;
        QtPrinterDevice::PaintPicture(image, x, y, w, h);
    }
    // The text is logged raw, line breaks included, so a test can see the empty line that a
    // caption starts with, which pdftotext output would not show reliably.
    void Print(const QString& text) override
    {
        *log_ << "print:" + text;
        QtPrinterDevice::Print(text);
    }

private:
    // Points at the fixture's log and is not owned; the list must outlive each printer the factory
    // hands out.
    QStringList* log_;
};

// Gives each test an empty 800 by 600 MDI area, fresh command registration and a printer that
// writes into a scratch PDF. The hooks set here capture the fixture, so they may not stay
// installed after it is gone.
class ToolHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        QLocale::setDefault(QLocale::c());
        ClearPrompts();
        MainCommandHooks.clear();
        ResetWindowRegistry();
        CommandDelegate = {};
        CommandOps = {};
        // Registration comes after the hooks and the window registry are emptied, so nothing from
        // an earlier test is left among them. CommandDelegate is emptied once more afterwards, so
        // the tests start without a delegate whatever registration does.
        RegisterCommandsCommands();
        CommandDelegate = {};
        owner = new QWidget;
        owner->resize(800, 600);
        area = new QMdiArea(owner);
        area->resize(800, 600);
        CommandSurface.owner = [this]() -> QObject* { return owner; };
        // Stacking order lists the topmost subwindow last, so the last entry stands for the active
        // one. The inner widget is returned, not the QMdiSubWindow around it, because callers cast
        // the result to frmPic. An empty area gives null, which is how a command sees that no
        // picture is open.
        CommandSurface.activeChild = [this]() -> QObject* {
            const QList<QMdiSubWindow*> list = area->subWindowList(QMdiArea::StackingOrder);
            return list.isEmpty() ? nullptr : list.last()->widget();
        };
        // The name is logged first, then onShow acts on the window while it is up, and only then
        // is a window that is not modeless hidden. Hiding a QDialog ends its exec(), so a test
        // need not close the dialog itself.
        WindowShownHook = [this](const QString& name, QObject* w, WindowShow how) {
            shown << name;
            if (onShow)
                onShow(name, w);
            if (how != WindowShow::Modeless)
                static_cast<QWidget*>(w)->hide();
        };
        pdf = testsupport::scratchDir() + "/page.pdf";
        // The printer list is read when a device is made, so a test can change printers between
        // two runs of the same command.
        PrinterDeviceFactory = [this]() -> std::unique_ptr<PrinterDevice> {
            return std::make_unique<PdfPrinter>(printers, pdf, &log);
        };
        PictureHost.addWindow = [this](QWidget* w) -> QWidget* { return area->addSubWindow(w); };
        RunLevel = 0;
        KeepChoice = 0;
        SourcePicture = nullptr;
    }
    void TearDown() override
    {
        ResetWindowRegistry();
        // The hooks that capture the fixture go before the widgets they use are deleted; one
        // called later would reach a deleted area or owner.
        WindowShownHook = nullptr;
        PrinterDeviceFactory = nullptr;
        PictureHost.addWindow = nullptr;
        CommandSurface = {};
        CommandDelegate = {};
        CommandOps = {};
        MainCommandHooks.clear();
        // The area is a child of owner. Deleted first, it leaves owner's child list, so owner's
        // destructor does not delete it a second time.
        delete area;
        delete owner;
        if (MapPropertiesWindow)
            delete MapPropertiesWindow.data();
        ClearPrompts();
        RunLevel = 0;
        SourcePicture = nullptr;
        // Launch recording is global too; the donation test turns it on, and it must not stay on
        // for later tests.
        SetLaunchRecording(false);
    }
    // Registers a blank window in place of the real one of that name, for tests that only ask
    // whether it was shown. The name is captured by value because the factory runs after this call
    // has returned.
    void Factory(const QString& name)
    {
        RegisterWindowFactory(name, [name](QObject* o) -> QObject* {
            auto* w = new SpyWindow(qobject_cast<QWidget*>(o), Qt::Window);
            w->setObjectName(name);
            return w;
        });
    }
    // Makes a picture window of the given kind and size and puts it on top as the active one, so
    // the next command acts on it. Calling it again adds another window and leaves the earlier
    // ones open.
    frmPic* Picture(int kind, int w = 120, int h = 80)
    {
        auto* pic = new frmPic;
        pic->Pictype = int16_t(kind);
        pic->filename = QStringLiteral("/data/maps/hill.bmp");
        pic->Source = QStringLiteral("C:\\srtm\\N45W074.hgt");
        pic->Picture1->Resize(w, h);
        // The colour is 0xBBGGRR, so 0x0000FF is red; Cls fills the picture with it, and the
        // preview test looks for that red.
        pic->Picture1->BackColor = 0x0000FF;
        pic->Picture1->Cls();
        pic->PicSet();
        // The corners run clockwise from the upper left: (-73.5, 45.5), (-73.0, 45.5), (-73.0,
        // 45.0), (-73.5, 45.0). The clipboard tests expect these numbers in this order.
        pic->lon1 = -73.5f, pic->lat1 = 45.5f, pic->lon2 = -73.0f, pic->lat2 = 45.5f;
        pic->lon3 = -73.0f, pic->lat3 = 45.0f, pic->lon4 = -73.5f, pic->lat4 = 45.0f;
        // New picture windows join the area themselves (PictureHost.addWindow).
        auto* sub = qobject_cast<QMdiSubWindow*>(pic->parentWidget());
        if (!sub)
            sub = area->addSubWindow(pic);
        sub->show();
        area->setActiveSubWindow(sub);
        return pic;
    }
    static void Run(const char* name, int index = -1) { RunMainCommand(QString::fromLatin1(name), index); }
    // The texts of the prompts asked since the last ClearPrompts, in order, so a comparison with a
    // one-item list also proves that nothing else was asked.
    QStringList Questions() const
    {
        QStringList q;
        for (const PromptRequest& r : AskedPrompts())
            q << r.text;
        return q;
    }
    static QString Tool(const QString& program, const QStringList& args)
    {
        return QString::fromUtf8(testsupport::runProgram(program, args));
    }
    // "Page size: w x h pts" of the printed PDF.
    QSizeF PageSize() const
    {
        // A line such as "Page size: 842 x 595 pts" gives 842 by 595. Without a match the size is
        // the default QSizeF, which is not valid, so callers must test isValid() before comparing
        // sides.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"))
                                              .match(Tool("pdfinfo", {pdf}));
        return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
    }

    QWidget* owner = nullptr;
    QMdiArea* area = nullptr;
    QStringList shown, log;
    QStringList printers{QStringLiteral("PDF")};
    QString pdf;
    // Called for each window shown, with its name. Tests store lambdas that capture their locals
    // by reference, so it must not be called once the test body has ended.
    std::function<void(const QString&, QObject*)> onShow;
};

// ---- printing

// The printer list always ends with the PDF file, chosen when the system has no
// printer: printing there asks for the file's name and writes the page into it;
// Скасувати in that question prints nothing and keeps the window open.
TEST_F(ToolHandlers, APdfFileIsAlwaysAPrinter)
{
    if (!testsupport::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    const QString named = testsupport::scratchDir() + "/пагорб.pdf";
    // Ticks the box of the first caption line, which prints the picture's file name; the search
    // for hill.bmp in the PDF depends on it.
    SaveIniSetting("PrintL1", "1");
    const struct {
        const char* what;
        QStringList printers;
        bool choosePdf;      // the PDF entry chosen by hand (with printers there)
        QString answer;      // the file named; empty: Скасувати
    } cases[] = {
        {"no printer installed", {}, false, named},
        {"no printer installed, Скасувати", {}, false, {}},
        {"printers there, the PDF file chosen", {"Office", "Lab"}, true, named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        printers = c.printers;
        QFile::remove(pdf);
        QFile::remove(named);
        ClearPrompts();
        // The second argument says whether the question is accepted: an empty answer queues a
        // refusal, a path queues that path.
        QueuePromptText(c.answer, !c.answer.isEmpty());
        QStringList listed;
        bool closed = false;
        onShow = [&](const QString& name, QObject* w) {
            if (name != "frmPrint")
                return;
            auto* f = static_cast<frmPrint*>(w);
            for (int i = 0; i < f->Combo1->count(); ++i)
                listed << f->Combo1->itemText(i);
            // With Office and Lab installed the list has three entries and index 2 is the PDF
            // file. In the other cases the PDF file is the sole entry and must already be chosen.
            if (c.choosePdf)
                f->Combo1->setCurrentIndex(f->Combo1->count() - 1);
            f->Command1->click();
            // Read right after the click, while the hook still has the window up: Accepted means
            // that printing closed the dialog, anything else that it stayed open for another try.
            closed = f->result() == QDialog::Accepted;
        };
        Picture(1);
        Run("mnuFilePrint_Click");
        EXPECT_EQ(listed, c.printers + QStringList{QStringLiteral("Файл PDF")});
        ASSERT_EQ(AskedPrompts().size(), 1) << Questions().join('|').toStdString();
        EXPECT_EQ(AskedPrompts()[0].kind, PromptKind::SaveFile);
        EXPECT_EQ(AskedPrompts()[0].title, QStringLiteral("Друк у файл PDF"));
        EXPECT_EQ(AskedPrompts()[0].defaultText, QStringLiteral("hill.pdf"));
        // The scratch PDF stands for paper here: it was removed above, and only the fixture's own
        // printer path would bring it back.
        EXPECT_FALSE(QFile::exists(pdf)) << "the page goes where the user named, not to a printer";
        EXPECT_EQ(closed, !c.answer.isEmpty());
        if (c.answer.isEmpty()) {
            EXPECT_FALSE(QFile::exists(named));
            continue;
        }
        const QString text = Tool("pdftotext", {named, "-"});
        EXPECT_TRUE(text.contains("hill.bmp")) << text.toStdString();
        EXPECT_EQ(StatusText, QStringLiteral("Готово"));
    }
}

// What stands at the PDF file's name is looked at before the page is printed:
// another user's link, or a FIFO, is refused in words naming it; nothing is
// written through the link nor into the FIFO (a reader holds it open, so a
// write into it would not wait but go through), and the page is said not sent.
TEST_F(ToolHandlers, APdfFileNamedOverAnotherUsersLinkOrAFifoIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to plant another user's link";
    const QString folder = testsupport::scratchDir() + "/printed";
    // Mode 01777 makes the folder writable for everyone with the sticky bit set, like a shared
    // temporary folder, where another user can really leave an entry.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 01777);
    const QString victim = testsupport::scratchDir() + "/victim.txt";
    const struct {
        const char* what;
        mode_t kind;
        uid_t owner;
        const char* words;   // in the refusal
    } cases[] = {
        {"another user's link to the user's file", S_IFLNK, testsupport::kOtherUser, "uid 65522"},
        {"a FIFO", S_IFIFO, ::geteuid(), "FIFO"},
    };
    printers = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten each round, so the check at the end speaks for this case alone.
        testsupport::writeBytes(victim, "victim");
        const QString named = folder + "/page.pdf";
        ::unlink(QFile::encodeName(named).constData());
        ASSERT_TRUE(testsupport::PlantEntry(named, c.kind, c.owner, 0, victim));
        // O_NONBLOCK lets the open return at once though no writer is there; a plain read-only
        // open of a FIFO would hang the test. For the link the descriptor stays -1 and the read
        // below is skipped.
        const int reader = c.kind == S_IFIFO ? ::open(QFile::encodeName(named).constData(), O_RDONLY | O_NONBLOCK) : -1;
        ClearPrompts();
        QueuePromptText(named, true);
        onShow = [&](const QString& name, QObject* w) {
            if (name == "frmPrint")
                static_cast<frmPrint*>(w)->Command1->click();
        };
        Picture(1);
        Run("mnuFilePrint_Click");
        // The name, the question whether to replace what stands there, the refusal.
        const QList<PromptRequest> asked = AskedPrompts();
        // Must stop the test when the count differs, because asked[2] is used right below.
        ASSERT_EQ(asked.size(), 3) << Questions().join('|').toStdString();
        EXPECT_TRUE(asked[2].text.startsWith(PrintNotSentMessage(named))) << asked[2].text.toStdString();
        EXPECT_TRUE(asked[2].text.contains(QString::fromUtf8(c.words))) << asked[2].text.toStdString();
        EXPECT_EQ(testsupport::readBytes(victim), "victim");
        if (reader >= 0) {
            char byte;
            // A result of 0 means that no writer has the FIFO open, and -1 that one has it open
            // but nothing can be read; both are fine. Only 1 shows that page bytes arrived.
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the page went into the FIFO";
            ::close(reader);
        }
        struct stat st {};
        // lstat looks at the entry itself and does not follow the link, so this proves that the
        // planted link or FIFO was not replaced by a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(named).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    }
}

// Prints a wide picture and two tall ones and reads the page's shape back from the PDF. The
// landscape page is expected for 600 by 200 only; 200 by 600 and 300 by 500 stay upright.
TEST_F(ToolHandlers, PrintTurnsThePageForAWidePicture)
{
    if (!testsupport::haveTool("pdfinfo") || !testsupport::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    SaveIniSetting("PrintL1", "1");
    SaveIniSetting("PrintL2", "1");
    onShow = [](const QString& name, QObject* w) {
        if (name == "frmPrint")
            static_cast<frmPrint*>(w)->Command1->click();
    };
    const struct {
        int w, h;
        bool landscape;
    } cases[] = {{600, 200, true}, {200, 600, false}, {300, 500, false}};
    for (const auto& c : cases) {
        QFile::remove(pdf);
        // Emptied each round, so that log.first() below is the note of this page and not of the
        // one before.
        log.clear();
        shown.clear();
        frmPic* pic = Picture(1, c.w, c.h);
        Run("mnuFilePrint_Click");
        EXPECT_EQ(SourcePicture.data(), pic);
        EXPECT_EQ(shown, QStringList{"frmPrint"});
        const QSizeF page = PageSize();
        // An invalid size is -1 by -1, and its width is not greater than its height, so without
        // this stop the two upright cases would pass even if no page had been written.
        ASSERT_TRUE(page.isValid()) << c.w;
        EXPECT_EQ(page.width() > page.height(), c.landscape) << c.w << "x" << c.h;
        const QString text = Tool("pdftotext", {pdf, "-"});
        EXPECT_TRUE(text.contains("hill.bmp")) << text.toStdString();
        EXPECT_TRUE(text.contains("N45W074.hgt")) << text.toStdString();
        EXPECT_EQ(log.first(), QStringLiteral("status:Друкується…..."));
        EXPECT_EQ(StatusText, QStringLiteral("Готово"));
    }
}

// Prints the same tall picture twice, first with only the second caption line ticked, then with
// neither, and compares the logged text and the layout. The lambda reads line1 and line2 by
// reference, so changing them between the runs changes the boxes.
TEST_F(ToolHandlers, CaptionLinesFollowTheirBoxes)
{
    if (!testsupport::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    frmPic* pic = Picture(1, 200, 600);
    bool line1 = false, line2 = true;
    PrintLayout layout;
    double pageHeight = 0;
    onShow = [&](const QString&, QObject* w) {
        auto* f = static_cast<frmPrint*>(w);
        f->Check1->setChecked(line1);
        f->Check2->setChecked(line2);
        f->Command1->click();
        // Layout and page height are copied out while the window is up, as the dialog may be gone
        // once the command returns.
        layout = f->LastLayout;
        pageHeight = f->Device()->ScaleHeight();
    };
    Run("mnuFilePrint_Click");
    EXPECT_EQ(log.last(), QStringLiteral("print:\r\nN45W074.hgt"));   // begins with an empty line
    // Both unticked: no text, and the picture takes the page height.
    line2 = false;
    log.clear();
    // The first run's page carries a caption; left in place, it could be read as the result of the
    // second run.
    QFile::remove(pdf);
    Run("mnuFilePrint_Click");
    EXPECT_EQ(log.size(), 1);   // the status note only: nothing printed as text
    EXPECT_TRUE(Tool("pdftotext", {pdf, "-"}).trimmed().isEmpty());
    // At 200 by 600 the picture is far narrower in proportion than the page, so the height is what
    // limits its size. With no caption lines to leave room for, it reaches the full ScaleHeight,
    // on the upright page (orientation 1).
    EXPECT_DOUBLE_EQ(layout.height, pageHeight);
    EXPECT_EQ(layout.orientation, 1);
    (void)pic;
}

// Leaves the print window twice without printing, by Command2 and by closing it, and expects the
// boxes in the settings both times. Each run unticks another box, so each way out has a value of
// its own to store.
TEST_F(ToolHandlers, CancelPrintsNothingButStoresTheBoxes)
{
    Picture(2, 400, 100);
    SaveIniSetting("PrintL1", "1");
    SaveIniSetting("PrintL2", "1");
    QRect preview;
    onShow = [&](const QString&, QObject* w) {
        auto* f = static_cast<frmPrint*>(w);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Вибір друкарки"));
        EXPECT_EQ(f->Combo1->currentText(), "PDF");
        EXPECT_EQ(f->Text1->text(), "hill.bmp");
        EXPECT_EQ(f->Text2->text(), "N45W074.hgt");
        EXPECT_TRUE(f->Check1->isChecked());
        preview = f->Picture1->geometry();
        // The preview shows the picture (red) inside its border.
        const QImage shot = f->Picture1->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(255, 0, 0));
        // A pixel near the lower left corner, 3 in and 4 up: red there as well as in the middle
        // shows that the picture fills the preview to its border instead of lying in part of it.
        EXPECT_EQ(QColor(shot.pixel(3, shot.height() - 4)), QColor(255, 0, 0));
        f->Check1->setChecked(false);
        f->Command2->click();
    };
    Run("mnuFilePrint_Click");
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(GetIniSetting("PrintL1", "x"), "0");
    // The untouched box must be written back as it was, not cleared along with the other.
    EXPECT_EQ(GetIniSetting("PrintL2", "x"), "1");
    // The preview keeps the picture's 4 : 1.
    EXPECT_NEAR(double(preview.width() - 2) / double(preview.height() - 2), 4.0, 0.05);
    // Closed by the window's frame: stored too.
    onShow = [&](const QString&, QObject* w) {
        auto* f = static_cast<frmPrint*>(w);
        f->Check2->setChecked(false);
        f->close();
    };
    Run("mnuFilePrint_Click");
    EXPECT_EQ(GetIniSetting("PrintL2", "x"), "0");
    EXPECT_FALSE(QFile::exists(pdf));
}

// The area is empty, so activeChild gives null and the command must end before it shows a window
// or asks anything.
TEST_F(ToolHandlers, PrintWithoutPictureWindowDoesNothing)
{
    Run("mnuFilePrint_Click");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// ---- the clipboard through the menu

TEST_F(ToolHandlers, CopyAndPasteThroughTheMenu)
{
    QGuiApplication::clipboard()->clear();
    Run("mnuEditCopy_Click");
    const QMimeData* empty = QGuiApplication::clipboard()->mimeData();
    // The platform may give no mime data at all for an empty clipboard, so null counts as no
    // image.
    EXPECT_TRUE(!empty || !empty->hasImage());
    frmPic* first = Picture(1, 40, 30);
    Run("mnuEditCopy_Click");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("-73.50000\t45.50000\t"));
    // Paste as new: a second window; the first keeps its overlays.
    first->Label1.Visible = true;
    Run("mnuEditPasteNew_Click");
    ASSERT_EQ(area->subWindowList().size(), 2);
    EXPECT_TRUE(first->Label1.Visible);
    auto* pasted = qobject_cast<frmPic*>(CommandSurface.activeChild());
    ASSERT_TRUE(pasted);
    EXPECT_NE(pasted, first);
    // A copy made by this program comes back with its kind and its size of 40; an image from
    // elsewhere becomes kind 2, as the last test shows.
    EXPECT_EQ(pasted->Pictype, 1);
    EXPECT_EQ(pasted->Picture1->Width(), 40);
    // Paste into the active window removes the overlays of every window.
    first->Shape2.Visible = true;
    // The pasted window is now the active one and receives the picture, so hiding Shape2 on the
    // first window proves that windows other than the target are reached.
    Run("mnuEditPaste_Click");
    EXPECT_FALSE(first->Shape2.Visible);
}

// ---- picture and map commands

TEST_F(ToolHandlers, CornersAndFitThroughTheMenu)
{
    frmPic* plain = Picture(0, 200, 150);
    Run("mnuCorners_Click");
    // Kind 0 is turned away without a question; the same window made kind 1 gets one.
    EXPECT_TRUE(AskedPrompts().isEmpty());
    plain->Pictype = 1;
    Run("mnuCorners_Click");
    EXPECT_EQ(SourcePicture.data(), plain);
    EXPECT_EQ(Questions(), QStringList{QStringLiteral("Зберегти координати кутів у зображенні?")});
    EXPECT_EQ(RunLevel, 0);
    float factor = 0;
    // Takes the place of the real rotation and only notes the factor, so the picture keeps its 200
    // by 150 for the sum below.
    CommandOps.rotatePicture = [&](PicDoc*, float angle, float f) {
        EXPECT_EQ(angle, 0.0f);
        factor = f;
    };
    Run("mnuFitpic_Click");
    // The smaller ratio wins, so that both sides fit, with one pixel taken off each window side. A
    // window of 401 by 271 would give min(400/200, 270/150) = 1.8.
    const double expected = std::min((plain->width() - 1) / 200.0, (plain->height() - 1) / 150.0);
    EXPECT_FLOAT_EQ(factor, float(expected));
    // Grey levels take the active window.
    PicDoc* grey = nullptr;
    CommandOps.greyscalePicture = [&](PicDoc* w) { grey = w; };
    // Cleared so that the check below proves that the grey command sets the source picture itself
    // and does not find it left by the corners command.
    SourcePicture = nullptr;
    Run("mnuGrey_Click");
    EXPECT_EQ(grey, plain);
    EXPECT_EQ(SourcePicture.data(), plain);
}

// Two units one degree apart on the same latitude give the map's centre: longitude (30 + 31) / 2 =
// 30.5, latitude 50. The values are read from the window's text boxes.
TEST_F(ToolHandlers, MapCoveringTheUnitsFillsTheMapProperties)
{
    InitNetData(1, 2, 1);
    Units(1).lon = 30, Units(1).lat = 50, Units(1).flags = 1;
    Units(2).lon = 31, Units(2).lat = 50, Units(2).flags = 1;
    Nets(1).Topology = 0x100;
    NetMember(1, 1) = NetMember(1, 2) = 0x80;
    ElevationGrid.Redim(513, 513);
    Run("mnuFitMapUnits_Click");
    EXPECT_EQ(shown, QStringList{"frmMapPro"});
    ASSERT_TRUE(MapPropertiesWindow);
    EXPECT_EQ(MapPropertiesWindow->Text1->text(), "30.5");
    EXPECT_EQ(MapPropertiesWindow->Text2->text(), "50");
    EXPECT_EQ(MapPropertiesWindow->Text6->text(), "78.57");
    // The network arrays are global and the fixture does not reset them, so they are shrunk again
    // here for the tests that follow.
    InitNetData(1, 1, 1);
}

// ---- tools

TEST_F(ToolHandlers, RouteAndBearingsOnPictureKinds)
{
    Factory("frmRoute");
    Factory("frmFox");
    frmPic* pic = Picture(0);
    Run("mnuCov_Click", 6);
    Run("mnuFox_Click");
    EXPECT_TRUE(shown.isEmpty());
    pic->Pictype = 1;
    // Leaves RunLevel at 1 and a dot in the picture, as a dialog that drew something would. That
    // makes the command ask whether to keep the bearings, and it must bring RunLevel back to 0
    // afterwards.
    onShow = [pic](const QString& name, QObject*) {
        if (name == "frmFox") {
            RunLevel = 1;   // the bearings dialog drew
            pic->Picture1->PSet(3, 3, 0x00FF00);
        }
    };
    Run("mnuCov_Click", 6);
    Run("mnuFox_Click");
    EXPECT_EQ(shown, QStringList({"frmRoute", "frmFox"}));
    EXPECT_EQ(Questions(), QStringList{QStringLiteral("Зберегти пеленги у зображенні?")});
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(ToolHandlers, NetworkReportShowsItsWindowAfterACompleteRun)
{
    Factory("frmReport");
    bool stop = true;
    // Stands in for the link computation: it begins the operation and, when stop is set, drops
    // RunLevel to 0 as a user's stop does. The command must tell the two endings apart by that
    // level: stopped gives the message alone, complete opens the report.
    CommandOps.computeNetLinks = [&](int) {
        BeginOperation(OperationCode::NetworkLinks);
        if (stop)
            RunLevel = 0;
    };
    Run("mnuReport_Click");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    stop = false;
    Run("mnuReport_Click");
    EXPECT_EQ(shown, QStringList{"frmReport"});
    EXPECT_EQ(StatusText, QStringLiteral("Завершено."));
    EXPECT_EQ(LinkCache.UpperNet(), 1);
}

TEST_F(ToolHandlers, DonationMinimisesTheMainWindow)
{
    // Recording must be on before the command runs; the calls are then noted instead of opening a
    // browser or starting a program.
    SetLaunchRecording(true);
    ClearRecordedLaunches();
    owner->show();
    Run("mnuDonate_Click");
    EXPECT_TRUE(owner->windowState() & Qt::WindowMinimized);
    ASSERT_EQ(RecordedLaunches().size(), 1);
    EXPECT_EQ(RecordedLaunches()[0].kind, LaunchCall::Open);
    EXPECT_EQ(RecordedLaunches()[0].target, QString::fromLatin1(kDonationAddress));
    // The path viewer and the language switch are reachable too.
    ClearRecordedLaunches();
    Run("mnuOvxProf_Click");
    ASSERT_EQ(RecordedLaunches().size(), 1);
    EXPECT_TRUE(RecordedLaunches()[0].target.endsWith("/ovxprofukr"));
    QueuePromptButton(MsgAnswer::No);
    Run("mnuLanguage_Click", 1);
    // Counts all prompts since SetUp, so it also shows that the donation and the path viewer asked
    // nothing; the one question belongs to the language switch and gets the queued No.
    EXPECT_EQ(Questions().size(), 1);
}

// ---- under a virtual X server: what other programs see on the clipboard

TEST_F(ToolHandlers, OtherProgramsSeeTheCopyAndGiveAPaste)
{
    // The test has two halves in one body. The parent run finds this variable unset and goes to
    // the lower part, which starts the program again with it set; only that child runs this
    // branch.
    if (qEnvironmentVariable("OVX_TOOLHANDLERS_CHILD") == "1") {
        // xclip fetches the copied data from this very process, which can hand it over only while
        // its event loop runs. One long blocking wait would leave both sides waiting, so the wait
        // goes in slices of 20 ms, for 15 s at most.
        auto waitFor = [](QProcess& p) {
            QElapsedTimer t;
            t.start();
            while (!p.waitForFinished(20) && t.elapsed() < 15000)
                QCoreApplication::processEvents();
        };
        Picture(1, 40, 30);
        Run("mnuEditCopy_Click");
        QProcess text;
        text.start("xclip", {"-selection", "clipboard", "-o"});
        waitFor(text);
        // The copied text is the eight corner values with five decimals, then the kind (1) and the
        // source path, each followed by a tab.
        EXPECT_EQ(QString::fromUtf8(text.readAllStandardOutput()),
                  QStringLiteral("-73.50000\t45.50000\t-73.00000\t45.50000\t-73.00000\t45.00000\t"
                                 "-73.50000\t45.00000\t1\tC:\\srtm\\N45W074.hgt\t"));
        QProcess png;
        png.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
        waitFor(png);
        const QString file = testsupport::scratchDir() + "/copy.png";
        testsupport::writeBytes(file, png.readAllStandardOutput());
        if (testsupport::haveTool("identify"))
            EXPECT_EQ(Tool("identify", {"-format", "%wx%h", file}), "40x30");
        // An image put there by another program.
        QImage img(9, 7, QImage::Format_RGB32);
        img.fill(Qt::green);
        const QString in = testsupport::scratchDir() + "/in.png";
        img.save(in);
        QProcess put;
        put.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", in});
        waitFor(put);
        QElapsedTimer t;
        t.start();
        // Our own copy is still there until the other program's offer arrives: wait for
        // its picture, not for any picture.
        auto hasImage = [] {
            // The size of 9 by 7 tells the foreign image from this program's own 40 by 30 copy.
            const QMimeData* d = QGuiApplication::clipboard()->mimeData();
            return d && d->hasImage() && qvariant_cast<QImage>(d->imageData()).size() == QSize(9, 7);
        };
        while (!hasImage() && t.elapsed() < 15000)
            QCoreApplication::processEvents();
        Run("mnuEditPasteNew_Click");
        auto* pasted = qobject_cast<frmPic*>(CommandSurface.activeChild());
        ASSERT_TRUE(pasted);
        // No coordinates come with a foreign image, so it gets kind 2, a fixed source text and
        // corners at 0.
        EXPECT_EQ(pasted->Pictype, 2);
        EXPECT_EQ(pasted->Source, QStringLiteral("Вставлене зображення"));
        EXPECT_EQ(pasted->lon1, 0.0f);
        EXPECT_EQ(pasted->Picture1->Width(), 9);
        // Without this return the child would go on to start a child of its own, and so on without
        // end.
        return;
    }
    if (!testsupport::haveTool("xvfb-run") || !testsupport::haveTool("xclip"))
        GTEST_SKIP() << "xvfb-run or xclip is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OVX_TOOLHANDLERS_CHILD", "1");
    // Makes the child a real X client whatever platform the parent runs on; xclip can share a
    // clipboard only through the X server.
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    // The -a option picks a free display number, so parallel runs do not collide, and the filter
    // keeps the child to this one test.
    child.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=ToolHandlers.OtherProgramsSeeTheCopyAndGiveAPaste"});
    // The child's four waits may take 15 s each, 60 s together, so 90 s lets it report its own
    // failure before the parent gives up.
    ASSERT_TRUE(child.waitForFinished(90000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code is 0 as well when the child skips the test or the filter matches none; only
    // the count of one passed test proves that the checks ran.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace

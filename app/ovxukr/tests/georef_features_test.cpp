// Georeferencing a user picture as the program binds it: "Властивості зображення"
// (Ctrl+I, toolbar 14) on a plain picture opens frmCustom, which writes the corners
// into the picture and offers to save its ".dat" companion.
#include "testing/testsupport.h"
#include "app/ovxukr/tests/program_run.h"

#include "geo/cursorinfo.h"
#include "geo/ui/frmconversion.h"
#include "geo/ui/frmdms.h"
#include "geo/unitconversion.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/ui/customdialog.h"
#include "picture/ui/picwindow.h"
#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"
#include "shell/mainwindow.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

using testsupport::localNumber;

namespace {

// Drives the dialog from outside: Plain makes the active picture, Open runs the toolbar command on
// it, the test fills boxes and clicks, and Gone lets the closing finish before the picture's own
// fields are read. Those fields, not the dialog's, are the result.
class Georef : public ProgramRun {
protected:
    // A plain picture window width x height, active.
    frmPic* Plain(int width, int height)
    {
        // A picture without georeference: kind 0 is set explicitly, so a later kind 2 can only
        // come from the dialog.
        frmPic* w = WindowOf(NewPictureDoc());
        w->dib = NewWhiteDib(width, height);
        w->PicCls();
        w->Pictype = 0;
        Activate(w);
        return w;
    }
    static void Activate(frmPic* w)
    {
        // Open passes no picture to the command, so the wanted one has to be the active child
        // first. A frame that is no MDI child is left as it is.
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        QCoreApplication::processEvents();
    }
    // Corners run clockwise from the north-west: 1 is north-west, 2 north-east, 3 south-east, 4
    // south-west. Corners 1 and 2 share the north latitude, 1 and 4 the west longitude, which
    // makes the picture north-up.
    static void SetCorners(frmPic* w, float n, float s, float west, float east)
    {
        w->lat1 = w->lat2 = n, w->lat3 = w->lat4 = s;
        w->lon1 = w->lon4 = west, w->lon2 = w->lon3 = east;
    }
    // Ctrl+I as the toolbar runs it: the dialog, or null.
    static frmCustom* Open()
    {
        MainForm->RunToolbarCommand(14);
        QCoreApplication::processEvents();
        return LoadedWindowAs<frmCustom>(QStringLiteral("frmCustom"));
    }
    static bool Red(const QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(255, 0, 0); }
    // Deferred deletes are sent explicitly because processEvents alone may leave them pending when
    // no outer event loop runs. A dialog that is deleted and one that is only hidden both count as
    // gone.
    static void Gone(QPointer<frmCustom>& d)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!d || !d->isVisible());
    }
};

TEST_F(Georef, LoadingANorthUpPictureShowsTheCentreAndSizeMethod)
{
    frmPic* w = Plain(800, 600);
    QPointer<frmCustom> d = Open();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->windowTitle(), "Визначене користувачем зображення");
    // Longitudes are padded to three whole digits and latitudes to two, with five decimals; a
    // latitude's first place is kept for the sign. Row 4 is the centre, rows 0 to 3 the corners.
    EXPECT_EQ(d->lon[0]->text(), localNumber(QStringLiteral("000.00000")));
    EXPECT_EQ(d->lat[0]->text(), localNumber(QStringLiteral(" 00.00000")));
    EXPECT_EQ(d->lat[4]->text(), localNumber(QStringLiteral(" 00.00000")));
    EXPECT_EQ(d->Label5->text(), "Прямокутник - Ширина =800 Пікселі  Висота=600 Пікселі");
    EXPECT_EQ(d->GeorefMethod, 1);
    // Method 1 is centre and size, 0 is four corners; the same number indexes the frame shown and
    // the button in bold.
    EXPECT_EQ(d->SizeKm->text(), localNumber(QStringLiteral("0.000")));
    EXPECT_TRUE(d->Frame1[1]->isVisible());
    EXPECT_FALSE(d->Frame1[0]->isVisible());
    EXPECT_TRUE(d->Command7[1]->font().bold());
    EXPECT_FALSE(d->Command7[0]->font().bold());
    const QStringList captions{d->Command7[0]->text(), d->Command7[1]->text(), d->Command3[0]->text(),
                               d->Command6[0]->text(), d->Label4->text(), d->Command8->text(), d->Command4->text()};
    EXPECT_EQ(captions, QStringList({"Чотири кути ", "Центр і розмір", "Курсор", "Змінити", "Джерело даних",
                                     "Гаразд", "Скасувати"}));

    // Opening a top-level menu closes it.
    emit MainForm->menu[1]->aboutToShow();
    Gone(d);
    EXPECT_EQ(w->Pictype, 0);

    // A southern picture: the size box from the corners, the "-" and the blank.
    SetCorners(w, -45.25f, -45.75f, -74, -73);
    w->Source = "scan";
    d = Open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lat[0]->text(), localNumber(QStringLiteral("- 45.25000")));
    EXPECT_EQ(d->lon[0]->text(), localNumber(QStringLiteral("-074.00000")));
    EXPECT_EQ(d->lat[4]->text(), localNumber(QStringLiteral("- 45.50000")));
    EXPECT_EQ(d->lon[4]->text(), localNumber(QStringLiteral("-073.50000")));
    EXPECT_FALSE(Red(d->lat[0])) << "the shown form is a number";
    // The size is the north-south extent on a sphere of radius 6367 km: 0.5 degree in radians
    // times 6367 is 55.563 km.
    EXPECT_EQ(d->SizeKm->text(), localNumber(QString::number(0.5 * 0.017453292519943278 * 6367, 'f', 3)));
    // The whole size is selected, so typing replaces it.
    EXPECT_EQ(d->SizeKm->selectedText(), d->SizeKm->text());
    EXPECT_EQ(d->Text1->text(), "scan");
    // With this method OK takes the corner rows instead of working them out from centre and size,
    // so the blank after the minus sign in "- 45.25000" has to parse.
    d->Command7[0]->click();   // four corners: read back as shown
    d->Command8->click();
    Gone(d);
    EXPECT_FLOAT_EQ(w->lat1, -45.25f);
    EXPECT_FLOAT_EQ(w->lat4, -45.75f);
    EXPECT_FLOAT_EQ(w->lon1, -74.0f);
    EXPECT_EQ(w->Pictype, 2);
    d = Open();   // a georeferenced picture opens it too
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lat[3]->text(), localNumber(QStringLiteral("- 45.75000")));
    d->close();
}

TEST_F(Georef, ARotatedPictureOpensWithFourCornersAndOkClampsThem)
{
    frmPic* w = Plain(300, 200);
    SetCorners(w, 50.5f, 50, 30, 31);
    // Corners 1 and 4 now differ in longitude, so the west edge is no longer a meridian and centre
    // and size could not describe the picture.
    w->lon4 = 30.01f;   // 0.01 degree off; the tolerance is 0.0025
    QPointer<frmCustom> d = Open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GeorefMethod, 0);
    EXPECT_TRUE(d->Frame1[0]->isVisible());
    EXPECT_TRUE(d->Command7[0]->font().bold());
    EXPECT_EQ(d->Label5->text(), "Не прямокутник - Ширина =300 Пікселі  Висота=200 Пікселі");

    // Typing checks: latitudes -89 .. 89, the size 0.1 .. 19900.
    d->lat[1]->setText("95");
    EXPECT_TRUE(Red(d->lat[1]));
    d->lat[2]->setText("-89");
    EXPECT_FALSE(Red(d->lat[2]));
    d->lon[2]->setText("200");
    EXPECT_TRUE(Red(d->lon[2]));
    d->SizeKm->setText("20000");
    EXPECT_TRUE(Red(d->SizeKm));
    // A valid value after a bad one must take the red away again.
    d->SizeKm->setText("55.6");
    EXPECT_FALSE(Red(d->SizeKm));
    d->lon[3]->setText("not a number");
    d->Text1->setText("  Scan 1  ");
    d->Command8->click();
    Gone(d);
    EXPECT_FLOAT_EQ(w->lat2, 90.0f) << "held to -90 .. 90";
    EXPECT_FLOAT_EQ(w->lat3, -89.0f);
    EXPECT_FLOAT_EQ(w->lon3, 180.0f);
    EXPECT_FLOAT_EQ(w->lon4, 0.0f) << "no number reads as 0";
    // Row 0 was not touched, so its corner has to survive the trip through the text boxes
    // unchanged.
    EXPECT_FLOAT_EQ(w->lat1, 50.5f);
    EXPECT_EQ(w->Source, "Scan 1");
    EXPECT_EQ(w->Pictype, 2);
    EXPECT_TRUE(AskedPrompts().isEmpty()) << "never saved: no save dialog";
}

// The worked example: 800 x 600, centre 45.5 N 73.5 W, 55.6 km. The span dLat is
// what GeodSolve -e 6367000 0 gives going 55,600 m north from 45.25 N (45.7503).
TEST_F(Georef, CentreAndSizeGiveTheCorners)
{
    frmPic* w = Plain(800, 600);
    QPointer<frmCustom> d = Open();
    ASSERT_TRUE(d);
    d->lon[4]->setText("-73.5");
    d->lat[4]->setText("45.5");
    d->SizeKm->setText("55.6");
    d->Text1->setText(" Topo ");
    d->Command8->click();
    Gone(d);
    // Corners are 4-byte floats: about 4e-6 degree apart near 74.
    const double dLat = 0.500337, dLon = 0.952184;
    // The looser tolerance allows for 45.7503 being rounded to four decimals.
    EXPECT_NEAR(w->lat1 - w->lat4, 45.7503 - 45.25, 1e-4);
    // The width follows from the height: 800 x 600 pixels have 799 and 599 steps between pixel
    // centres, so dLon = 0.500337 * 799 / 599 / cos(45.5) = 0.952184. The north edge is 45.5 +
    // 0.250169 = 45.750169.
    EXPECT_NEAR(w->lat1, 45.5 + dLat / 2, 2e-6);
    EXPECT_NEAR(w->lat2, 45.5 + dLat / 2, 2e-6);
    EXPECT_NEAR(w->lat3, 45.5 - dLat / 2, 2e-6);
    EXPECT_NEAR(w->lat4, 45.5 - dLat / 2, 2e-6);
    // Rounding to a float costs up to 3.8e-6 degree near 74 but only 1.9e-6 near 45, hence a wider
    // tolerance for longitudes than for latitudes.
    EXPECT_NEAR(w->lon1, -73.5 - dLon / 2, 5e-6);
    EXPECT_NEAR(w->lon4, -73.5 - dLon / 2, 5e-6);
    EXPECT_NEAR(w->lon2, -73.5 + dLon / 2, 5e-6);
    EXPECT_NEAR(w->lon3, -73.5 + dLon / 2, 5e-6);
    EXPECT_EQ(w->Pictype, 2);
    EXPECT_EQ(w->Source, "Topo");
}

// No extent follows: the dialog stays open, the picture is kind 2 already and its
// corners stay.
TEST_F(Georef, NoExtentLeavesTheDialogOpen)
{
    struct Case {
        const char* what;
        int height;
        const char* lat;
        const char* size;
    };
    // Each row spoils one input of the worked example. One pixel of height leaves no step between
    // pixel centres to scale the width by, and at a pole the cosine that divides the width goes to
    // zero.
    for (const Case& c : {Case{"size 0", 600, "45.5", "0"}, Case{"size negative", 600, "45.5", "-3"},
                          Case{"one pixel high", 1, "45.5", "55.6"}, Case{"north pole", 600, "90", "55.6"},
                          Case{"south pole", 600, "-95", "55.6"}}) {
        frmPic* w = Plain(800, c.height);
        // Corners far from 45.5 N, so that any corner written from the typed centre would show.
        SetCorners(w, 10, 9, 20, 21);
        QPointer<frmCustom> d = Open();
        ASSERT_TRUE(d) << c.what;
        d->lat[4]->setText(c.lat);
        d->SizeKm->setText(c.size);
        d->Command8->click();
        QCoreApplication::processEvents();
        // Events have run since the click, so a dialog closed by OK with a deferred delete would
        // be noticed here or by the visibility check.
        ASSERT_TRUE(d) << c.what;
        EXPECT_TRUE(d->isVisible()) << c.what;
        EXPECT_EQ(w->Pictype, 2) << c.what;
        EXPECT_FLOAT_EQ(w->lat1, 10.0f) << c.what;
        EXPECT_FLOAT_EQ(w->lon2, 21.0f) << c.what;
        // Dialog and picture both go before the next row, which then starts with a new pair.
        d->Command4->click();
        Gone(d);
        w->CloseWindow(1);
    }
}

TEST_F(Georef, CursorEntryConverterCancelAndEsc)
{
    frmPic* w = Plain(400, 300);
    SetCorners(w, 50.5f, 50, 30, 31);
    QPointer<frmCustom> d = Open();
    ASSERT_TRUE(d);
    d->Command7[0]->click();
    // The longitude comes first in this call. Button 1 copies the position into row 1 and leaves
    // the other rows alone.
    ShowCursorInfo(30.25f, 49.75f, false);
    d->Command3[1]->click();
    EXPECT_EQ(d->lon[1]->text(), localNumber(QStringLiteral("30.25")));
    EXPECT_EQ(d->lat[1]->text(), localNumber(QStringLiteral("49.75")));

    // "Змінити": the coordinate entry over this dialog, starting from the row.
    float started = 0;
    // Queued before the click because the click does not return until the modal entry closes; the
    // timer fires inside the entry's own event loop.
    QTimer::singleShot(0, [&started] {
        auto* dms = qobject_cast<frmDMS*>(QApplication::activeModalWidget());
        ASSERT_NE(dms, nullptr);
        started = dms->lat;
        dms->lon = 24.5f;
        dms->lat = -8.25f;
        dms->Command3->click();   // "Гаразд"
    });
    d->Command6[1]->click();
    // The entry was given the latitude that the cursor button had just put into the row, not the
    // picture's 50.5.
    EXPECT_FLOAT_EQ(started, 49.75f);
    // Values coming back from the entry are written in the padded form, 24.5 as 024.50000, unlike
    // the plain 30.25 from the cursor.
    EXPECT_EQ(d->lon[1]->text(), localNumber(QStringLiteral("024.50000")));
    EXPECT_EQ(d->lat[1]->text(), localNumber(QStringLiteral("-08.25000")));
    EXPECT_EQ(RunLevel, 0);

    // Shift+mouse-up on the size box: the unit converter for distances.
    d->Command7[1]->click();
    // Set to something other than the expected 0, so the check below proves that the click chose
    // the kind.
    ConversionKind = 3;
    bool converter = false;
    // Closing the converter from the timer is also what lets the mouse click below return.
    QTimer::singleShot(0, [&converter] {
        converter = qobject_cast<frmConversion*>(QApplication::activeModalWidget()) != nullptr;
        if (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    QTest::mouseClick(d->SizeKm, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(converter);
    EXPECT_EQ(ConversionKind, 0);
    EXPECT_EQ(ConverterTarget.data(), d->SizeKm);

    // Cancel and Esc change nothing.
    d->Command4->click();
    Gone(d);
    // Row 1 held 24.5 by then; corner 2 keeping 31 shows that the edits lived only in the dialog.
    EXPECT_FLOAT_EQ(w->lon2, 31.0f);
    EXPECT_EQ(w->Pictype, 0);
    d = Open();
    ASSERT_TRUE(d);
    d->lat[4]->setText("10");
    QTest::keyClick(d, Qt::Key_Escape);
    Gone(d);
    EXPECT_FLOAT_EQ(w->lat1, 50.5f);
    EXPECT_EQ(w->Pictype, 0);
}

// A picture never saved carries a generated name and no file of its own; a file
// of that name in the current folder is another picture's. OK gives the new
// picture its corners and asks nothing: no companion goes beside that file, which
// stays as it was and opens without a georeference.
TEST_F(Georef, ANeverSavedPictureLeavesAFileOfItsGeneratedNameAlone)
{
    const QString dir = testsupport::scratchDir();
    const QString old = QDir::currentPath();
    // The generated name has no folder, so it would resolve against the current one. The scratch
    // folder is made current to put a file of exactly that name there.
    ASSERT_TRUE(QDir::setCurrent(dir));
    frmPic* w = WindowOf(OpenPicture(QString(), 2, false));
    ASSERT_NE(w, nullptr);
    const QString name = w->filename;
    ASSERT_TRUE(name.startsWith(QStringLiteral("Зображення"))) << name.toStdString();
    QImage other(40, 30, QImage::Format_RGB32);
    other.fill(qRgb(10, 120, 200));
    // The format is named because the generated name need not end in an extension that Qt knows.
    ASSERT_TRUE(other.save(dir + QLatin1Char('/') + name, "BMP"));
    const QByteArray otherBytes = testsupport::readBytes(dir + QLatin1Char('/') + name);
    const QStringList filesBefore = QDir(dir).entryList(QDir::Files);
    // Given the size of the worked example, so the same typed centre and size lead to known
    // corners.
    w->dib = NewWhiteDib(800, 600);
    w->PicCls();
    Activate(w);

    QPointer<frmCustom> d = Open();
    ASSERT_TRUE(d);
    d->lon[4]->setText("-73.5");
    d->lat[4]->setText("45.5");
    d->SizeKm->setText("55.6");
    ClearPrompts();
    // An answer is ready although no question is expected: a save dialog shown by mistake would be
    // accepted, and both the prompt list and the folder listing would reveal it.
    QueuePromptText(dir + QLatin1Char('/') + QFileInfo(name).completeBaseName() + QStringLiteral(".dat"));
    d->Command8->click();
    Gone(d);
    EXPECT_TRUE(AskedPrompts().isEmpty()) << AskedPrompts().value(0).title.toStdString();
    ClearPrompts();
    QDir::setCurrent(old);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), filesBefore) << "nothing written beside the other file";
    EXPECT_EQ(testsupport::readBytes(dir + QLatin1Char('/') + name), otherBytes);
    EXPECT_EQ(w->Pictype, 2);
    EXPECT_NEAR(w->lat1, 45.5 + 0.500337 / 2, 2e-6);
}

// OK on a picture that is a file offers the companion beside it; only the side
// files are written, and an existing companion is asked about once.
TEST_F(Georef, OkSavesTheCompanionBesideThePicture)
{
    const QString dir = folder + "/Scans";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString picture = dir + "/Map 1.png";
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(qRgb(200, 180, 20));
    ASSERT_TRUE(image.save(picture));
    // Kept as bytes, since a picture saved again could look the same and still differ as a file.
    const QByteArray pictureBytes = testsupport::readBytes(picture);
    frmPic* w = WindowOf(OpenPicture(picture, 2, false));
    ASSERT_NE(w, nullptr);
    Activate(w);
    const QString caption = w->Caption();
    ASSERT_EQ(w->Pictype, 0);

    QPointer<frmCustom> d = Open();
    ASSERT_TRUE(d);
    d->lon[4]->setText("-73.5");
    d->lat[4]->setText("45.5");
    d->SizeKm->setText("55.6");
    d->Text1->setText("Paper map");
    ClearPrompts();
    QueuePromptText(dir + "/Map 1.dat");
    d->Command8->click();
    Gone(d);
    const QList<PromptRequest> asked = AskedPrompts();
    // Has to stop the test on failure, as the lines below index the first request.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(asked[0].title, "Зберегти файл калібрування");
    EXPECT_TRUE(asked[0].filter.contains("Калібрувальний файл (dat)")) << asked[0].filter.toStdString();
    EXPECT_TRUE(asked[0].filter.contains("*.dat")) << asked[0].filter.toStdString();
    // The suggestion is the picture's own path with its extension replaced by .dat.
    EXPECT_EQ(asked[0].defaultText, dir + "/Map 1.dat");

    EXPECT_EQ(testsupport::readBytes(picture), pictureBytes) << "no picture written";
    EXPECT_EQ(w->Caption(), caption);
    EXPECT_EQ(w->filename, picture);
    // The companion as another reader sees it.
    if (testsupport::haveTool("python3")) {
        const QByteArray out = testsupport::runProgram(
            "python3", {"-c",
                        "import sys\n"
                        "raw = open(sys.argv[1], 'rb').read()\n"
                        "assert b'\\r\\n' in raw and b'\\n' not in raw.replace(b'\\r\\n', b'')\n"
                        "lines = raw.decode('cp1251').split('\\r\\n')\n"
                        "kind = int(lines[0])\n"
                        "nums = [float(v) for l in lines[1:5] for v in l.replace(',', ' ').split()]\n"
                        "print(kind, ' '.join('%.7f' % v for v in nums), '|' + lines[5] + '|')\n",
                        dir + "/Map 1.dat"});
        const double dLat = 0.500337, dLon = 0.952184;
        const double n = 45.5 + dLat / 2, s = 45.5 - dLat / 2, west = -73.5 - dLon / 2, east = -73.5 + dLon / 2;
        const QStringList fields = QString::fromUtf8(out).trimmed().split(' ');
        // One kind, eight numbers and two pieces of source: "|Paper map|" is itself split at its
        // blank.
        ASSERT_EQ(fields.size(), 11) << out.toStdString();
        EXPECT_EQ(fields[0], "2");
        // Longitude before latitude for each corner, clockwise from the north-west.
        const double expected[8] = {west, n, east, n, east, s, west, s};
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(fields[1 + k].toDouble(), expected[k], 1e-5) << k;
        EXPECT_EQ(fields[9] + ' ' + fields[10], "|Paper map|");
    }
    // The ground overlay of the north-up result.
    const QString kml = dir + "/Map 1.kml";
    ASSERT_TRUE(QFileInfo::exists(kml));
    if (testsupport::haveTool("xmllint")) {
        // Starts as a failure, so only a reported exit code of 0 passes.
        int code = -1;
        testsupport::runProgram("xmllint", {"--noout", kml}, &code);
        EXPECT_EQ(code, 0);
        auto value = [&kml](const char* edge) {
            // Matching on the local name finds the element whatever namespace the file declares.
            const QByteArray out = testsupport::runProgram(
                "xmllint", {"--xpath", QStringLiteral("string(//*[local-name()='%1'])").arg(edge), kml});
            return QString::fromUtf8(out).trimmed().toDouble();
        };
        // The box is the picture's outer edge: the corner pixels' centres and half a pixel.
        const double halfY = 0.500337 / 599 / 2, halfX = 0.952184 / 799 / 2;
        // Half a pixel is about 0.00042 degree high and 0.00060 wide, over twenty times the
        // tolerance, so a box drawn through the pixel centres would fail.
        EXPECT_NEAR(value("north"), w->lat1 + halfY, 2e-5);
        EXPECT_NEAR(value("south"), w->lat4 - halfY, 2e-5);
        EXPECT_NEAR(value("west"), w->lon1 - halfX, 2e-5);
        EXPECT_NEAR(value("east"), w->lon2 + halfX, 2e-5);
    }

    // Again: the existing companion is asked about once, and No keeps it.
    const QByteArray kept = testsupport::readBytes(dir + "/Map 1.dat");
    d = Open();
    ASSERT_TRUE(d);
    d->Text1->setText("Other source");
    ClearPrompts();
    // The same path is chosen again, which brings up the question about the existing file; No is
    // queued to answer it.
    QueuePromptText(dir + "/Map 1.dat");
    QueuePromptButton(MsgAnswer::No);
    d->Command8->click();
    Gone(d);
    int questions = 0;
    // The save dialog is recorded as a request too, so only those of the message kind are counted.
    for (const PromptRequest& r : AskedPrompts())
        questions += r.kind == PromptKind::Message;
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(testsupport::readBytes(dir + "/Map 1.dat"), kept);
    EXPECT_EQ(w->Source, "Other source") << "the picture keeps what OK gave it";
}

}  // namespace

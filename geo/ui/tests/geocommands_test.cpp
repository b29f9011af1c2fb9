// The coordinate windows reached from the main window: the Options item, the
// toolbar buttons and the converter's key.
#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "geo/gridref.h"
#include "geo/ui/commands.h"
#include "geo/ui/frmconversion.h"
#include "geo/ui/frmcoor.h"
#include "geo/unitconversion.h"
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "terrain/ui/commands.h"
#include "terrain/ui/mapprowindow.h"
#include "shell/tests/shell_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QGroupBox>
#include <QRadioButton>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

class GeoCommandsRun : public ShellRun {
protected:
    void TearDown() override
    {
        delete ConverterWindow.data();
        for (PicDoc* w : PictureWindows())
            delete w;
        SelectCoordinateGrid("QRA");
        ShellRun::TearDown();
    }
};

TEST_F(GeoCommandsRun, ReachedFromMenuToolbarAndKey)
{
    // Bound before the start, as the program binds it: start-up selects the grid
    // that "Coor" names.
    SetRegistry("Coor", "UTM");
    RegisterGeoCommands();
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(CoordinateGrid.name, "UTM");
    EXPECT_EQ(FormatLocator(-73.5f, 45.5f), "18 E617190 N5039591");
    MainWindow* w = MainForm;
    ASSERT_NE(w, nullptr);

    // Toolbar button 58: the converter, modeless, with its kind button.
    w->RunToolbarCommand(58);
    frmConversion* c = ConverterWindow;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(c->isModal());
    EXPECT_EQ(c->parentWidget(), w);
    EXPECT_TRUE(c->Command3->isVisible());
    // Ctrl+M runs the same command: still one converter.
    QAction* key = w->findChild<QAction*>("mnuMetric");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    key->trigger();
    EXPECT_EQ(w->findChildren<frmConversion*>().size(), 1);
    EXPECT_NE(ConverterWindow.data(), nullptr);

    // Options > "&Координати": the settings, modal, framed with the status bar item.
    ASSERT_NE(w->mnuCoor, nullptr);
    EXPECT_TRUE(w->menu[5]->actions().contains(w->mnuCoor));
    EXPECT_EQ(w->mnuCoor->text(), "&Координати");
    QString frame;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmCoor*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        modal = d->isModal();
        frame = d->Frame2->title();
        EXPECT_TRUE(d->Option1[1]->isChecked());
        d->Option1[2]->click();
        d->Command1->click();
    });
    w->mnuCoor->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(frame, w->mnuViewStatusBar->text());
    EXPECT_EQ(CoordinateGrid.name, "MGRS");
}

// The map properties window, opened from its toolbar button, chooses the kind the
// converter opens on: distance for the map size, heights for the lowest height.
// A kind left by another window before must not show through.
TEST_F(GeoCommandsRun, ConverterFromTheMapPropertiesStartsOnTheWindowsKind)
{
    RegisterGeoCommands();
    RegisterTerrainCommands();
    ASSERT_EQ(Start(), 0);
    MainForm->RunToolbarCommand(8);
    frmMapPro* w = MapPropertiesWindow;
    ASSERT_NE(w, nullptr);
    struct Case {
        QLineEdit* box;
        qint16 before;
        QString frame;
    };
    for (const Case& c : {Case{w->Text6, 3, "Відстань"}, Case{w->Text8, 2, "Висота над рівнем моря"},
                          Case{w->Text8, 0, "Висота над рівнем моря"}}) {
        ConversionKind = c.before;
        QString frame;
        QTimer::singleShot(0, [&] {
            auto* conv = qobject_cast<frmConversion*>(QApplication::activeModalWidget());
            ASSERT_NE(conv, nullptr);
            frame = conv->Frame1->title();
            conv->Command5->click();
        });
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), c.box->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(c.box, &release);
        EXPECT_EQ(frame, c.frame) << c.box->objectName().toStdString() << " after kind " << c.before;
    }
    delete MapPropertiesWindow.data();
}

}  // namespace

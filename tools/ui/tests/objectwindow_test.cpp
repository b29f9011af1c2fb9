// The object editor in the running main window, bound as the program binds it
// (RegisterToolsCommands beside the command index, the picture windows' mouse and
// key bindings): opened from the menu and the toolbar, new files, points added by
// real Enter presses and clicks on a map picture, the editing frame, Load, Save,
// Draw, and closing with its question, also from the main menus.
#include "shell/tests/shell_fixture.h"
#include "testing/windowmanager.h"

#include "commands/ui/commands.h"
#include "geo/cursorinfo.h"
#include "network/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/keys.h"
#include "picture/mousetools.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "picture/waypoint.h"
#include "platform/codepage.h"
#include "saving/saving.h"
#include "render/overlays.h"
#include "render/ui/commands.h"
#include "shell/mainwindow_pictures.h"
#include "shell/picture_mouse_wiring.h"
#include "terrain/mapmodel.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "tools/objectfile.h"
#include "tools/ui/commands.h"
#include "tools/ui/objectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cerrno>
#include <functional>

using objects::FixNbr;
using objects::RowField;

namespace {

class ObjectEditor : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        ASSERT_EQ(Start(), 0);
        ObjectEditorState.ObjectDrive = folder + "/objects/";
        QDir().mkpath(folder + "/objects");
        // What the program binds for these windows.
        BindPictureWindows();
        PictureHost.addWindow = [](QWidget* w) -> QWidget* { return MainForm->mdiArea()->addSubWindow(w); };
        BindPictureMouseTools();
        RegisterCommandsCommands();
        RegisterRenderCommands();
        RegisterToolsCommands();
    }
    void TearDown() override
    {
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        ResetWindowRegistry();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WaypointEditorHook = nullptr;
        ObjectEditorActiveHook = nullptr;
        ObjectFileDrawnHook = nullptr;
        SaveFileFaultHook = nullptr;
        PictureMouseHooks = {};
        PictureKeyServices = {};
        PictureHost = {};
        CursorInfoHost = {};
        NewPictureWindowHook = {};
        ObjectEditorState = {};
        CommandDelegate = {};
        ShellRun::TearDown();
    }

    frmObject* Open()
    {
        QAction* item = MainForm->findChild<QAction*>("mnuObject");
        EXPECT_NE(item, nullptr);
        if (item)
            item->trigger();
        return Editor();
    }
    static frmObject* Editor() { return qobject_cast<frmObject*>(OpenWindowOf("frmObject")); }

    // A map of 101 x 101 cells around (-73.5, 45.5), every cell 123 m high, and its
    // picture, active.
    frmPic* MapWindow()
    {
        MapRecord = {};
        MapRecord.lon = -73.5f, MapRecord.lat = 45.5f, MapRecord.size = 10;
        ElevationGrid.Redim(101, 101);
        for (int x = 0; x < 101; ++x)
            for (int y = 0; y < 101; ++y)
                ElevationGrid(x, y) = 123;
        ComputeMapCorners(MapRecord);
        PicDoc* d = NewPictureDoc();
        d->Pictype = 1;
        FreeDib(d->dib);
        d->dib = NewWhiteDib(101, 101);
        d->PicCls();
        d->lon1 = d->lon4 = MapCorners.lon1, d->lon2 = d->lon3 = MapCorners.lon2;
        d->lat1 = d->lat2 = MapCorners.lat2, d->lat3 = d->lat4 = MapCorners.lat3;
        d->ShowWindow(true, true);
        frmPic* w = WindowOf(d);
        if (auto* s = qobject_cast<QMdiSubWindow*>(w->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(s);
        return w;
    }
    // Enter on the picture with the cursor at a position.
    static void EnterAt(frmPic* w, float lon, float lat, float elevation)
    {
        CursorPosition = {};
        CursorPosition.lon = lon, CursorPosition.lat = lat, CursorPosition.elevation = elevation;
        QTest::keyClick(w->Picture1View, Qt::Key_Return);
    }
    static void Click(frmPic* w, QPoint p)
    {
        QTest::mousePress(w->Picture1View, Qt::LeftButton, {}, p);
        QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, p);
    }
    // The user selects rows in the list (the last one current).
    static void Select(frmObject* e, std::initializer_list<int> rows)
    {
        e->List1->clearSelection();
        bool first = true;
        for (int r : rows) {
            e->List1->setCurrentRow(r, first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
            first = false;
        }
    }
    static QStringList Rows(frmObject* e) { return e->Rows(); }
    static bool Red(QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(255, 0, 0); }
    // A track of three points, two sequences, written as a file in the objects folder.
    QString TrackFile(const char* name = "t.plt", const char* unit = "metre")
    {
        const QString path = folder + "/objects/" + name;
        // Code page 1251 text, as the program writes it.
        testsupport::writeBytes(path, StringToCp1251(QStringLiteral("OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n"
                                                                    "Altitude is in ") +
                                                     QString::fromLatin1(unit) +
                                                     QStringLiteral("\r\nReserved 3\r\n0,2,255,Маршрут\r\n3\r\n"
                                                                    "45.50000,-73.50000,1,10\r\n45.51000,-73.49000,0,11\r\n"
                                                                    "45.52000,-73.48000,1,12\r\n")));
        return path;
    }
    void Load(frmObject* e, const QString& path)
    {
        QueuePromptText(path);
        e->mnuLoad->trigger();
    }
};

TEST_F(ObjectEditor, OneModelessEditorFromTheMenuAndTheToolbar)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Редактор об’єктів"));
    EXPECT_FALSE(e->isModal());
    EXPECT_EQ(e->parentWidget(), MainForm.data());
    EXPECT_FALSE(e->mnuSave->isEnabled());
    EXPECT_EQ(e->ObjectFileName, folder + "/objects/");
    ObjectEditorState.AddingPoints = false;
    MainForm->RunToolbarCommand(54);
    EXPECT_EQ(Editor(), e);
    EXPECT_EQ(MainForm->findChildren<frmObject*>().size(), 1);
    // An old drive letter names no objects folder: the program's own.
    ObjectEditorState.ObjectDrive = "C";
    QueuePromptButton(MsgAnswer::Yes);
    e->close();
    frmObject* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ObjectFileName, folder + "/object/");
}

TEST_F(ObjectEditor, NewTrackAddsPointsFromEnterAndClicks)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLine->trigger();
    const QStringList rows = Rows(e);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.mid(0, 4), (QStringList{"OziExplorer Track Point File Version 2.1", "WGS 84", "Altitude is in metre",
                                           "Reserved 3"}));
    EXPECT_TRUE(rows[4].startsWith("0,1,0,"));
    EXPECT_EQ(rows[5], "0");
    EXPECT_EQ(e->Label1->property("Caption").toString(), QStringLiteral("L1X-line00.plt\r\n0 шт."));
    EXPECT_TRUE(ObjectEditorState.AddingPoints);
    EXPECT_EQ(e->Command3->text(), QStringLiteral("Припинити додавати"));
    EXPECT_TRUE(e->mnuSave->isEnabled());

    frmPic* w = MapWindow();
    EnterAt(w, -73.5f, 45.5f, 123);
    ASSERT_EQ(e->List1->count(), 7);
    EXPECT_EQ(e->List(6), "45.50000,-73.50000,0,123");
    EXPECT_EQ(e->Frame1->title(), QStringLiteral("Лінії # 1"));
    // The next point starts a sequence, the one after it goes on.
    e->Command6->click();
    EnterAt(w, -73.49f, 45.51f, 124);
    EnterAt(w, -73.48f, 45.52f, 125);
    EXPECT_EQ(Rows(e).mid(7), (QStringList{"45.51000,-73.49000,1,124", "45.52000,-73.48000,0,125"}));

    // A click takes the position under the pointer with the ground elevation there.
    Click(w, QPoint(50, 50));
    ASSERT_EQ(e->List1->count(), 10);
    EXPECT_EQ(RowField(e->List(9), 4), "123");
    EXPECT_EQ(RowField(e->List(9), 1), FixNbr(CursorPosition.lat));
    EXPECT_EQ(RowField(e->List(9), 2), FixNbr(CursorPosition.lon));
    EXPECT_EQ(e->Label1->property("Caption").toString(), QStringLiteral("L1X-line00.plt\r\n4 шт."))
        << "the count follows the rows as they are added";

    // Where the point goes by the selection: after a middle row, at the end after
    // the last row or none, nowhere with two rows, at the first data row after a
    // header row. kLast stands for the last row and for the end of the list.
    constexpr int kLast = 1000;
    struct Case {
        const char* name;
        std::vector<int> selected;
        int at;   // -1: nothing added
    };
    const Case cases[] = {
        {"middle row", {7}, 8},
        {"last row", {kLast}, kLast},
        {"no row", {}, kLast},
        {"two rows", {6, 7}, -1},
        {"header row", {2}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = Rows(e);
        const int n = int(before.size());
        e->List1->clearSelection();
        e->List1->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        for (size_t i = 0; i < c.selected.size(); ++i)
            e->List1->setCurrentRow(c.selected[i] == kLast ? n - 1 : c.selected[i],
                                    i == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
        EnterAt(w, 10.f, 20.f, 5);
        const int at = c.at == kLast ? n : c.at;
        QStringList want = before;
        if (at >= 0)
            want.insert(at, "20.00000,10.00000,0,5");
        EXPECT_EQ(Rows(e), want);
        if (at >= 0) {
            EXPECT_TRUE(e->List1->item(at)->isSelected());
            EXPECT_EQ(e->List1->selectedItems().size(), 1);
            EXPECT_EQ(e->List1->currentRow(), at);
        }
        // The header stays whole.
        EXPECT_EQ(Rows(e).mid(0, 4), rows.mid(0, 4));
    }

    // While adding, a drag on the picture selects nothing.
    QTest::mousePress(w->Picture1View, Qt::LeftButton, {}, QPoint(20, 20));
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 70), w->Picture1View->mapToGlobal(QPointF(60, 70)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Picture1View, &drag);
    EXPECT_FALSE(w->Mouse.SelectAllowed);
    EXPECT_FALSE(w->Shape2.Visible);
    QTest::mouseRelease(w->Picture1View, Qt::LeftButton, {}, QPoint(60, 70));
}

// The count follows the rows however they go: deleted, added again.
TEST_F(ObjectEditor, TheCountFollowsItsRows)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLabel->trigger();
    frmPic* w = MapWindow();
    const struct {
        const char* what;
        std::function<void()> act;
        int count;
    } steps[] = {
        {"three labels added", [&] { for (int i = 0; i < 3; ++i) EnterAt(w, -73.5f + 0.01f * i, 45.5f, 123); }, 3},
        {"two deleted", [&] { Select(e, {1, 2}); e->Command4->click(); }, 1},
        {"one more added", [&] { Select(e, {}); EnterAt(w, -73.45f, 45.45f, 123); }, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(e->List1->count() - 1, step.count);
        EXPECT_EQ(e->Label1->property("Caption").toString(), QStringLiteral("labels.dat\r\n%1 шт.").arg(step.count));
        EXPECT_EQ(e->Label1->text(), QStringLiteral("labels.dat\n%1 шт.").arg(step.count));
    }
}

// Under a real window manager: a click on the map while points are added raises
// the main window the map lies in, and the editor stays in front of it.
TEST_F(ObjectEditor, StaysInFrontOfTheMainWindowAfterAClickOnTheMap)
{
    if (!testsupport::UnderWindowManager()) {
        testsupport::ReportWindowManagerRun(
            testsupport::RunUnderWindowManager(QStringLiteral("ObjectEditor.StaysInFrontOfTheMainWindowAfterAClickOnTheMap")));
        return;
    }
    const auto wm = testsupport::StartWindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    MainForm->resize(900, 700);
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm.data(), 40000));
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLine->trigger();
    frmPic* w = MapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e, 40000));
    // The editor over the main window, beside the map.
    MainForm->move(0, 0);
    e->move(520, 360);
    QTest::qWait(300);
    // The stacking the window manager keeps, bottom first.
    const auto stacking = [] {
        return QString::fromLatin1(testsupport::runProgram(
            QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    };
    const auto above = [&] {
        const QStringList ids = stacking().section(u'#', 1).split(u',', Qt::SkipEmptyParts);
        qsizetype editor = -1, main = -1;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const qulonglong id = ids[i].trimmed().toULongLong(nullptr, 16);
            if (id == e->winId())
                editor = i;
            if (id == MainForm->winId())
                main = i;
        }
        return editor >= 0 && main >= 0 && editor > main;
    };
    ASSERT_TRUE(QTest::qWaitFor(above, 10000)) << stacking().toStdString();
    for (int click = 1; click <= 3; ++click) {
        SCOPED_TRACE(click);
        // A real click through the X server on the map, each at a place of its own
        // (the pointer is seen to move there).
        const QPoint at = w->Picture1View->mapToGlobal(QPoint(40 + 15 * click, 60));
        testsupport::runProgram(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return e->List1->count() == 6 + click; }, 10000))
            << "the click at " << at.x() << "," << at.y() << " added no point: " << e->List1->count() << "; editor at "
            << e->frameGeometry().x() << "," << e->frameGeometry().y();
        QTest::qWait(500);   // what the window manager does with the click is done
        EXPECT_TRUE(above()) << stacking().toStdString();
        EXPECT_EQ(e->Label1->property("Caption").toString(), QStringLiteral("L1X-line00.plt\r\n%1 шт.").arg(click));
    }
    wm->terminate();
    wm->waitForFinished(5000);
}

TEST_F(ObjectEditor, FeetTrackTurnsTheGroundIntoFeet)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    Load(e, TrackFile("feet.plt", "Feet"));
    EXPECT_FALSE(e->Metric());
    EXPECT_EQ(e->Label2[3]->text(), QStringLiteral("Висота(')"));
    frmPic* w = MapWindow();
    e->Command3->click();
    ASSERT_TRUE(ObjectEditorState.AddingPoints);
    Select(e, {8});
    EnterAt(w, -73.5f, 45.5f, 100);
    EXPECT_EQ(e->List(9), "45.50000,-73.50000,0,328");
}

TEST_F(ObjectEditor, NewLabelListCopiesTheFirstLabel)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLabel->trigger();
    EXPECT_EQ(Rows(e), QStringList{"Orvanta Labels"});
    EXPECT_EQ(e->Label1->property("Caption").toString(), QStringLiteral("labels.dat\r\n0 шт."));
    frmPic* w = MapWindow();
    EnterAt(w, -73.5f, 45.5f, 0);
    ASSERT_EQ(e->List1->count(), 2);
    EXPECT_EQ(e->List(1), "FF,45.50000,-73.50000,,0,-1");
    // The frame edits the label: its text, its position, a background colour.
    EXPECT_EQ(e->Frame1->title(), QStringLiteral("Мітки # 1"));
    e->Text1[2]->setText("Київ, центр");
    e->Option1[4]->click();
    QueuePromptAnswer({0, {}, true, QColor(0, 0, 255), {}});
    e->Command2->click();
    EXPECT_EQ(e->List(1), "FF,45.50000,-73.50000,Київ. центр,4,FF0000");
    EXPECT_EQ(AskedPrompts().last().kind, PromptKind::Color);
    QueuePromptAnswer({0, {}, true, QColor(0, 128, 0), {}});
    e->Command1->click();
    EXPECT_EQ(e->List(1), "8000,45.50000,-73.50000,Київ. центр,4,FF0000");
    // Later points copy colour, text, position and background.
    Select(e, {});
    EnterAt(w, -73.4f, 45.6f, 0);
    EXPECT_EQ(e->List(2), "8000,45.60000,-73.40000,Київ. центр,4,FF0000");
    // Ticking "Прозорий" drops the box.
    Select(e, {2});
    e->Check1->setChecked(true);
    EXPECT_EQ(e->List(2), "8000,45.60000,-73.40000,Київ. центр,4,-1");
}

TEST_F(ObjectEditor, EditingFrame)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    Load(e, TrackFile());
    EXPECT_FALSE(ObjectEditorState.AddingPoints);
    ASSERT_EQ(e->List1->count(), 9);
    // Load makes row 6 current and selected.
    EXPECT_EQ(e->List1->currentRow(), 6);
    EXPECT_EQ(e->Frame1->title(), QStringLiteral("Лінії # 1"));
    // The boxes in the user's separator; the rows keep the file's ".".
    EXPECT_EQ(e->Text1[0]->text(), testsupport::localNumber(QStringLiteral("45.5")));
    EXPECT_EQ(e->Text1[1]->text(), testsupport::localNumber(QStringLiteral("-73.5")));
    EXPECT_EQ(e->Text2->text(), "2");
    EXPECT_EQ(e->Shape1Color, 255u);

    // A header row: no fields, no delete.
    Select(e, {3});
    EXPECT_TRUE(e->Text1[0]->isHidden());
    EXPECT_TRUE(e->Command4->isHidden());
    EXPECT_EQ(e->Frame1->title(), QStringLiteral("Лінії"));
    // Data rows present and none selected: the start/stop button is hidden.
    Select(e, {});
    EXPECT_TRUE(e->Command3->isHidden());
    // Two rows: no row shown, but delete offered.
    Select(e, {6, 7});
    EXPECT_TRUE(e->Text1[0]->isHidden());
    EXPECT_FALSE(e->Command4->isHidden());

    // A latitude of 95 becomes 90 and the field turns red.
    Select(e, {7});
    EXPECT_EQ(e->Frame1->title(), QStringLiteral("Лінії # 2"));
    e->Text1[0]->setText("95");
    EXPECT_EQ(e->List(7), "90.00000,-73.49000,0,11");
    EXPECT_TRUE(Red(e->Text1[0]));
    e->Text1[3]->setText("0.5");
    EXPECT_EQ(e->List(7), "90.00000,-73.49000,0,.5");

    // The width changes the track line only while its field 1 is "0".
    e->Text2->setText("5");
    EXPECT_EQ(e->List(4), "0,5,255,Маршрут");
    e->SetList(4, "1,5,255,Маршрут");
    e->Text2->setText("7");
    EXPECT_EQ(e->List(4), "1,5,255,Маршрут");
    e->SetList(4, "0,5,255,Маршрут");
    QueuePromptAnswer({0, {}, true, QColor(255, 0, 0), {}});
    e->Command1->click();
    EXPECT_EQ(e->List(4), "0,5,255,Маршрут");   // red is 255
    QueuePromptAnswer({0, {}, true, QColor(0, 0, 255), {}});
    e->Command1->click();
    EXPECT_EQ(e->List(4), "0,5,16711680,Маршрут");

    // Find the next sequence: row 8, then none, then from row 6 again.
    Select(e, {6});
    e->Command5->click();
    EXPECT_EQ(e->List1->currentRow(), 8);
    EXPECT_EQ(e->List1->selectedItems().size(), 1);
    e->Command5->click();
    EXPECT_EQ(e->List1->currentRow(), -1);
    EXPECT_TRUE(e->List1->selectedItems().isEmpty());
    e->Command5->click();
    EXPECT_EQ(e->List1->currentRow(), 6);

    // Delete removes the selected data rows, never a header row.
    e->List1->selectAll();
    e->Command4->click();
    EXPECT_EQ(e->List1->count(), 6);
    EXPECT_EQ(e->List(0), "OziExplorer Track Point File Version 2.1");
    EXPECT_EQ(e->Label1->property("Caption").toString(), QStringLiteral("t.plt\r\n0 шт."));
}

// The altitude box shows the user's separator beside the position boxes, from the
// file's "123.4" and again after the user typed either separator; the rows keep ".".
TEST_F(ObjectEditor, AltitudeBoxShowsTheUserSeparator)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    const QString path = folder + "/objects/alt.plt";
    testsupport::writeBytes(path, "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in metre\r\n"
                                  "Reserved 3\r\n0,2,255,Track\r\n2\r\n45.50000,-73.25000,1,123.4\r\n"
                                  "45.51000,-73.49000,0,-7.5\r\n");
    Load(e, path);
    ASSERT_EQ(e->List1->count(), 8);
    Select(e, {6});
    EXPECT_EQ(e->Text1[0]->text(), testsupport::localNumber(QStringLiteral("45.5")));
    EXPECT_EQ(e->Text1[1]->text(), testsupport::localNumber(QStringLiteral("-73.25")));
    EXPECT_EQ(e->Text1[3]->text(), testsupport::localNumber(QStringLiteral("123.4")));
    Select(e, {7});
    EXPECT_EQ(e->Text1[3]->text(), testsupport::localNumber(QStringLiteral("-7.5")));
    for (const char* typed : {"250,5", "250.5"}) {
        SCOPED_TRACE(typed);
        Select(e, {6});
        e->Text1[3]->setText(QString::fromLatin1(typed));
        EXPECT_EQ(e->List(6), "45.50000,-73.25000,1,250.5");
        Select(e, {7});
        Select(e, {6});
        EXPECT_EQ(e->Text1[3]->text(), testsupport::localNumber(QStringLiteral("250.5")));
        EXPECT_FALSE(Red(e->Text1[3]));
    }
}

TEST_F(ObjectEditor, LabelRowShowsItsIndex)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    const QString path = folder + "/objects/l.dat";
    testsupport::writeBytes(path, "Orvanta Labels\r\nFF,1,2,a,0,-1\r\n0,3,4,b,2,FFFFFF\r\nFF00,5,6,c,1,0\r\n");
    Load(e, path);
    EXPECT_EQ(e->List1->currentRow(), 1);
    Select(e, {3});
    EXPECT_EQ(e->Frame1->title(), QStringLiteral("Мітки # 3"));
    EXPECT_EQ(e->Text1[2]->text(), "c");
    EXPECT_TRUE(e->Option1[1]->isChecked());
    EXPECT_FALSE(e->Check1->isChecked());
    EXPECT_EQ(e->Shape1Color, 0xFF00u);
    EXPECT_TRUE(e->Text1[3]->isHidden());
    EXPECT_TRUE(e->Command5->isHidden());
}

// A label the file holds in quotes because of its comma: Load shows it whole in the
// editing frame, Save with no edit writes the file as it was, and the saved file
// draws the same label as the one loaded.
TEST_F(ObjectEditor, AQuotedLabelRoundTripsAndDrawsTheSame)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    frmPic* w = MapWindow();
    const QString path = folder + "/objects/quoted.dat";
    const QByteArray original = "Orvanta Labels\r\nFF,45.50000,-73.50000,\"Kyiv, centre\",1,-1\r\n"
                                "0,45.49000,-73.51000,plain,0,FFFFFF\r\n";
    testsupport::writeBytes(path, original);
    Load(e, path);
    ASSERT_EQ(Rows(e).size(), 3);
    Select(e, {1});
    EXPECT_EQ(e->Text1[2]->text(), QStringLiteral("Kyiv, centre"));
    EXPECT_TRUE(e->Option1[1]->isChecked());
    EXPECT_TRUE(e->Check1->isChecked());   // no box behind the text
    const QString saved = folder + "/objects/saved.dat";
    QueuePromptText(saved);
    e->mnuSave->trigger();
    EXPECT_EQ(testsupport::readBytes(saved), original);

    const auto drawing = [w](QString file) {
        w->PicCls();
        DrawCities(w, 0, file);
        return w->Picture1->Image.copy();
    };
    const QImage fromOriginal = drawing(path);
    EXPECT_NE(fromOriginal, drawing(QString())) << "the labels are drawn";
    EXPECT_EQ(drawing(saved), fromOriginal);
}

TEST_F(ObjectEditor, LoadRefusesADamagedFileAndKeepsTheRows)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLine->trigger();
    frmPic* w = MapWindow();
    EnterAt(w, -73.5f, 45.5f, 123);
    const QStringList before = Rows(e);
    const QString bad = folder + "/objects/bad.dat";
    testsupport::writeBytes(bad, "Orvanta Labels,extra\r\nFF,1,2,a,0,-1\r\n");
    ClearPrompts();
    Load(e, bad);
    EXPECT_EQ(Rows(e), before);
    EXPECT_TRUE(e->ObjectFileName.isEmpty());
    EXPECT_FALSE(ObjectEditorState.AddingPoints);
    ASSERT_FALSE(AskedPrompts().isEmpty());
    const PromptRequest asked = AskedPrompts().last();
    EXPECT_EQ(asked.kind, PromptKind::Message);
    EXPECT_EQ(asked.style, 48);
    EXPECT_TRUE(asked.text.contains("bad.dat")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(QStringLiteral("рядок 1")));
    // The open dialog as asked.
    const PromptRequest dialog = AskedPrompts().first();
    EXPECT_EQ(dialog.kind, PromptKind::OpenFile);
    EXPECT_EQ(dialog.title, QStringLiteral("Завантажити об’єктний файл"));
    EXPECT_TRUE(dialog.filter.contains("*.plt;*.dat;*.kml")) << dialog.filter.toStdString();
    EXPECT_EQ(ObjectEditorState.ObjectDrive, folder + "/objects/");
}

TEST_F(ObjectEditor, KmlImportThroughLoad)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    const QString kml = folder + "/objects/route.kml";
    testsupport::writeBytes(kml, testsupport::readBytes(QStringLiteral(OVX_SOURCE_DIR "/tools/tests/data/against_end.kml")));
    Load(e, kml);
    EXPECT_EQ(e->ObjectFileName, folder + "/objects/route.plt");
    EXPECT_TRUE(e->Metric());
    EXPECT_EQ(Rows(e).mid(5), (QStringList{"2", "50.25,30.5,1,100", "50.3,30.6,0,120"}));
    EXPECT_EQ(e->List1->currentRow(), 6);
}

TEST_F(ObjectEditor, SaveWritesTheFileWholeOrKeepsTheOldOne)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLine->trigger();
    frmPic* w = MapWindow();
    EnterAt(w, -73.5f, 45.5f, 123);
    const QString path = folder + "/objects/saved.plt";
    ClearPrompts();
    QueuePromptText(path);
    e->mnuSave->trigger();
    const PromptRequest dialog = AskedPrompts().first();
    EXPECT_EQ(dialog.kind, PromptKind::SaveFile);
    EXPECT_EQ(dialog.title, QStringLiteral("Зберегти об’єктний файл"));
    EXPECT_EQ(dialog.defaultText.right(14), "L1X-line00.plt");
    const QByteArray bytes = testsupport::readBytes(path);
    EXPECT_EQ(bytes, objects::ObjectFileBytes(objects::kTrack, Rows(e)));
    EXPECT_TRUE(bytes.endsWith("Reserved 3\r\n" + StringToCp1251(Rows(e)[4]) + "\r\n1\r\n45.50000,-73.50000,0,123\r\n"));
    EXPECT_EQ(e->Label1->property("Caption").toString(), QStringLiteral("saved.plt\r\n1 шт."));

    // A full disk: the old file stays and a message says so.
    EnterAt(w, -73.4f, 45.6f, 120);
    SaveFileFaultHook = [](const QString&) { return ENOSPC; };
    ClearPrompts();
    QueuePromptText(path);
    QueuePromptButton(MsgAnswer::Yes);   // replace the existing file
    e->mnuSave->trigger();
    SaveFileFaultHook = nullptr;
    EXPECT_EQ(testsupport::readBytes(path), bytes);
    const PromptRequest message = AskedPrompts().last();
    EXPECT_EQ(message.kind, PromptKind::Message);
    EXPECT_EQ(message.style, 48);
    EXPECT_TRUE(message.text.contains(path));
}

TEST_F(ObjectEditor, DrawHandsATemporaryFileToTheDrawing)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    QStringList drawn;
    ObjectFileDrawnHook = [&drawn](const QString& p) {
        drawn << p;
        EXPECT_TRUE(QFile::exists(p));
    };
    MapWindow();
    // An empty list draws nothing.
    e->mnuDraw->trigger();
    EXPECT_TRUE(drawn.isEmpty());
    Load(e, TrackFile());
    e->Check2->setChecked(true);
    // Nor while an operation runs.
    RunLevel = 2;
    e->mnuDraw->trigger();
    EXPECT_TRUE(drawn.isEmpty());
    RunLevel = 0;
    e->mnuDraw->trigger();
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_TRUE(drawn[0].endsWith(".plt"));
    EXPECT_TRUE(drawn[0].startsWith(GetTempDir()));
    EXPECT_FALSE(QFile::exists(drawn[0])) << "removed afterwards";
    EXPECT_EQ(RunLevel, 0);
    // A label list goes as ".dat".
    e->mnuLabel->trigger();
    e->mnuDraw->trigger();
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_TRUE(drawn[1].endsWith(".dat"));
    EXPECT_FALSE(QFile::exists(drawn[1]));
}

TEST_F(ObjectEditor, ClosingAsksAndMenusCloseItOnlyWhileAdding)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLine->trigger();
    ASSERT_TRUE(ObjectEditorState.AddingPoints);
    // No: the editor stays, adding is off, a running operation is asked to stop.
    RunLevel = 3;
    ClearPrompts();
    QueuePromptButton(MsgAnswer::No);
    e->mnuExit->trigger();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Закрити редактор об’єктів"));
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(ObjectEditorState.AddingPoints);
    EXPECT_EQ(e->Command3->text(), QStringLiteral("Почати додавати"));
    EXPECT_EQ(RunLevel, 0);

    // Not adding: opening a main menu leaves the editor open and asks nothing.
    ClearPrompts();
    emit MainForm->menu[1]->aboutToShow();
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(Editor(), e);

    // Adding: opening a main menu asks the question; Yes closes the editor.
    e->Command3->click();
    ASSERT_TRUE(ObjectEditorState.AddingPoints);
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    emit MainForm->menu[2]->aboutToShow();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Закрити редактор об’єктів"));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_FALSE(ObjectEditorState.AddingPoints);
}

// A close agreed to while adding, then the window put back (the command after
// the menu that closed it was cancelled): adding is off and its button says so.
TEST_F(ObjectEditor, AnEditorPutBackAfterItsCloseIsNotAdding)
{
    frmObject* e = Open();
    ASSERT_NE(e, nullptr);
    e->mnuLine->trigger();
    ASSERT_EQ(e->Command3->text(), QStringLiteral("Припинити додавати"));
    QueuePromptButton(MsgAnswer::Yes);
    ASSERT_TRUE(e->close());
    e->show();   // put back as the main window puts it back
    EXPECT_FALSE(ObjectEditorState.AddingPoints);
    EXPECT_EQ(e->Command3->text(), QStringLiteral("Почати додавати"));
    UnloadRegisteredWindow(QStringLiteral("frmObject"));
}

}  // namespace

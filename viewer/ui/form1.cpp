// The path viewer's window.
#include "viewer/ui/form1.h"

#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "runtime/startup_logic.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "viewer/painting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace {

// The hourglass pointer while the picture is drawn.
class BusyPointer {
public:
    // Qt keeps override cursors on a stack, so each set must be matched by one restore. Tying the
    // pair to an object's lifetime restores the pointer on an early return too, as in DrawProfile
    // when nothing was drawn.
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
};

// A child widget lets its parent show through unless autoFillBackground is on, so the palette
// colour alone would have no visible effect.
void SetBackground(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

// ---- the picture box ----

ViewerPicture::ViewerPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    // This attribute promises Qt that paintEvent covers the whole widget, so Qt does not erase it
    // first. That is why paintEvent fills the rectangle when there is no image yet.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(ViewerSmallFont());
}

void ViewerPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (image.isNull())
        p.fillRect(rect(), ViewerColour(kViewerBackground));
    else
        p.drawImage(0, 0, image);
}

void ViewerPicture::mousePressEvent(QMouseEvent* event)
{
    emit pressed(int(event->position().x()), int(event->position().y()));
}

// ---- the window ----

Form1::Form1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("OvxProf"));
    // Qt deletes the window once a close is accepted, so a Form1 must be created with new, and
    // pointers to it are dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    Area = new QWidget(this);
    Area->setObjectName(QStringLiteral("Form1Area"));
    setCentralWidget(Area);
    // The filter watches the inner area, not the window, because the picture and the bars are
    // sized from Area.
    Area->installEventFilter(this);

    Picture1 = new ViewerPicture(Area);
    Picture1->setGeometry(0, 0, 400, 200);
    // Only the column of a press matters; the row is dropped.
    connect(Picture1, &ViewerPicture::pressed, this, [this](int x, int) { MoveCursor(x, CursorMode::Pixel); });

    // The labels and the cursor line are children of the picture, so their positions are picture
    // pixels and they scroll along with it. Slot 0 stays null so that the index is the end's
    // number.
    for (int i = 1; i <= 2; ++i) {
        Label1[i] = new QLabel(Picture1);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[i]->setFont(ViewerLabelFont());
        Label1[i]->hide();
    }
    Label2 = new QLabel(Picture1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(ViewerLabelFont());
    Label2->hide();
    Label3 = new QLabel(Picture1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(ViewerSmallFont());
    SetBackground(Label3, QColor(255, 255, 255));
    Label3->hide();
    Line1 = new QFrame(Picture1);
    Line1->setObjectName(QStringLiteral("Line1"));
    SetBackground(Line1, QColor(255, 255, 0));
    Line1->hide();

    HScroll1 = new QScrollBar(Qt::Horizontal, Area);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    VScroll1 = new QScrollBar(Qt::Vertical, Area);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    for (QScrollBar* bar : {HScroll1, VScroll1}) {
        // Without focus the bars cannot take the arrow keys, which keyPressEvent needs to step the
        // cursor.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setRange(0, 0);
        bar->setPageStep(10);
        bar->hide();
    }
    // A bar's value is how far the picture is pushed out past the left or top edge: value 30 puts
    // it at -30. Each bar leaves the other axis alone.
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) { Picture1->move(-v, Picture1->y()); });
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) { Picture1->move(Picture1->x(), -v); });
    Picture2 = new QFrame(Area);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->hide();

    BuildMenus();
}

void Form1::BuildMenus()
{
    // Qt emits triggered when an item is activated, after toggling a checkable one, but not on
    // setChecked. The handlers can therefore set check marks themselves without being called
    // again.
    auto item = [this](QMenu* m, const QString& caption, void (Form1::*handler)(int), int index, bool checkable) {
        QAction* a = m->addAction(caption);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
        return a;
    };
    QMenuBar* bar = menuBar();
    menu[1] = bar->addMenu(QStringLiteral("&Файл"));
    menu1[1] = item(menu[1], QStringLiteral("&Завантажити"), &Form1::menu1_Click, 1, false);
    // Separators take up an index as well, and index 2 is left null, so the numbers passed to the
    // handlers match the array slots.
    menu1[3] = menu[1]->addSeparator();
    menu1[4] = item(menu[1], QStringLiteral("&Вихід"), &Form1::menu1_Click, 4, false);

    menu[2] = bar->addMenu(QStringLiteral("&Редагувати"));
    menu2[1] = item(menu[2], QStringLiteral("&Копіювати"), &Form1::menu2_Click, 1, false);
    menu2[2] = menu[2]->addSeparator();
    menu2[3] = item(menu[2], QStringLiteral("&Переставити"), &Form1::menu2_Click, 3, false);

    menu[3] = bar->addMenu(QStringLiteral("&Параметри"));
    QMenu* sub = menu[3]->addMenu(QStringLiteral("&Зони Френеля"));
    menu3[1] = sub->menuAction();
    const char* fresnel[5] = {nullptr, "&0.6F1", "&1F1", "&1.41F1", "&Просвіт"};
    for (int k = 1; k <= 4; ++k)
        menu31[k] = item(sub, QString::fromUtf8(fresnel[k]), &Form1::menu31_Click, k, true);
    sub = menu[3]->addMenu(QStringLiteral("&Кривизна Землі"));
    menu3[2] = sub->menuAction();
    menu32[1] = item(sub, QStringLiteral("&Земля"), &Form1::menu32_Click, 1, true);
    menu32[2] = item(sub, QStringLiteral("&Промінь"), &Form1::menu32_Click, 2, true);
    const QString vertical = QStringLiteral("&Вертикальний масштаб");
    sub = menu[3]->addMenu(vertical);
    menu3[3] = sub->menuAction();
    const char* scales[7] = {nullptr, "&Автоматично", "&1     1:1", "&2   10:1", "&3   20:1", "&4   50:1", "&5 100:1"};
    for (int k = 1; k <= 6; ++k)
        menu33[k] = item(sub, QString::fromUtf8(scales[k]), &Form1::menu33_Click, k, true);
    sub = menu[3]->addMenu(QStringLiteral("&Горизонтальний масштаб"));
    menu3[4] = sub->menuAction();
    const char* horz[5] = {nullptr, "&Автоматично", "&1 км", "&5 км", "&10 км"};
    for (int k = 1; k <= 4; ++k)
        mnuhorz[k] = item(sub, QString::fromUtf8(horz[k]), &Form1::mnuhorz_Click, k, true);
    sub = menu[3]->addMenu(QStringLiteral("&Кольори"));
    menu3[5] = sub->menuAction();
    // The fourth colour item and the third label item carry the vertical scale's caption.
    const QString colours[5] = {QString(), QStringLiteral("&Земля"), QStringLiteral("&Грунт"), QStringLiteral("&Небо"),
                                vertical};
    for (int k = 1; k <= 4; ++k)
        menu34[k] = item(sub, colours[k], &Form1::menu34_Click, k, false);
    sub = menu[3]->addMenu(QStringLiteral("&Мітки"));
    menu3[6] = sub->menuAction();
    const QString labels[4] = {QString(), QStringLiteral("&Система"), QStringLiteral("&Поширення"), vertical};
    for (int k = 1; k <= 3; ++k)
        menu35[k] = item(sub, labels[k], &Form1::menu35_Click, k, true);
    menu3[7] = menu[3]->addSeparator();
    menu3[8] = item(menu[3], QStringLiteral("Рослинність"), &Form1::menu3_Click, 8, true);
    menu3[8]->setEnabled(false);

    menu[4] = bar->addMenu(QStringLiteral("&Допомога"));
    menu4[1] = item(menu[4], QStringLiteral("&Про"), &Form1::menu4_Click, 1, false);
}

void Form1::Load(const QString& commandLine)
{
    TranslateForm(this);
    // These marks must agree with the other state: the first horizontal scale item belongs to
    // HorizontalScaleIndex 0. No handler runs here, so nothing is drawn yet.
    for (QAction* a : {menu31[1], menu31[4], menu32[1], menu33[1], menu35[1], menu35[2], menu35[3], mnuhorz[1]})
        a->setChecked(true);
    resize(600, 400);
    if (QScreen* s = screen()) {
        const QRect screenRect = s->geometry();
        // Centring adds the screen's own origin, which need not be 0 on a second monitor. On a
        // 1920 x 1080 screen at 0,0 the 600 x 400 window goes to 660,340.
        move(screenRect.x() + (screenRect.width() - width()) / 2, screenRect.y() + (screenRect.height() - height()) / 2);
    }
    const ViewOptions defaults;
    for (int k = 0; k < 4; ++k)
        ViewColours[k] = defaults.Colours[k];
    // The colours, frequency and k-factor must be in place before show(), because showing can
    // deliver a resize of Area, which draws at once through eventFilter.
    Path.FrequencyGHz = 0.3;
    Path.KFactor = 4.0f / 3.0f;
    show();
    FormResize();
    if (!commandLine.isEmpty())
        ReadPathFile(commandLine);
}

// Builds the options afresh from the check marks, so a handler only has to set its marks and
// redraw. Menu indexes start at 1 and the option arrays at 0, hence the k - 1.
ViewOptions Form1::Options() const
{
    ViewOptions o;
    for (int k = 1; k <= 4; ++k)
        o.Fresnel[k - 1] = menu31[k]->isChecked();
    o.CurvatureOnGround = menu32[1]->isChecked();
    o.VerticalScale = 0;
    // The first checked item wins and ends the loop; with none checked the value stays 0.
    for (int k = 1; k <= 6 && o.VerticalScale == 0; ++k)
        if (menu33[k]->isChecked())
            o.VerticalScale = k;
    o.HorizontalScaleIndex = HorizontalScaleIndex;
    for (int k = 1; k <= 3; ++k)
        o.Labels[k - 1] = menu35[k]->isChecked();
    o.Vegetation = menu3[8]->isChecked();
    for (int k = 0; k < 4; ++k)
        o.Colours[k] = ViewColours[k];
    return o;
}

// Stores the caption unchanged and shows its display form. The label is resized here because
// DrawProfile reads its width straight afterwards to place it.
void Form1::SetLabel(QLabel* label, QString& store, const QString& caption)
{
    store = caption;
    label->setText(DisplayCaption(caption));
    label->adjustSize();
}

void Form1::ReadPathFile(const QString& path)
{
    // The path is remembered before reading, so the open dialog is given it next time even if the
    // file yields no profile.
    LastProfileFile = path;
    PathReadResult r;
    {
        // The inner block ends the busy pointer before DrawProfile sets its own.
        BusyPointer busy;
        r = ::ReadPathFile(path, Path);
    }
    // The points are cleared whatever the file gave, so the item follows them even
    // when nothing is drawn.
    menu3[8]->setEnabled(r.hasVegetation);
    // Without a start there is no redraw, so the picture keeps its previous image for now.
    if (!r.reachedStart)
        return;
    DrawProfile();
}

void Form1::DrawProfile()
{
    BusyPointer busy;
    // Everything on top of the picture is hidden first, so that a return with nothing drawn leaves
    // no labels or cursor from the previous profile.
    for (QWidget* w : {static_cast<QWidget*>(Label1[1]), static_cast<QWidget*>(Label1[2]),
                       static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Line1)})
        w->hide();
    const int SW = Picture1->width(), SH = Picture1->height();
    const ViewOptions options = Options();
    // A new QImage has undefined pixels, so it must go through PaintProfile before it is shown.
    // Its size is the picture's at this moment, which is why every resize redraws.
    Picture1->image = QImage(SW, SH, QImage::Format_RGB32);
    // The painting, the captions and the cursor all work from this one Geometry, so it must be
    // computed before any of them.
    Geometry = ComputeGeometry(Path, options, SW, SH);
    LastPaint = PaintProfile(Picture1->image, Path, options, Geometry);
    const PaintResult& painted = LastPaint;
    Picture1->update();
    if (!painted.drawn)
        return;
    const QColor sky = ViewerColour(ViewColours[2]);
    if (options.Labels[0]) {
        for (int end = 1; end <= 2; ++end) {
            QLabel* l = Label1[end];
            SetBackground(l, sky);
            SetLabel(l, Label1Caption[end], EndLabelCaption(Path, Geometry, end - 1));
            // End A sits 3 pixels from the left edge, end B 4 pixels from the right: with SW 400
            // and a label 90 wide, x is 306.
            l->move(end == 1 ? 3 : SW - l->width() - 4, 3);
            l->show();
        }
    }
    if (options.Labels[1]) {
        SetBackground(Label2, sky);
        SetLabel(Label2, Label2Caption, PathLabelCaption(Path, Geometry));
        Label2->move((SW - Label2->width()) / 2, 3);
        Label2->show();
    }
    // Every redraw puts the cursor back at the point of least clearance, wherever it stood before.
    MoveCursor(Geometry.MinClearanceDistance, CursorMode::Distance);
}

// The meaning of x depends on mode: a picture column for Pixel, a distance along the path for
// Distance, and -1 or +1 for Step.
void Form1::MoveCursor(double x, CursorMode mode)
{
    // The callback measures a caption by putting it into Label3 itself, so the size reflects the
    // label's real font.
    const CursorPlacement c = ::MoveCursor(CursorIndex, x, mode, Path, Geometry, Options(), [this](const QString& text) {
        Label3->setText(DisplayCaption(text));
        Label3->adjustSize();
        return Label3->size();
    });
    if (!c.shown)
        return;
    SetLabel(Label3, Label3Caption, c.caption);
    Label3->setAlignment(c.alignRight ? Qt::AlignRight : Qt::AlignLeft);
    Label3->move(c.labelLeft, c.labelTop);
    Label3->show();
    // Line1 was created after Label3 and would otherwise cover the read-out.
    Label3->raise();
    // The line is a child of the picture: its own rows, whatever the scroll.
    Line1->setGeometry(c.px, 0, 1, Picture1->height());
    Line1->show();
}

void Form1::FormResize()
{
    // The picture never gets smaller than 400 x 200; a smaller area scrolls instead. An area of
    // 300 x 500 gives a picture of 400 x 500.
    Picture1->setGeometry(0, Picture1->y(), std::max(400, Area->width()), std::max(200, Area->height()));
    DrawProfile();
    LayoutScrollArea();
}

void Form1::LayoutScrollArea()
{
    if (isMinimized())
        return;
    if (Picture1->x() > 0)
        Picture1->move(0, Picture1->y());
    if (Picture1->y() > 0)
        Picture1->move(Picture1->x(), 0);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const ScrollLayout s = ::LayoutScrollArea(Area->size(), Picture1->size(), extent, extent);
    HScroll1->setVisible(s.hBar);
    VScroll1->setVisible(s.vBar);
    HScroll1->setGeometry(0, s.neededHeight, s.neededWidth, extent);
    VScroll1->setGeometry(s.neededWidth, 0, extent, s.neededHeight);
    // Lowering a maximum below the current value makes Qt pull the value down and emit
    // valueChanged, which moves the picture back: at value 80, a new maximum of 30 puts it at -30.
    HScroll1->setMaximum(std::max(0, s.hMax));
    VScroll1->setMaximum(std::max(0, s.vMax));
    if (s.hBar)
        HScroll1->raise();
    if (s.vBar)
        VScroll1->raise();
    if (s.corner) {
        Picture2->setGeometry(s.neededWidth, s.neededHeight, extent, extent);
        Picture2->show();
        Picture2->raise();
    } else {
        Picture2->hide();
    }
}

void Form1::SwapEnds()
{
    SwapPathEnds(Path);
    DrawProfile();
}

// Copies the painted image only. The labels and the cursor line are separate widgets, so they are
// not in the copy.
void Form1::CopyToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(Picture1->image);
}

QString Form1::AboutText()
{
    // Only the first two parts of the version are shown: "10.2.7" gives 10.2, and a lone "10"
    // gives 10.0.
    const QStringList parts = QStringLiteral(OVX_PROGRAM_VERSION).split(QLatin1Char('.'));
    const QChar cr(13);
    return AboutTexts[3] + cr + QStringLiteral("Версія ") + parts.value(0) + QLatin1Char('.')
           + parts.value(1, QStringLiteral("0")) + cr + QStringLiteral("Orvanta");
}

void Form1::menu1_Click(int index)
{
    if (index == 1) {
        const QString path = ShowOpenDialog(this, LastProfileFile, QStringLiteral("Відформатований текст (TXT)"),
                                            QStringLiteral("*.txt"), QStringLiteral("Відкрити радіошлях"), QString());
        if (!path.isEmpty())
            ReadPathFile(path);
    } else if (index == 4) {
        // Closing this way still asks the question in closeEvent.
        close();
    }
}

void Form1::menu2_Click(int index)
{
    if (index == 1)
        CopyToClipboard();
    else if (index == 3)
        SwapEnds();
}

void Form1::menu3_Click(int index)
{
    // The item toggled its own check mark.
    if (index == 8)
        DrawProfile();
}

// These marks are independent and Qt has already toggled the clicked one, so a redraw is enough.
void Form1::menu31_Click(int)
{
    DrawProfile();
}

// The two items act as a pair. Both are set explicitly, because clicking the checked one has just
// unchecked it. Options() can then read the first alone.
void Form1::menu32_Click(int index)
{
    menu32[1]->setChecked(index == 1);
    menu32[2]->setChecked(index != 1);
    DrawProfile();
}

void Form1::menu33_Click(int index)
{
    // Exactly one scale stays checked, even when the current one is clicked again and Qt has
    // cleared its mark.
    for (int i = 1; i <= 6; ++i)
        menu33[i]->setChecked(i == index);
    DrawProfile();
}

void Form1::mnuhorz_Click(int index)
{
    for (int i = 1; i <= 4; ++i)
        mnuhorz[i]->setChecked(i == index);
    // The stored index starts at 0: the 5 km item, number 3, gives 2.
    HorizontalScaleIndex = index - 1;
    DrawProfile();
}

void Form1::menu34_Click(int index)
{
    // Keeps index - 1 within the four colour slots. Item 3, the sky, is slot 2, which DrawProfile
    // also uses behind the labels.
    if (index < 1 || index > 4)
        return;
    // The dialog offers the same grey ramp at every showing.
    for (int k = 0; k < 16; ++k) {
        // The greys run from 15 for k = 0 in steps of 16 up to 255 for k = 15.
        const int v = 16 * (k + 1) - 1;
        CustomColors[k] = RgbValue(v, v, v);
    }
    ViewColours[index - 1] = PickColor(this, ViewColours[index - 1]);
    DrawProfile();
}

void Form1::menu35_Click(int)
{
    DrawProfile();
}

void Form1::menu4_Click(int index)
{
    if (index == 1)
        MsgBoxU(AboutText(), MsgStyle::OkOnly);
}

void Form1::closeEvent(QCloseEvent* event)
{
    const QString text = QStringLiteral("Вийти з програми...") + QChar(13) + QStringLiteral("Ви впевнені?");
    // Accepting lets Qt close and delete the window; ignoring keeps it open with its state
    // untouched.
    if (MsgBoxU(text, MsgStyle::YesNo + MsgStyle::Question) == MsgAnswer::Yes)
        event->accept();
    else
        event->ignore();
}

void Form1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        MoveCursor(-1, CursorMode::Step);
    else if (event->key() == Qt::Key_Right)
        MoveCursor(+1, CursorMode::Step);
    else
        QMainWindow::keyPressEvent(event);
}

// Only observes: the event goes on to Area through the base class's answer. Area already has its
// new size when the event arrives.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Area && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

Form1* StartPathViewer(const QStringList& arguments)
{
    // The language must be set before InitLanguage, and both must come before Load, which
    // translates the form.
    LanguageIndex = qint16(ReadLangueIndex());
    InitLanguage();
    auto* form = new Form1;
    // Joining restores a path that was split at its blanks: "My" and "path.txt" become "My
    // path.txt". No arguments give an empty string, and no file is read.
    form->Load(arguments.join(QLatin1Char(' ')));
    return form;
}

/*
 * Shows a window for picking the current unit's icon from a grid of pictures. One grid layout is
 * shared by painting, mouse hits and arrow keys, and it is rebuilt on every resize. Presses and
 * arrow keys both end in mIcon, which writes the choice to the unit at once, so closing the window
 * has nothing left to save or cancel.
 */
#include "editors/units/ui/frmicon.h"

#include "editors/units/ui/unitwindows.h"
#include "network/netmodel.h"
#include "runtime/ui/uitext_widgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

// The grid picture: paints the icons and the selection frame, takes the presses.
class IconGridPicture : public QWidget {
public:
    explicit IconGridPicture(frmIcon* owner) : QWidget(owner), owner_(owner)
    {
        setObjectName(QStringLiteral("Picture1"));
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const auto& icons = UnitIconImages();
        const auto& g = owner_->grid;
        // Image j goes into cell j + 1, so cell 0 gets no picture. With 3 images the cells 1 to 3
        // are filled. The second bound stops the loop if the grid has fewer cells than that.
        for (size_t j = 0; j < icons.size() && j + 1 < g.X.size(); ++j) {
            const QPixmap& img = icons[j];
            const int off = icongrid::PaintOffset(img.width());
            p.drawPixmap(g.X[j + 1] + off, g.Y[j + 1] + off, img);
        }
        const int s = owner_->selected;
        if (s >= 0 && size_t(s) < g.X.size()) {
            p.setPen(QPen(Qt::blue, 1));
            p.drawRect(g.X[size_t(s)] - 1, g.Y[size_t(s)] - 1, 33, 33);   // a square of 34
        }
    }
    void mousePressEvent(QMouseEvent* e) override { owner_->PressAt(e->position().x(), e->position().y()); }
    // The first press of the double click has already selected the icon, so this only closes the
    // window.
    void mouseDoubleClickEvent(QMouseEvent*) override { owner_->accept(); }

private:
    frmIcon* owner_;
};

const std::vector<QPixmap>& UnitIconImages()
{
    // Static, so the returned reference stays valid when no hook is bound.
    static const std::vector<QPixmap> none;
    return UnitIconImagesHook ? UnitIconImagesHook() : none;
}

frmIcon::frmIcon(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmIcon"));
    setWindowTitle(QStringLiteral("Значок "));
    Picture1 = new IconGridPicture(this);
    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->hide();
    // Scrolling moves the whole picture up by one row pitch per step. Mouse positions stay
    // relative to the picture, so hit testing needs no scroll offset.
    connect(VScroll1, &QScrollBar::valueChanged, this,
            [this](int v) { Picture1->move(0, -icongrid::kPitch * v); });
    TranslateForm(this);

    n = int(UnitIconImages().size());
    QSize screen = IconScreenSizeHook ? IconScreenSizeHook() : QSize();
    if (!screen.isValid() && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->size();
    int rows = 0;
    const int c = icongrid::ColumnsForScreen(screen.width(), screen.height(), n, &rows);
    // Without a positive column count the window opens maximised instead.
    if (c > 0) {
        resize(c * icongrid::kPitch + 4 + VScroll1->sizeHint().width(), rows * icongrid::kPitch + 4);
    } else {
        openMaximised = true;
        resize(screen.isValid() ? screen : QSize(800, 600));
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    LayOutGrid();
    if (Units.InBounds(CurrentUnit))
        SetCaptionU(this, QStringLiteral("Значок ") + Units(CurrentUnit).name);
}

void frmIcon::mIcon(int index)
{
    // n itself is valid: with 3 images the indices run from 0, the cell without a picture, to 3.
    if (index < 0 || index > n)
        return;
    selected = index;
    SetUnitIcon(CurrentUnit, index);
    Picture1->update();
}

void frmIcon::LayOutGrid()
{
    const int sw = VScroll1->sizeHint().width();
    grid = icongrid::LayOut(width(), height(), sw, n);
    Picture1->setGeometry(0, 0, grid.width, grid.height);
    if (grid.scroll) {
        VScroll1->setGeometry(grid.width, 0, sw, height());
        VScroll1->setRange(0, grid.scrollMax);
        // The picture was just put back at the top, so the bar must return to 0 to agree with it.
        VScroll1->setValue(0);
        VScroll1->show();
    } else {
        VScroll1->setValue(0);
        VScroll1->hide();
    }
    Picture1->update();
    // Reselects the unit's stored icon; an index out of range leaves the selection as it was.
    mIcon(GetUnitIcon(CurrentUnit));
}

void frmIcon::PressAt(double x, double y)
{
    const int k = icongrid::Hit(grid, x, y, n);
    if (k >= 0)
        mIcon(k);
}

void frmIcon::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    if (Picture1)
        LayOutGrid();
}

void frmIcon::keyPressEvent(QKeyEvent* e)
{
    // Stays negative when there is no move to make, and the selection is then kept.
    int k = -1;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        accept();
        return;
    case Qt::Key_Left: k = icongrid::Move(selected, icongrid::Left, grid.cols, n); break;
    case Qt::Key_Right: k = icongrid::Move(selected, icongrid::Right, grid.cols, n); break;
    case Qt::Key_Up: k = icongrid::Move(selected, icongrid::UpKey, grid.cols, n); break;
    case Qt::Key_Down: k = icongrid::Move(selected, icongrid::DownKey, grid.cols, n); break;
    default:
        QDialog::keyPressEvent(e);
        return;
    }
    if (k >= 0)
        mIcon(k);
}

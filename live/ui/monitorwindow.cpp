/*
 * Shows incoming monitor text in a list whose row number is the unit number. Form_Load places the
 * window, makes a row for each unit, sizes MonitorCount to match and then sets MonitorLoaded,
 * which lets change through. Saved geometry is in twips and is converted with Tpp on the way in
 * and out, so it does not depend on the screen density.
 */
#include "live/ui/monitorwindow.h"

#include "live/udpfeed.h"
#include "network/netmodel.h"
#include "runtime/settings.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/ui/windowplace.h"
#include "terrain/palette.h"   // LeadingNumber

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <cmath>

namespace {

// Keeps the low 20 bits, so the count after 1048575 is 0.
constexpr qint32 kCountMask = (1 << 20) - 1;
constexpr int kListMarginWidth = 200, kListMarginHeight = 100;  // twips
constexpr int kListLeft = 100, kListTop = 50;                   // twips

double Setting(const char* key)
{
    return LeadingNumber(GetIniSetting(QString::fromLatin1(key), QStringLiteral("0")));
}

}  // namespace

frmDebug::frmDebug(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("frmDebug"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Багатоканальний монітор"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    Form_Load();
}

double frmDebug::Tpp() const
{
    return TwipsPerPixelAt(logicalDpiX());
}

void frmDebug::Form_Load()
{
    TranslateForm(this);
    const double tpp = Tpp();
    QRect place(int(kDesignLeft / tpp), int(kDesignTop / tpp), int(kDesignWidth / tpp), int(kDesignHeight / tpp));
    const double left = Setting("DebugLeft"), top = Setting("DebugTop");
    const double width = Setting("DebugWidth"), height = Setting("DebugHeight");
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const double screenW = screenSize.width() * tpp, screenH = screenSize.height() * tpp;
    // The saved place is taken when its corner lies on the primary screen and its height fits; the
    // width has no upper limit. A missing key reads as 0, so a first start fails the size test and
    // keeps the designed place, which at 96 dpi (15 twips to a pixel) is 600 by 280 pixels.
    if (width > 0 && height > 0 && left >= 0 && top >= 0 && left < screenW && top < screenH && height < screenH)
        place = QRect(int(std::lround(left / tpp)), int(std::lround(top / tpp)), int(std::lround(width / tpp)),
                      int(std::lround(height / tpp)));
    move(place.topLeft());
    resize(place.size());

    List1->clear();
    List1->addItem(QString());
    const int last = std::max(0, Units.Upper());
    for (int i = 1; i <= last; ++i)
        List1->addItem(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
    MonitorCount.assign(size_t(last) + 1, 0);
    MonitorLoaded = true;
}

void frmDebug::change(int unit, const QString& text)
{
    // A unit equal to the line count has no line either.
    if (!MonitorLoaded || unit < 0 || unit >= List1->count() || size_t(unit) >= MonitorCount.size())
        return;
    MonitorCount[size_t(unit)] = (MonitorCount[size_t(unit)] + 1) & kCountMask;
    List1->item(unit)->setText(text + QString::number(MonitorCount[size_t(unit)]));
}

void frmDebug::closeEvent(QCloseEvent* event)
{
    MonitorOpen = false;
    const double tpp = Tpp();
    // move() positions the outer frame while resize() sets the inner size, so x and y come from
    // frameGeometry() and the size from width() and height(). Mixing them would shift or grow the
    // window at each reopening.
    const QRect r = frameGeometry();
    SaveIniSetting(QStringLiteral("DebugLeft"), QString::number(std::lround(r.x() * tpp)));
    SaveIniSetting(QStringLiteral("DebugTop"), QString::number(std::lround(r.y() * tpp)));
    SaveIniSetting(QStringLiteral("DebugWidth"), QString::number(std::lround(width() * tpp)));
    SaveIniSetting(QStringLiteral("DebugHeight"), QString::number(std::lround(height() * tpp)));
    QWidget::closeEvent(event);
}

void frmDebug::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmDebug::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double tpp = Tpp();
    const int w = int(std::lround(width() - kListMarginWidth / tpp));
    const int h = int(std::lround(height() - kListMarginHeight / tpp));
    // A window smaller than the margins leaves the list as it was instead of giving it a negative
    // size.
    if (w > 0 && h > 0)
        List1->setGeometry(int(kListLeft / tpp), int(kListTop / tpp), w, h);
}

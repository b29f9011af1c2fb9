/*
 * Shows the project's tables by a chosen sort key, with the items linked to the selected one, and
 * lets the user enlarge the tables. Control runs downwards: Option1_Click fills the main list,
 * List3_Click fills the two linked lists from its current row, and AssocClick carries a selection
 * from one of these to the other and turns the arrow. ManagerMode, LastSelection and Assoc hold
 * the state between these steps, and busy_ keeps the lists from answering each other's signals.
 */
#include "network/ui/managerwindow.h"
#include "platform/numeric.h"   // ToWhole

#include "network/netmodel.h"
#include "network/projectedit.h"
#include "picture/picdoc.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

// 1440 twips to the inch at 96 pixels to the inch make 15. The arrow uses this fixed ratio both
// ways, so the real screen density does not matter to it.
constexpr double kTwipsPerPixel = 15;
// The manager leaves this much of the screen's height free, twips.
constexpr double kScreenMargin = 500;
constexpr int kWindowWidth = 640;

} // namespace

double ManagerArrowView::ShaftX1() const
{
    return 4 * kTwipsPerPixel;
}

// Four pixels are kept free at each end: a view 48 pixels wide has its shaft from 4 * 15 = 60 to
// 44 * 15 = 660 twips.
double ManagerArrowView::ShaftX2() const
{
    return (width() - 4) * kTwipsPerPixel;
}

void ManagerArrowView::paintEvent(QPaintEvent*)
{
    if (!lines.visible)
        return;
    QPainter p(this);
    p.setPen(QPen(palette().windowText().color(), 2));
    const double y = height() / 2.0;
    const double head = 6;
    p.drawLine(QPointF(ShaftX1() / kTwipsPerPixel, y), QPointF(ShaftX2() / kTwipsPerPixel, y));
    // Both strokes of the head end at headTo on the shaft's height, so the arrow points from
    // headFrom towards headTo.
    const double from = lines.headFrom / kTwipsPerPixel, to = lines.headTo / kTwipsPerPixel;
    p.drawLine(QPointF(from, y - head), QPointF(to, y));
    p.drawLine(QPointF(from, y + head), QPointF(to, y));
}

frmManager::frmManager(QWidget* owner) : NetDialog(owner)
{
    setObjectName(QStringLiteral("frmManager"));
    setWindowTitle(QStringLiteral("Менеджер мережі"));

    auto* sort = new QGroupBox(QStringLiteral("Сортувати за"), this);
    sort->setObjectName(QStringLiteral("Frame1"));
    auto* sortLayout = new QHBoxLayout(sort);
    for (int i = 0; i < 3; ++i) {
        Option1[size_t(i)] = new QRadioButton(ManagerOptionCaption(i), sort);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        sortLayout->addWidget(Option1[size_t(i)]);
        connect(Option1[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }

    FrameMain = new QGroupBox(this);
    FrameMain->setObjectName(QStringLiteral("Frame2"));
    List3 = new QListWidget(FrameMain);
    List3->setObjectName(QStringLiteral("List3"));
    (new QVBoxLayout(FrameMain))->addWidget(List3);
    connect(List3, &QListWidget::itemSelectionChanged, this, [this] { List3_Click(); });

    FrameAssoc = new QGroupBox(this);
    FrameAssoc->setObjectName(QStringLiteral("Frame3"));
    auto* assoc = new QGridLayout(FrameAssoc);
    Label1 = new QLabel(FrameAssoc);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(FrameAssoc);
    Label2->setObjectName(QStringLiteral("Label2"));
    List1 = new QListWidget(FrameAssoc);
    List1->setObjectName(QStringLiteral("List1"));
    List2 = new QListWidget(FrameAssoc);
    List2->setObjectName(QStringLiteral("List2"));
    for (QListWidget* l : {List1, List2})
        l->setSelectionMode(QAbstractItemView::MultiSelection);
    Arrow = new ManagerArrowView(FrameAssoc);
    Arrow->setObjectName(QStringLiteral("Arrow"));
    // dArrow works out the head from the width at that moment and paintEvent only converts it
    // back. With a width that could change, the head would stay at its old place while the shaft
    // moved, until the next dArrow.
    Arrow->setFixedWidth(48);
    assoc->addWidget(Label1, 0, 0);
    assoc->addWidget(Label2, 0, 2);
    assoc->addWidget(List1, 1, 0);
    assoc->addWidget(Arrow, 1, 1);
    assoc->addWidget(List2, 1, 2);
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
    connect(List2, &QListWidget::itemSelectionChanged, this, [this] { List2_Click(); });

    auto* enlarge = new QGroupBox(QStringLiteral("Збільшити розмір і зберегти дані"), this);
    enlarge->setObjectName(QStringLiteral("Frame4"));
    auto* el = new QHBoxLayout(enlarge);
    const char* captions[3] = {"Мережі", "Станції", "Системи"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), enlarge);
        // The names go on from those used above: Label3 to Label5, beside Text1 to Text3.
        label->setObjectName(QStringLiteral("Label%1").arg(i + 3));
        Text[size_t(i)] = new QLineEdit(enlarge);
        Text[size_t(i)]->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        el->addWidget(label);
        el->addWidget(Text[size_t(i)]);
        // This signal also comes when code changes the text, so refilling a box runs Text_Change
        // too.
        connect(Text[size_t(i)], &QLineEdit::textChanged, this, [this] { Text_Change(); });
    }
    Command1 = new QPushButton(QStringLiteral("Застосувати"), enlarge);
    Command1->setObjectName(QStringLiteral("Command1"));
    el->addWidget(Command1);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    auto* top = new QGridLayout(this);
    top->addWidget(sort, 0, 0, 1, 2);
    top->addWidget(FrameMain, 1, 0);
    top->addWidget(FrameAssoc, 1, 1);
    top->addWidget(enlarge, 2, 0, 1, 2);
    top->setColumnStretch(1, 2);
    top->setRowStretch(1, 1);
    // Must stay last: it fills the lists, boxes and arrow created above.
    Form_Load();
}

void frmManager::Form_Load()
{
    // At the top of the screen, as high as the screen less a margin, centred.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        // A density that is not positive falls back to 96, which avoids a division by zero.
        // Example: 1080 pixels at 96 give 15 twips per pixel, (16200 - 500) / 15 = 1046.67, so a
        // height of 1047; it is never below 200.
        const double tpp = 1440.0 / (s->logicalDotsPerInchY() > 0 ? s->logicalDotsPerInchY() : 96);
        const int h = std::max(200, int(std::lround((g.height() * tpp - kScreenMargin) / tpp)));
        const int w = std::min(kWindowWidth, g.width());
        setGeometry(g.x() + (g.width() - w) / 2, g.y(), w, h);
    }
    Option1[0]->setChecked(true);
    // Checking a button from code does not emit clicked, so the first fill has to be called for.
    Option1_Click(0);
}

void frmManager::Option1_Click(int index)
{
    Command1->setEnabled(false);
    SelectAllText(QString::number(Nets.Upper()), Text[0]);
    SelectAllText(QString::number(Units.Upper()), Text[1]);
    SelectAllText(QString::number(RadioSystems.Upper()), Text[2]);
    FrameMain->setTitle(ManagerOptionCaption(index));
    // Set before List3_Click runs below, which picks its LastSelection entry and its fill by this
    // mode.
    ManagerMode = int16_t(index);
    {
        // Clearing and filling would otherwise set off List3_Click in the middle of the change.
        const QSignalBlocker block(List3);
        List3->clear();
        List3->addItems(ManagerMainList(index));
    }
    const ManagerListCaptions captions = ManagerAssociationCaptions(index);
    Label1->setText(captions.first);
    Label2->setText(captions.second);
    const int pos = ManagerInitialPosition(index, LastSelection[size_t(index)], List3->count());
    {
        // The row is set silently and List3_Click called once by hand, so the linked lists are
        // refilled even when the selection would have sent no signal.
        const QSignalBlocker block(List3);
        List3->setCurrentRow(pos);
    }
    List3_Click();
}

void frmManager::List3_Click()
{
    const int row = List3->currentRow();
    // With no current row, as in an empty list, the linked lists and the arrow stay as they were.
    if (row < 0)
        return;
    // Rows count from 0, the remembered selection from 1: row 2 is kept as 3.
    const int sel = row + 1;
    LastSelection[size_t(ManagerMode)] = int16_t(sel);
    Assoc = ManagerFill(ManagerMode, sel);
    FrameAssoc->setTitle(Assoc.frameCaption);
    // Selection signals raised while the lists are refilled must not reach ManagerLinkedSelection,
    // since Assoc is already new and the lists are not.
    busy_ = true;
    List1->clear();
    List2->clear();
    List1->addItems(Assoc.list1);
    List2->addItems(Assoc.list2);
    busy_ = false;
    dArrow(0);
}

namespace {

std::vector<int> SelectedRows(QListWidget* l)
{
    // Walking the list by row gives the positions from 0 in rising order; nothing selected gives
    // an empty vector.
    std::vector<int> rows;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

} // namespace

void frmManager::AssocClick(bool fromFirst)
{
    if (busy_)
        return;
    // Selecting rows in the other list emits its own signal, which comes back here through
    // List1_Click or List2_Click. The flag ends that inner call at once; otherwise the two lists
    // would go on changing each other.
    busy_ = true;
    QListWidget* from = fromFirst ? List1 : List2;
    QListWidget* other = fromFirst ? List2 : List1;
    const std::vector<int> rows = SelectedRows(from);
    const std::vector<bool> linked = ManagerLinkedSelection(Assoc, ManagerMode, fromFirst, rows);
    // Each row is set or cleared, so links of rows no longer selected disappear. The loop stops at
    // the shorter of the two lengths.
    for (int i = 0; i < other->count() && size_t(i) < linked.size(); ++i)
        other->item(i)->setSelected(linked[size_t(i)]);
    dArrow(ManagerArrowMode(fromFirst, int(rows.size())));
    busy_ = false;
}

void frmManager::List1_Click()
{
    AssocClick(true);
}

void frmManager::List2_Click()
{
    AssocClick(false);
}

void frmManager::dArrow(int mode)
{
    Arrow->lines = ManagerArrow(mode, Arrow->ShaftX1(), Arrow->ShaftX2());
    Arrow->update();
}

void frmManager::Text_Change()
{
    // A change in one box rereads all three, because the button depends on the counts together.
    // The results stay in members for Command1_Click, and this is the method that enables its
    // button.
    NewNetCount = ToWhole<int16_t>(CheckRange(Nets.Upper(), 50, Text[0]));
    NewUnitCount = ToWhole<int16_t>(CheckRange(Units.Upper(), 2000, Text[1]));
    NewSystemCount = ToWhole<int16_t>(CheckRange(RadioSystems.Upper(), 2000, Text[2]));
    Command1->setEnabled(ManagerCanEnlarge(NewNetCount, NewUnitCount, NewSystemCount));
}

void frmManager::Command1_Click()
{
    if (MsgBoxU(QStringLiteral("Це знищить усі зображення - Продовжити?"), 20) != 6)
        return;
    const bool done = ManagerEnlarge(NewNetCount, NewUnitCount, NewSystemCount, [] {
        // Their unit controls are sized for the old counts.
        if (CloseToolWindowsHook)
            CloseToolWindowsHook();
        // The loop runs over its own list, and each window is checked to be open still before it
        // is touched, as closing one may have taken another with it.
        const QList<PicDoc*> pictures = PictureWindows();
        for (PicDoc* w : pictures)
            if (PictureIsOpen(w))
                w->CloseWindow(1);
    });
    // Only a success refills the window, with the new counts in the boxes and the same sort key;
    // after a failure the typed counts remain.
    if (done)
        Option1_Click(ManagerMode);
}

void ShowNetManager(QWidget* owner)
{
    // Declared before the window and so destroyed after it: the span covers all that the dialog
    // does, its closing included.
    const ProjectEdit edit;   // nets renamed, the tables enlarged
    frmManager w(owner);
    RunNetDialog(w);
}

/*
 * Builds the internet options dialog and moves its values between the widgets and Edit, a working
 * copy of the preferences. The constructor makes and connects the widgets, then loads Edit and
 * fills them from it. After that, a row change in List1 runs List1_Click, which records the page
 * in PreferencesPage, and ShowPage then fills and shows one of three frames. The source pages
 * share one frame, whose signal handlers write into Edit under PreferencesPage as the user types
 * or clicks. The proxy and update widgets are read when Command3_Click stores Edit, so cancelling
 * drops the edits.
 */
#include "imagery/ui/preferenceswindow.h"

#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kOther = QStringLiteral("Інше");

// Hands back the pointer it was given, with its own type, so a widget can be created, named and
// assigned in one expression.
template <class W>
W* Named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// The label and the box belong to parent, while addLayout passes the row to into, so the caller
// frees nothing. The stretch of 1 gives the box the width the label leaves over.
QLineEdit* LabelledBox(QWidget* parent, QVBoxLayout* into, const QString& name, const QString& caption)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, parent));
    auto* box = Named(new QLineEdit(parent), name);
    row->addWidget(box, 1);
    into->addLayout(row);
    return box;
}

}  // namespace

frmPreferences::frmPreferences(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreferences"));
    setWindowTitle(QStringLiteral("Параметри Інтернету"));
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body);
    List1 = Named(new QListWidget(this), QStringLiteral("List1"));
    List1->setMaximumWidth(200);
    body->addWidget(List1);

    // The source frame.
    Frame1[0] = Named(new QGroupBox(this), QStringLiteral("Frame1_0"));
    auto* src = new QVBoxLayout(Frame1[0]);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Шлях до локальних файлів"), Frame1[0]));
    Text1 = Named(new QLineEdit(Frame1[0]), QStringLiteral("Text1"));
    folderRow->addWidget(Text1, 1);
    Command1 = Named(new QPushButton(QStringLiteral("Огляд…..."), Frame1[0]), QStringLiteral("Command1"));
    folderRow->addWidget(Command1);
    src->addLayout(folderRow);
    // The order of these texts matters: the position of the checked button is the number stored in
    // Edit.mode, with the same numbering that TileSaveMode describes (0 fetch, 1 fetch and keep, 2
    // cache only).
    const QString modes[3] = {
        QStringLiteral("Завантажити з Інтернету, якщо на локальному диску немає файлу"),
        QStringLiteral("Завантажити з Інтернету, якщо на локальному диску немає файлу, і зберегти копію на "
                       "локальному диску"),
        QStringLiteral("Використовувати лише локальні файли")};
    for (int i = 0; i < 3; ++i) {
        Option1[i] = Named(new QRadioButton(modes[i], Frame1[0]), QStringLiteral("Option1_%1").arg(i));
        src->addWidget(Option1[i]);
        // Switching buttons fires toggled twice, once for the button going off and once for the
        // one going on; testing on keeps just the new choice. The range test guards the index into
        // Edit.mode.
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && PreferencesPage >= PrefPage::Srtm && PreferencesPage < PrefPage::Count)
                Edit.mode[PreferencesPage] = i;
        });
    }
    Frame3 = Named(new QGroupBox(QStringLiteral("Інтернет-каталог ftp"), Frame1[0]), QStringLiteral("Frame3"));
    auto* f3 = new QVBoxLayout(Frame3);
    for (int i = 0; i < 2; ++i) {
        Combo1[i] = Named(new QComboBox(Frame3), QStringLiteral("Combo1_%1").arg(i));
        Text3[i] = Named(new QLineEdit(Frame3), QStringLiteral("Text3_%1").arg(i));
        f3->addWidget(Combo1[i]);
        f3->addWidget(Text3[i]);
        // activated comes from the user's choice and not from setCurrentIndex, so code that sets
        // the index has to call Combo1_Click itself.
        connect(Combo1[i], qOverload<int>(&QComboBox::activated), this, [this, i](int) { Combo1_Click(i); });
        // Runs for typed text and for setText alike, so an address that Combo1_Click puts in the
        // box reaches Edit by this same path.
        connect(Text3[i], &QLineEdit::textChanged, this, [this, i](const QString& t) {
            (i == 0 ? Edit.srtmUrl : Edit.landUrl) = t.trimmed();
        });
    }
    src->addWidget(Frame3);
    src->addStretch();
    // Changes are ignored until the constructor clears loading_; from then on the text belongs to
    // the page in PreferencesPage.
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!loading_ && PreferencesPage >= PrefPage::Srtm && PreferencesPage < PrefPage::Count)
            Edit.folder[PreferencesPage] = t;
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    body->addWidget(Frame1[0], 1);

    // The update frame.
    Frame1[1] = Named(new QGroupBox(QStringLiteral("Оновлення в Інтернеті"), this), QStringLiteral("Frame1_1"));
    auto* upd = new QVBoxLayout(Frame1[1]);
    Check5 = Named(new QCheckBox(UpdateSiteCaption(1), Frame1[1]), QStringLiteral("Check5"));
    Check6 = Named(new QCheckBox(UpdateSiteCaption(2), Frame1[1]), QStringLiteral("Check6"));
    Check4 = Named(new QCheckBox(QStringLiteral("Перевіряти щоразу під час запуску програми"), Frame1[1]),
                   QStringLiteral("Check4"));
    upd->addWidget(Check5);
    upd->addWidget(Check6);
    upd->addWidget(Check4);
    upd->addStretch();
    body->addWidget(Frame1[1], 1);

    // The proxy frame.
    Frame1[2] = Named(new QGroupBox(QStringLiteral("Налаштування проксі"), this), QStringLiteral("Frame1_2"));
    auto* px = new QVBoxLayout(Frame1[2]);
    Check3 = Named(new QCheckBox(QStringLiteral("Використовувати проксі"), Frame1[2]), QStringLiteral("Check3"));
    px->addWidget(Check3);
    Text7 = LabelledBox(Frame1[2], px, QStringLiteral("Text7"), QStringLiteral("Ім'я проксі"));
    Text8 = LabelledBox(Frame1[2], px, QStringLiteral("Text8"), QStringLiteral("Порт"));
    Check8 = Named(new QCheckBox(QStringLiteral("Пасивний FTP"), Frame1[2]), QStringLiteral("Check8"));
    Check1 = Named(new QCheckBox(QStringLiteral("Прямий FTP"), Frame1[2]), QStringLiteral("Check1"));
    px->addWidget(Check8);
    px->addWidget(Check1);
    Text2 = LabelledBox(Frame1[2], px, QStringLiteral("Text2"), QStringLiteral("User Agent"));
    px->addStretch();
    connect(Check3, &QCheckBox::toggled, this, [this](bool on) {
        Text7->setEnabled(on);
        Text8->setEnabled(on);
    });
    body->addWidget(Frame1[2], 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Command3 = Named(new QPushButton(QStringLiteral("Гаразд"), this), QStringLiteral("Command3"));
    Command5 = Named(new QPushButton(QStringLiteral("Скасувати"), this), QStringLiteral("Command5"));
    buttons->addWidget(Command3);
    buttons->addWidget(Command5);
    top->addLayout(buttons);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // reject closes the dialog without StorePreferences. PreferencesPage is not part of Edit, so
    // the last page visited is still remembered.
    connect(Command5, &QPushButton::clicked, this, &QDialog::reject);

    // Form_Load.
    TranslateForm(this);
    Edit = CurrentPreferences();
    const InternetMirrors mirrors = ProgramInternetMirrors();
    for (const InternetMirror& m : mirrors.srtm) {
        Combo1[0]->addItem(m.name);
        SrtmMirrorUrls << m.address;
    }
    for (const InternetMirror& m : mirrors.land) {
        Combo1[1]->addItem(m.name);
        LandMirrorUrls << m.address;
    }
    // One more element for the kOther entry added below, so that a combo index and its address
    // index stay equal.
    SrtmMirrorUrls << QString();
    LandMirrorUrls << QString();
    for (int i = 0; i < 2; ++i) {
        Combo1[i]->addItem(kOther);
        const QStringList& urls = i == 0 ? SrtmMirrorUrls : LandMirrorUrls;
        // A copy, not a reference: filling Text3 fires textChanged, which writes to the very Edit
        // field this was read from.
        const QString setting = i == 0 ? Edit.srtmUrl : Edit.landUrl;
        int chosen = int(urls.indexOf(setting));
        // An address that is not in the list selects the last entry. With three mirrors the combo
        // holds four items, so indexOf gives -1 and chosen becomes 4 - 1 = 3.
        if (chosen < 0)
            chosen = Combo1[i]->count() - 1;
        Combo1[i]->setCurrentIndex(chosen);
        SelectAllText(setting, Text3[i]);
        Combo1_Click(i);
    }
    for (int p = 0; p < PrefPage::Count; ++p)
        List1->addItem(PreferencesPageText(p));
    Text7->setText(Edit.proxyName.trimmed());
    Text8->setText(Edit.proxyPort.trimmed());
    SelectAllText(Edit.userAgent, Text2);
    Check3->setChecked(Edit.useProxy);
    // Set by hand because Check3 starts unchecked: setChecked(false) changes nothing, fires no
    // toggled, and would leave both boxes enabled.
    Text7->setEnabled(Edit.useProxy);
    Text8->setEnabled(Edit.useProxy);
    Check8->setChecked(Edit.passiveFtp);
    Check1->setChecked(Edit.directFtp);
    Check5->setChecked(Edit.site1);
    Check6->setChecked(Edit.site2);
    Check4->setChecked(Edit.atStart);
    connect(List1, &QListWidget::currentRowChanged, this, [this](int) { List1_Click(); });
    // Every page as wide as the widest: the window keeps its width when the list
    // switches pages (the source page's options are long), and the proxy page's
    // User Agent box gets that room.
    int pageWidth = 0;
    for (QGroupBox* f : Frame1)
        pageWidth = std::max(pageWidth, f->minimumSizeHint().width());
    for (QGroupBox* f : Frame1)
        f->setMinimumWidth(pageWidth);
    // Cleared before the first page is shown, once Edit and the widgets hold their values.
    loading_ = false;
    // The remembered page is clamped to the rows of the list: with six rows, 9 would select row 5.
    List1->setCurrentRow(std::clamp(PreferencesPage, 0, List1->count() - 1));
    // Called directly too, since currentRowChanged stays silent when the row is already current;
    // showing the same page twice changes nothing.
    List1_Click();
}

// The last entry unlocks the box and leaves its text alone, so the address of the previous mirror
// remains as a starting point for typing. Any other entry locks the box and fills in its own
// address.
void frmPreferences::Combo1_Click(int index)
{
    QComboBox* combo = Combo1[index];
    const bool other = combo->currentIndex() == combo->count() - 1;
    Text3[index]->setEnabled(other);
    if (!other) {
        const QStringList& urls = index == 0 ? SrtmMirrorUrls : LandMirrorUrls;
        Text3[index]->setText(urls.value(combo->currentIndex()));
    }
}

void frmPreferences::List1_Click()
{
    const int page = List1->currentRow();
    // The row is -1 when the list has no current item; the page shown before then stays.
    if (page < 0)
        return;
    // Must come before ShowPage: filling the shared source frame fires the handlers of Option1 and
    // Text1, which write under PreferencesPage. With the old number still there, the new page's
    // mode and folder would overwrite those of the page just left.
    PreferencesPage = page;
    ShowPage(page);
}

void frmPreferences::ShowPage(int page)
{
    const int chosen = page == PrefPage::Proxy ? 2 : page == PrefPage::Updates ? 1 : 0;
    if (chosen == 0) {
        // Set before the visibility test at the end, which reads this title; Command1_Click also
        // puts it in its prompt.
        Frame1[0]->setTitle(List1->item(page)->text());
        // A stored mode outside 0 to 2 selects the nearest button, so 5 checks button 2. If that
        // button was not already checked, its handler writes the 2 back to Edit.
        const int mode = std::clamp(Edit.mode[page], 0, 2);
        Option1[mode]->setChecked(true);
        SelectAllText(Edit.folder[page], Text1);
        Frame3->setVisible(page == PrefPage::Srtm || page == PrefPage::LandCover);
        Combo1[0]->setVisible(page == PrefPage::Srtm);
        Text3[0]->setVisible(page == PrefPage::Srtm);
        Combo1[1]->setVisible(page == PrefPage::LandCover);
        Text3[1]->setVisible(page == PrefPage::LandCover);
    }
    // A frame shows when it is the chosen one and has a caption: an empty page
    // entry (a service without a template) shows none. The others hide first: two
    // frames shown at once, even for a moment, widen the window for good.
    for (int f = 0; f < 3; ++f)
        if (f != chosen)
            Frame1[f]->setVisible(false);
    Frame1[chosen]->setVisible(!Frame1[chosen]->title().isEmpty());
}

void frmPreferences::Command1_Click()
{
    const QString folder = BrowseForFolder(this, QStringLiteral("Введіть шлях до каталогу ") + Frame1[0]->title(),
                                           64, Text1->text());
    // An empty answer keeps the present folder. Otherwise setText fires textChanged, which also
    // records the folder in Edit.
    if (!folder.isEmpty())
        Text1->setText(folder);
}

// Collects just the proxy and update fields; modes, folders and internet addresses are already in
// Edit through their handlers. A new widget needs either such a handler or a line here, or its
// value is not stored.
void frmPreferences::Command3_Click()
{
    Edit.useProxy = Check3->isChecked();
    Edit.proxyName = Text7->text();
    Edit.proxyPort = Text8->text();
    Edit.userAgent = Text2->text();
    Edit.passiveFtp = Check8->isChecked();
    Edit.directFtp = Check1->isChecked();
    Edit.site1 = Check5->isChecked();
    Edit.site2 = Check6->isChecked();
    Edit.atStart = Check4->isChecked();
    StorePreferences(Edit);
    accept();
}

void ShowInternetOptions(int page)
{
    // Set before the window is opened, because the constructor takes its first row from
    // PreferencesPage. A negative page leaves the last one visited.
    if (page >= 0)
        PreferencesPage = page;
    ShowRegisteredWindow(QStringLiteral("frmPreferences"), WindowShow::Modal);
}

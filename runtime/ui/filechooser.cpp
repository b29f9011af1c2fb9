// The program's file dialog: the window on this thread, every file look on a worker.
#include "runtime/ui/filechooser.h"

#include "runtime/dialogs.h"
#include "runtime/programfolder.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QStyle>
#include <QFontMetrics>
#include <QDateTime>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>

#include <sys/stat.h>

namespace {

// The folders files were chosen in during this run, most recent first.
QStringList& UsedFolders()
{
    static QStringList used;
    return used;
}

void NoteUsedFolder(const QString& folder)
{
    QStringList& used = UsedFolders();
    used.removeAll(folder);
    used.prepend(folder);
    while (used.size() > kRecentCount)
        used.removeLast();
}

QString ReadFailedText(int error)
{
    return QStringLiteral("Теку не прочитано: ") + qt_error_string(error);
}

// What the dialog keeps between runs in the program's settings store: its
// place and size, whether hidden names are shown, and for each question (its
// kind and title) the folder it was last answered in.
const QString kGeometryKey = QStringLiteral("FileDialogGeometry");
const QString kHiddenKey = QStringLiteral("FileDialogHidden");
const QString kSortKey = QStringLiteral("FileDialogSort");   // the column, then 0 ascending or 1 descending

QString QuestionKey(ChooserMode mode, const QString& title)
{
    const QByteArray question = QByteArray::number(int(mode)) + ':' + title.toUtf8();
    return QStringLiteral("FileDialogFolder") +
           QString::fromLatin1(QCryptographicHash::hash(question, QCryptographicHash::Sha1).toHex().left(16));
}

// The type texts of what is no plain file, and of a plain file with a common extension.
QStringList KnownTypeTexts()
{
    QStringList texts;
    for (const unsigned type :
         {unsigned(S_IFDIR), unsigned(S_IFIFO), unsigned(S_IFSOCK), unsigned(S_IFCHR), unsigned(S_IFLNK), 0u}) {
        ListedEntry e;
        e.folder = type == S_IFDIR;
        e.link = type == S_IFLNK;
        e.type = type;
        e.name = QStringLiteral("a.jpeg");
        texts << TypeText(e);
    }
    return texts;
}

// A detail column's width that shows each of texts, and its title, whole.
int FittingWidth(QTreeView* view, int column, const QStringList& texts)
{
    const QFontMetrics metrics(view->font());
    // An item's text margins as the styles draw them, and some air.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
    int widest = view->header()->sectionSizeHint(column);
    for (const QString& t : texts)
        widest = std::max(widest, metrics.horizontalAdvance(t) + margin);
    return widest;
}

}  // namespace

// The view's rows: an arranged listing, taken whole (a pointer swapped).
class FileChooser::Model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Set(std::shared_ptr<const std::vector<ShownEntry>> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const ShownEntry* At(int row) const
    {
        return rows_ && row >= 0 && size_t(row) < rows_->size() ? &(*rows_)[size_t(row)] : nullptr;
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !rows_ ? 0 : int(rows_->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const ShownEntry* s = At(index.row());
        if (!s)
            return {};
        const int column = index.column();
        if (role == Qt::DisplayRole) {
            switch (column) {
            case 0: return s->entry.name;
            case 1: return s->sizeText;
            case 2: return s->dateText;
            case 3: return s->typeText;
            default: return {};
            }
        }
        if (role == Qt::ToolTipRole && column == 0)
            return s->entry.name;   // the whole name, however the column cuts it
        if (role == Qt::ToolTipRole && column == 3)
            return s->typeText;     // a long extension's type whole
        if (role == Qt::DecorationRole && column == 0) {
            static const QIcon folderIcon = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
            static const QIcon fileIcon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
            return s->entry.folder ? folderIcon : fileIcon;
        }
        if (role == Qt::TextAlignmentRole && column == 1)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case 0: return QStringLiteral("Ім'я");
        case 1: return QStringLiteral("Розмір");
        case 2: return QStringLiteral("Змінено");
        case 3: return QStringLiteral("Тип");
        default: return {};
        }
    }

private:
    std::shared_ptr<const std::vector<ShownEntry>> rows_;
};

FileChooser::FileChooser(QWidget* parent, const QString& title, ChooserMode mode)
    : QDialog(parent), mode_(mode)
{
    lister_ = std::make_unique<FolderLister>(this, [this](const ListingAnswer& a) { Answered(a); });
    setObjectName(QStringLiteral("FileChooser"));
    setWindowTitle(title);
    resize(820, 520);

    auto* top = new QHBoxLayout;
    auto* folderLabel = new QLabel(QStringLiteral("&Тека:"), this);
    top->addWidget(folderLabel);
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QStringLiteral("folderEdit"));
    folderLabel->setBuddy(folderEdit_);
    top->addWidget(folderEdit_, 1);
    auto* up = new QPushButton(QStringLiteral("В&гору"), this);
    up->setObjectName(QStringLiteral("upButton"));
    up->setToolTip(QStringLiteral("До теки вище (Backspace, Alt+Up)"));
    up->setAutoDefault(false);
    top->addWidget(up);
    QPushButton* newFolder = nullptr;
    if (mode != ChooserMode::Open) {
        newFolder = new QPushButton(QStringLiteral("&Нова тека"), this);
        newFolder->setObjectName(QStringLiteral("newFolderButton"));
        newFolder->setAutoDefault(false);
        top->addWidget(newFolder);
    }

    // A new folder's name, asked in place of the state line (below): no line
    // appears and nothing moves under the pointer.
    newFolderBar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(newFolderBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* newFolderLabel = new QLabel(QStringLiteral("Назва нової те&ки:"), newFolderBar_);
    newFolderEdit_ = new QLineEdit(newFolderBar_);
    newFolderEdit_->setObjectName(QStringLiteral("newFolderEdit"));
    newFolderLabel->setBuddy(newFolderEdit_);
    auto* make = new QPushButton(QStringLiteral("&Створити"), newFolderBar_);
    make->setObjectName(QStringLiteral("makeFolderButton"));
    make->setAutoDefault(false);
    newFolderState_ = new QLabel(newFolderBar_);
    newFolderState_->setObjectName(QStringLiteral("newFolderState"));
    bar->addWidget(newFolderLabel);
    bar->addWidget(newFolderEdit_, 1);
    bar->addWidget(make);
    bar->addWidget(newFolderState_);
    newFolderEdit_->installEventFilter(this);
    folderEdit_->installEventFilter(this);

    places_ = new QListWidget(this);
    places_->setObjectName(QStringLiteral("places"));
    places_->setTextElideMode(Qt::ElideRight);   // a title's start tells same-name places apart
    places_->setToolTip(QStringLiteral("Місця"));
    FillPlaces();

    model_ = new Model(this);
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("fileList"));
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setTextElideMode(Qt::ElideMiddle);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->installEventFilter(this);
    QHeaderView* header = view_->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The detail columns as wide as their longest texts (and their titles):
    // none is cut, whatever the font.
    header->resizeSection(1, FittingWidth(view_, 1, {SizeText(1023), SizeText(qint64(1023.9 * 1024 * 1024 * 1024))}));
    header->resizeSection(2, FittingWidth(view_, 2, {DateText(QDateTime(QDate(2000, 12, 28), QTime(20, 58)).toMSecsSinceEpoch())}));
    header->resizeSection(3, FittingWidth(view_, 3, KnownTypeTexts()));

    auto* split = new QSplitter(this);
    split->addWidget(places_);
    split->addWidget(view_);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 650});

    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("listState"));
    hidden_ = new QCheckBox(mode == ChooserMode::Folder ? QStringLiteral("Показувати при&ховані теки")
                                                        : QStringLiteral("Показувати при&ховані файли"),
                            this);
    hidden_->setObjectName(QStringLiteral("hiddenBox"));
    hidden_->setToolTip(QStringLiteral("Ctrl+H"));
    // A look at a typed name under way is told here, with its own Скасувати.
    stopCheck_ = new QPushButton(QStringLiteral("Скасувати"), this);
    stopCheck_->setObjectName(QStringLiteral("stopCheckButton"));
    stopCheck_->setToolTip(QStringLiteral("Не чекати на перевірку: діалог лишається відкритим"));
    stopCheck_->setAutoDefault(false);
    // Its place kept while it is hidden: the line does not grow when it shows.
    QSizePolicy keepPlace = stopCheck_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    stopCheck_->setSizePolicy(keepPlace);
    stopCheck_->hide();
    stateBar_ = new QWidget(this);
    auto* stateLine = new QHBoxLayout(stateBar_);
    stateLine->setContentsMargins(0, 0, 0, 0);
    stateLine->addWidget(state_, 1);
    stateLine->addWidget(stopCheck_);
    stateLine->addWidget(hidden_);
    lines_ = new QStackedWidget(this);
    lines_->addWidget(stateBar_);
    lines_->addWidget(newFolderBar_);
    lines_->setCurrentWidget(stateBar_);

    auto* bottom = new QGridLayout;
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("fileNameEdit"));
    nameEdit_->installEventFilter(this);
    types_ = new QComboBox(this);
    types_->setObjectName(QStringLiteral("fileTypeCombo"));
    patternLine_ = new QLabel(this);
    patternLine_->setObjectName(QStringLiteral("patternLine"));
    // Its place kept while no pattern holds: the name and type boxes stay put.
    QSizePolicy patternPlace = patternLine_->sizePolicy();
    patternPlace.setRetainSizeWhenHidden(true);
    patternPlace.setHorizontalPolicy(QSizePolicy::Ignored);   // a long pattern widens nothing
    patternLine_->setSizePolicy(patternPlace);
    patternLine_->setText(QStringLiteral(" "));
    patternLine_->hide();
    ok_ = new QPushButton(mode == ChooserMode::Save     ? QStringLiteral("&Зберегти")
                          : mode == ChooserMode::Open ? QStringLiteral("&Відкрити")
                                                      : QStringLiteral("&Вибрати"),
                          this);
    ok_->setObjectName(QStringLiteral("okButton"));
    // Enter is each line's own (below): no button takes it as the default.
    ok_->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Скасувати"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    auto* nameLabel = new QLabel(
        mode == ChooserMode::Folder ? QStringLiteral("Н&азва теки:") : QStringLiteral("&Ім'я файлу:"), this);
    nameLabel->setBuddy(nameEdit_);
    bottom->addWidget(nameLabel, 0, 0);
    bottom->addWidget(nameEdit_, 0, 1);
    bottom->addWidget(ok_, 0, 2);
    if (mode != ChooserMode::Folder) {   // a folder question has no files to type
        auto* typeLabel = new QLabel(QStringLiteral("Т&ип файлів:"), this);
        typeLabel->setBuddy(types_);
        bottom->addWidget(typeLabel, 1, 0);
        bottom->addWidget(types_, 1, 1);
        bottom->addWidget(patternLine_, 2, 1);
    } else {
        types_->hide();
    }
    bottom->addWidget(cancel, 1, 2);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(split, 1);
    all->addWidget(lines_);
    all->addLayout(bottom);

    // Names complete from a listing, never from a look of their own.
    names_ = new QStringListModel(this);
    auto* completer = new QCompleter(names_, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    nameEdit_->setCompleter(completer);

    connect(up, &QPushButton::clicked, this, [this] { Up(); });
    if (newFolder)
        connect(newFolder, &QPushButton::clicked, this, [this] {
            newFolderEdit_->setText(QStringLiteral("Нова тека"));
            newFolderState_->clear();
            lines_->setCurrentWidget(newFolderBar_);
            newFolderEdit_->selectAll();
            newFolderEdit_->setFocus();
        });
    connect(make, &QPushButton::clicked, this, [this] { MakeFolder(); });
    connect(newFolderEdit_, &QLineEdit::returnPressed, this, [this] { MakeFolder(); });
    connect(places_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Enter(item->data(Qt::UserRole).toString()); });
    connect(places_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Enter(item->data(Qt::UserRole).toString()); });
    connect(folderEdit_, &QLineEdit::returnPressed, this, [this] { EnterTypedFolder(); });
    connect(nameEdit_, &QLineEdit::returnPressed, this, [this] {
        // A name picked in the completion list is the one meant.
        if (QCompleter* c = nameEdit_->completer(); c && c->popup()->isVisible()) {
            const QModelIndex at = c->popup()->currentIndex();
            if (at.isValid())
                nameEdit_->setText(at.data().toString());
            c->popup()->hide();
        }
        accept();
    });
    connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (nameTold_) {   // what was said of the name before is not said of this one
            nameTold_ = false;
            state_->clear();
        }
        Typed(text);
    });
    connect(stopCheck_, &QPushButton::clicked, this, [this] { checkStopped_ = true; });
    connect(cancel, &QPushButton::clicked, this, &FileChooser::reject);
    connect(ok_, &QPushButton::clicked, this, &FileChooser::accept);
    connect(nameEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        UpdateOk();
        if (text.isEmpty())
            SetPattern({});   // the name box cleared: the chosen type holds again
    });
    // A type chosen, the one shown included: it holds again, any pattern ended.
    connect(types_, &QComboBox::activated, this, [this] {
        if (!pattern_.isEmpty())
            SetPattern({});
    });
    connect(types_, &QComboBox::currentIndexChanged, this, [this] {
        if (pattern_.isEmpty())
            Rearrange();
        else
            SetPattern({});
    });
    connect(hidden_, &QCheckBox::toggled, this, [this] { Rearrange(); });
    Restore();
    header->setSortIndicator(int(column_), descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        column_ = SortColumn(section);
        descending_ = order == Qt::DescendingOrder;
        Rearrange();
    });
    connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) { Activated(index); });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& at) {
        const ShownEntry* s = model_->At(at.row());
        if (s && !selectingOnly_ && (!s->entry.folder || mode_ == ChooserMode::Folder))
            nameEdit_->setText(s->entry.name);
    });
    UpdateOk();
    nameEdit_->setFocus();
}

FileChooser::~FileChooser() = default;

// A pattern typed in the name box ("*.hgt") filters the files in place of the
// chosen type, said below the type box for as long as it holds; none: the
// chosen type again.
void FileChooser::SetPattern(const QString& pattern)
{
    if (pattern == pattern_)
        return;
    pattern_ = pattern;
    // Never an empty text: the line keeps the height of one line of text.
    const QString told = pattern.isEmpty()
                             ? QString()
                             : QStringLiteral("Показано файли за зразком %1 (тип файлів — щоб повернутися)").arg(pattern);
    patternLine_->setText(told.isEmpty() ? QStringLiteral(" ") : told);
    patternLine_->setToolTip(told);   // whole, however narrow the dialog
    patternLine_->setVisible(!pattern.isEmpty() && mode_ != ChooserMode::Folder);
    Rearrange();
}

void FileChooser::FillPlaces()
{
    QStringList used = UsedFolders();
    for (const QString& file : RecentNets)
        if (!file.isEmpty() && QDir::isAbsolutePath(file))
            used << QDir::cleanPath(file + QStringLiteral("/.."));
    // Icons by kind, never by a look at the folder.
    static const QIcon folderIcon = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    for (const Place& p : PlacesFor(QDir::homePath(), ProgramFolder(), used)) {
        auto* item = new QListWidgetItem(folderIcon, p.title, places_);
        item->setData(Qt::UserRole, p.folder);
        item->setToolTip(p.folder);
    }
}

QString FileChooser::RememberedFolder(ChooserMode mode, const QString& title)
{
    return GetIniSetting(QuestionKey(mode, title), QString());
}

// The place, size, order and hidden-names choice of the last dialog; a place
// off every screen now (a screen taken away) is left to the window system.
void FileChooser::Restore()
{
    hidden_->setChecked(SettingBoolean(GetIniSetting(kHiddenKey, QStringLiteral("False"))).value_or(false));
    const QStringList sort = GetIniSetting(kSortKey, QString()).split(u' ', Qt::SkipEmptyParts);
    if (sort.size() == 2) {
        bool columnOk = false, orderOk = false;
        const int column = sort[0].toInt(&columnOk);
        const int order = sort[1].toInt(&orderOk);
        if (columnOk && orderOk && column >= int(SortColumn::Name) && column <= int(SortColumn::Type) &&
            (order == 0 || order == 1)) {
            column_ = SortColumn(column);
            descending_ = order == 1;
        }
    }
    const QStringList parts = GetIniSetting(kGeometryKey, QString()).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return;
    int v[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return;
    }
    const QSize size(std::clamp(v[2], 300, 10000), std::clamp(v[3], 200, 10000));
    resize(size);
    const QRect placed(QPoint(v[0], v[1]), size);
    if (QGuiApplication::screenAt(placed.center()) || QGuiApplication::screenAt(placed.topLeft()))
        move(placed.topLeft());
}

void FileChooser::done(int result)
{
    QList<QPair<QString, QString>> kept = {
        {kGeometryKey, QStringLiteral("%1 %2 %3 %4").arg(x()).arg(y()).arg(width()).arg(height())},
        {kHiddenKey, SettingText(hidden_->isChecked())},
        {kSortKey, QStringLiteral("%1 %2").arg(int(column_)).arg(descending_ ? 1 : 0)}};
    if (result == QDialog::Accepted && !chosenFolder_.isEmpty())
        kept.append({QuestionKey(mode_, windowTitle()), chosenFolder_});
    SaveIniSettings(kept);
    QDialog::done(result);
}

void FileChooser::SetNameMustExist(bool mustExist)
{
    mustExist_ = mustExist;
}

void FileChooser::SetNameFilters(const QStringList& filters)
{
    const QSignalBlocker quiet(types_);
    types_->clear();
    types_->addItems(filters);
    types_->setEnabled(mode_ != ChooserMode::Folder && !filters.isEmpty());
    Rearrange();
}

void FileChooser::SetDefaultSuffix(const QString& suffix)
{
    suffix_ = suffix;
}

ListingView FileChooser::View() const
{
    ListingView v;
    v.foldersOnly = mode_ == ChooserMode::Folder;
    v.filter = types_->currentText();
    v.pattern = pattern_;
    v.hidden = hidden_->isChecked();
    v.column = column_;
    v.descending = descending_;
    return v;
}

void FileChooser::SetFolder(const QString& folder)
{
    folder_ = folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folder);
    List(false);
}

void FileChooser::StartIn(const QString& folder)
{
    folder_ = folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folder);
    List(true);
}

// The folder listed on a worker. A folder shown before in this dialog shows
// its last listing at once, marked as read again; any other empties the view.
// While the listing threads it may take are held by folders that do not
// answer, the listing waits for one and the dialog says so.
void FileChooser::List(bool toNearestFolder, const QString& makeFirst)
{
    folderEdit_->setText(QDir::toNativeSeparators(folder_));
    all_.reset();
    model_->Set({});
    shownNames_.clear();
    completing_.clear();   // a typed path completes anew from the folder entered
    names_->setStringList({});
    listing_ = true;
    arranging_ = false;
    rereading_ = false;
    if (const auto at = seen_.find(folder_); makeFirst.isEmpty() && at != seen_.end() && at->second.view == View()) {
        rereading_ = true;
        all_ = at->second.all;
        ShowRows(at->second.shown, at->second.names);
    }
    const QString before = rereading_ ? QStringLiteral("Показано вміст, який був; ") : QString();
    switch (lister_->List(folder_, View(), toNearestFolder, makeFirst)) {
    case FolderLister::Start::Started:
        state_->setText(rereading_ ? before + QStringLiteral("теку читається знову...")
                                   : QStringLiteral("Читання теки..."));
        break;
    case FolderLister::Start::Waiting:
        state_->setText(rereading_ ? before + QStringLiteral("теку буде прочитано знову, щойно відповідять попередні теки...")
                                   : QStringLiteral("Очікування теки: попередні теки ще не відповіли..."));
        break;
    case FolderLister::Start::Failed:
        // No thread to list it: not listed here, where a stalled folder would hold the window.
        listing_ = false;
        rereading_ = false;
        state_->setText(ReadFailedText(lister_->startError));
        break;
    }
}

// A move to another folder: in an open or folder question the name of the
// folder left goes with it.
void FileChooser::Enter(const QString& folder)
{
    if (folder.isEmpty())
        return;
    if (mode_ != ChooserMode::Save)
        nameEdit_->clear();
    if (QCompleter* c = nameEdit_->completer())   // no list of the folder left open
        c->popup()->hide();
    selectAfter_.clear();
    SetFolder(folder);
}

// Up, with the folder one came from selected once the folder above shows.
void FileChooser::Up()
{
    const QString up = UpFolder(folder_);
    if (up == folder_)
        return;
    const QString from = folder_.mid(folder_.lastIndexOf(u'/') + 1);
    Enter(up);
    selectAfter_ = from;
    if (model_->rowCount() > 0)
        ShowRows(nullptr, {});   // shown at once from the last listing: selected now
}

void FileChooser::Rearrange()
{
    if (!all_ || listing_)
        return;   // the listing to come is checked against the view then
    arranging_ = true;
    if (lister_->Arrange(all_, folder_, View()) == FolderLister::Start::Failed) {
        arranging_ = false;
        state_->setText(ReadFailedText(lister_->startError));
    }
}

void FileChooser::Answered(const ListingAnswer& a)
{
    if (a.kind == ListingAnswer::Kind::Completion) {
        if (a.typedFolder != completing_)
            return;
        names_->setStringList(a.names);
        if (QCompleter* c = nameEdit_->completer(); c && nameEdit_->hasFocus()) {
            c->setCompletionPrefix(nameEdit_->text());
            c->complete();
        }
        return;
    }
    if (a.kind == ListingAnswer::Kind::Listing) {
        listing_ = false;
        rereading_ = false;
        if (a.folder != folder_) {   // a start folder's nearest one, or the folder just made
            folder_ = a.folder;
            folderEdit_->setText(QDir::toNativeSeparators(folder_));
        }
        all_ = a.all;
        QString state;
        if (a.makeError != 0)
            state = QStringLiteral("Теку не створено: ") + qt_error_string(a.makeError);
        else if (a.error != 0 && a.all->empty())
            state = ReadFailedText(a.error);
        state_->setText(state);
        if (!(a.view == View())) {   // the view changed while the folder was read
            Rearrange();
            return;
        }
    } else if (!(a.view == View())) {
        return;
    }
    Show(a);
}

void FileChooser::Show(const ListingAnswer& a)
{
    arranging_ = false;
    Remember(a);
    ShowRows(a.shown, a.names);
}

// rows (null: the rows shown stay) in the view, the name to select selected.
void FileChooser::ShowRows(std::shared_ptr<const std::vector<ShownEntry>> rows, const QStringList& names)
{
    if (rows) {
        // The row the user is on stays selected when the same folder's rows
        // come anew (its links followed).
        const ShownEntry* current = model_->At(view_->currentIndex().row());
        if (current && selectAfter_.isEmpty())
            selectAfter_ = current->entry.name;
        model_->Set(std::move(rows));
        shownNames_ = names;
        if (completing_.isEmpty())
            names_->setStringList(shownNames_);
    }
    if (selectAfter_.isEmpty())
        return;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->At(row)->entry.name != selectAfter_)
            continue;
        // Selected as a place to go on from, not as a choice: the name box keeps its text.
        selectingOnly_ = true;
        view_->setCurrentIndex(model_->index(row, 0));
        selectingOnly_ = false;
        view_->scrollTo(model_->index(row, 0));
        break;
    }
    if (!listing_)
        selectAfter_.clear();
}

// The listing shown kept for the way back, for a few dozen folders.
void FileChooser::Remember(const ListingAnswer& a)
{
    if (!a.all || !a.shown || a.folder != folder_ || (a.error != 0 && a.all->empty()))
        return;
    constexpr qsizetype kSeenMost = 32;
    seen_[a.folder] = {a.all, a.shown, a.names, a.view};
    seenOrder_.removeAll(a.folder);
    seenOrder_ << a.folder;
    while (seenOrder_.size() > kSeenMost)
        seen_.erase(seenOrder_.takeFirst());
}

// A path typed below the folder shown: its folder's names complete it, listed
// on a worker once for each folder typed.
void FileChooser::Typed(const QString& text)
{
    const CompletionSource source = CompletionSourceFor(text, folder_);
    if (source.folder.isEmpty()) {
        if (!completing_.isEmpty()) {
            completing_.clear();
            names_->setStringList(shownNames_);
        }
        return;
    }
    if (source.typedFolder == completing_)
        return;
    completing_ = source.typedFolder;
    names_->setStringList({});
    lister_->Complete(source.folder, source.typedFolder, View());
}

void FileChooser::SetName(const QString& name)
{
    if (name.contains(u'/')) {
        const QString full = QDir::cleanPath(QDir(folder_).absoluteFilePath(ExpandHome(name)));
        const qsizetype slash = full.lastIndexOf(u'/');
        const QString folder = slash <= 0 ? QStringLiteral("/") : full.left(slash);
        if (folder != folder_)
            SetFolder(folder);
        nameEdit_->setText(full.mid(slash + 1));
    } else {
        nameEdit_->setText(name);
    }
}

void FileChooser::UpdateOk()
{
    ok_->setEnabled(mode_ == ChooserMode::Folder || !nameEdit_->text().trimmed().isEmpty());
}

const ListedEntry* FileChooser::ListedNamed(const QString& name) const
{
    if (!all_)
        return nullptr;
    for (const ListedEntry& e : *all_)
        if (e.name == name)
            return &e;
    return nullptr;
}

void FileChooser::Activated(const QModelIndex& index)
{
    const ShownEntry* s = model_->At(index.row());
    if (!s)
        return;
    if (s->entry.folder) {
        Enter(QDir(folder_).absoluteFilePath(s->entry.name));
        return;
    }
    nameEdit_->setText(s->entry.name);
    accept();
}

// A folder typed is entered as it stands: its listing tells whether it is
// there, on a worker; nothing is looked at here.
void FileChooser::EnterTypedFolder()
{
    const QString typed = ExpandHome(folderEdit_->text().trimmed());
    if (typed.isEmpty()) {
        folderEdit_->setText(QDir::toNativeSeparators(folder_));
        return;
    }
    Enter(QDir::cleanPath(QDir(folder_).absoluteFilePath(typed)));
}

void FileChooser::MakeFolder()
{
    const QString name = newFolderEdit_->text().trimmed();
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String("..")) {
        newFolderState_->setText(QStringLiteral("Неприпустима назва теки: ") + name);
        return;
    }
    lines_->setCurrentWidget(stateBar_);
    nameEdit_->setFocus();
    if (mode_ == ChooserMode::Folder)
        nameEdit_->clear();
    List(false, name);
}

void FileChooser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::AltModifier) {
        Up();
        return;
    }
    if (event->key() == Qt::Key_H && event->modifiers() == Qt::ControlModifier) {
        hidden_->toggle();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // An Alt key that reaches a text box was taken by no shortcut (the
    // mnemonic of the box that has the focus already, or of none): it types
    // nothing, whichever layout gave it.
    if ((watched == nameEdit_ || watched == folderEdit_ || watched == newFolderEdit_) &&
        (key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier) && !key->text().isEmpty() &&
        key->text().at(0).isPrint())
        return true;
    if (watched == view_ && ((key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) ||
                             (key->key() == Qt::Key_Up && key->modifiers() == Qt::AltModifier))) {
        Up();
        return true;
    }
    if (watched == newFolderEdit_ && key->key() == Qt::Key_Escape) {
        lines_->setCurrentWidget(stateBar_);   // the new folder given up, not the dialog
        nameEdit_->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FileChooser::reject()
{
    if (looking_)
        cancelled_ = true;
    lister_ = std::make_unique<FolderLister>(this, [](const ListingAnswer&) {});   // what is under way is nobody's
    QDialog::reject();
}

// A look at a typed name (shown as typed, absolute) on a worker
// (LookAtChosenFile), told in the dialog with its own Скасувати while it
// lasts. Nothing when the dialog is not to act on it: the dialog cancelled
// meanwhile (closed, nothing chosen), the look stopped by that Скасувати or
// failed to start (told, the dialog left open), or the name box changed
// meanwhile (what it says now is kept, and is what the next OK takes).
std::optional<ChosenLook> FileChooser::LookAt(const QString& typed, const QString& absolute)
{
    const QString asked = nameEdit_->text();
    const QString stateBefore = state_->text();
    looking_ = true;
    cancelled_ = false;
    checkStopped_ = false;
    state_->setText(ChosenFileLookText(typed));
    stopCheck_->show();
    const ChosenLook look = LookAtChosenFile(
        typed, absolute, [this] { return cancelled_ || checkStopped_; }, false);
    looking_ = false;
    if (cancelled_)
        return std::nullopt;   // rejected meanwhile: the dialog is closed, nothing chosen
    stopCheck_->hide();
    state_->setText(stateBefore);
    if (checkStopped_) {
        Tell(QStringLiteral("Перевірку скасовано: ") + QDir::toNativeSeparators(absolute));
        return std::nullopt;
    }
    if (look.failed != 0) {
        Tell(look.failed == ENOMEM ? NotEnoughMemoryText(QStringLiteral("перевірки файлу"))
                                   : FileLookFailedText(QDir::toNativeSeparators(absolute), look.failed)
                                         .replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return std::nullopt;
    }
    if (look.stopped) {   // the main window's Стій: the dialog ends as a cancel
        reject();
        return std::nullopt;
    }
    if (nameEdit_->text() != asked)
        return std::nullopt;
    return look;
}

// What is said of the name typed, in the dialog's state line, until another name is typed.
void FileChooser::Tell(const QString& text)
{
    state_->setText(text);
    nameTold_ = true;
}

// The name typed or chosen: a pattern filters the files shown; a folder of
// the listing is entered; anything else is looked at on a worker (LookAt): a
// folder there is entered (the folder dialog takes it); a name whose folder
// is not there is told in the dialog, which stays where it was; in a question
// that takes only a file that is there, a name that is not (nor with the
// default extension), or is no plain file, is told the same way; anything
// else is the answer, with the default extension only when the name as typed
// is not there and has none, for the caller to judge: the callers of a save
// dialog ask before a file is replaced, the dialog does not. The dialog's own
// cancel (Esc, "Скасувати", its close) during a look ends it with nothing
// chosen, and an OK while a look runs is not taken (no look inside a look).
void FileChooser::accept()
{
    if (looking_)
        return;
    const QString typed = ExpandHome(nameEdit_->text().trimmed());
    if (typed.isEmpty()) {
        if (mode_ == ChooserMode::Folder)
            Choose(folder_, folder_);
        return;
    }
    if (mode_ != ChooserMode::Folder && IsNamePattern(typed)) {
        const qsizetype slash = typed.lastIndexOf(u'/');
        const QString pattern = typed.mid(slash + 1);
        if (slash >= 0)
            Enter(QDir::cleanPath(QDir(folder_).absoluteFilePath(typed.left(slash + 1))));
        nameEdit_->setText(pattern);
        nameEdit_->selectAll();
        SetPattern(pattern);
        return;
    }
    const QString name = QDir::cleanPath(QDir(folder_).absoluteFilePath(typed));
    if (mode_ != ChooserMode::Folder && !typed.contains(u'/')) {
        if (const ListedEntry* e = ListedNamed(typed); e && e->folder) {
            Enter(name);
            return;
        }
    }
    const std::optional<ChosenLook> look = LookAt(typed, name);
    if (!look)
        return;
    const QString folderOfName = name.left(std::max<qsizetype>(name.lastIndexOf(u'/'), 1));
    const QString shownName = QDir::toNativeSeparators(name);
    if (look->error == 0 && S_ISDIR(look->mode)) {
        if (mode_ == ChooserMode::Folder) {
            Choose(name, name);
        } else {
            Enter(name);
            nameEdit_->clear();
        }
        return;
    }
    if (!look->folderThere) {
        // Said now, with the name kept to be mended; the dialog stays where it was.
        Tell(QStringLiteral("Теки не знайдено: ") + QDir::toNativeSeparators(folderOfName));
        return;
    }
    if (mode_ == ChooserMode::Folder) {
        Tell(look->error == 0 ? shownName + QStringLiteral(" — не тека") : QStringLiteral("Теки не знайдено: ") + shownName);
        return;
    }
    if (look->error == 0) {
        if (mustExist_ && !S_ISREG(look->mode)) {
            Tell(shownName + u' ' + NotPlainFileReason(look->mode));
            return;
        }
        Choose(name, folderOfName);   // the name as typed is there: taken as it stands
        return;
    }
    // Not there as typed: with the extension of the type chosen when it has none.
    const QString suffix = ExtensionForBareName(types_->currentText(), suffix_, types_->count() > 1);
    QString withExtension = name;
    if (!suffix.isEmpty() && !name.mid(name.lastIndexOf(u'/') + 1).contains(u'.'))
        withExtension += u'.' + suffix;
    if (mustExist_) {
        std::optional<ChosenLook> again;
        if (withExtension != name && !(again = LookAt(typed, withExtension)))
            return;
        if (!again || again->error != 0) {
            Tell(QStringLiteral("Файл не знайдено: ") + shownName);
            return;
        }
        if (!S_ISREG(again->mode)) {
            Tell(QDir::toNativeSeparators(withExtension) + u' ' + NotPlainFileReason(again->mode));
            return;
        }
    }
    Choose(withExtension, folderOfName);
}

// The answer: path, chosen in folder (kept as a place and as where this question starts next time).
void FileChooser::Choose(const QString& path, const QString& folder)
{
    chosen = path;
    NoteUsedFolder(folder);
    chosenFolder_ = folder;
    QDialog::accept();
}

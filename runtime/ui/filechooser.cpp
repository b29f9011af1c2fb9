// The program's file dialog: the window on this thread, every file look on a worker.
#include "runtime/ui/filechooser.h"

#include "runtime/dialogs.h"
#include "runtime/interfacealive.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>

FolderListing ListFolder(const QString& folder, const std::function<bool()>& stopped)
{
    FolderListing out;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) {
        out.error = errno;
        return out;
    }
    for (;;) {
        if (stopped && stopped())
            break;
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            out.error = errno;
            break;
        }
        if (e->d_name[0] == '.')
            continue;   // ".", ".." and the hidden names
        ListedEntry entry;
        entry.name = QFile::decodeName(e->d_name);
        if (e->d_type == DT_DIR) {
            entry.folder = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            const QByteArray full = path + '/' + e->d_name;
            entry.folder = ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        out.entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(out.entries.begin(), out.entries.end(), [&order](const ListedEntry& a, const ListedEntry& b) {
        if (a.folder != b.folder)
            return a.folder;
        return order.compare(a.name, b.name) < 0;
    });
    return out;
}

bool MatchesFilter(const QString& name, const QString& filter)
{
    // The patterns are what the last brackets hold, else the whole filter.
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open >= 0 && close > open)
        patterns = filter.mid(open + 1, close - open - 1);
    const QStringList list = patterns.split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts);
    if (list.isEmpty())
        return true;
    for (const QString& p : list) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

// Where a worker's listing is handed: the dialog while it lives. The worker
// posts under the lock; the dialog, going, takes its address out under it.
struct FileChooser::Mailbox {
    std::mutex lock;
    FileChooser* dialog = nullptr;
};

namespace {

QString UpFolder(const QString& folder)
{
    if (folder == QLatin1String("/") || folder.isEmpty())
        return folder;
    const QString up = QDir::cleanPath(folder + QStringLiteral("/.."));
    return up.isEmpty() ? QStringLiteral("/") : up;
}

QString ExpandHome(QString typed)
{
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/")))
        typed.replace(0, 1, QDir::homePath());
    return typed;
}

}  // namespace

FileChooser::FileChooser(QWidget* parent, const QString& title, ChooserMode mode)
    : QDialog(parent), mode_(mode), mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->dialog = this;
    setObjectName(QStringLiteral("FileChooser"));
    setWindowTitle(title);
    resize(640, 440);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Тека:"), this));
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QStringLiteral("folderEdit"));
    top->addWidget(folderEdit_, 1);
    auto* up = new QPushButton(QStringLiteral("Вгору"), this);
    up->setObjectName(QStringLiteral("upButton"));
    up->setAutoDefault(false);
    top->addWidget(up);
    auto* home = new QPushButton(QStringLiteral("Додому"), this);
    home->setObjectName(QStringLiteral("homeButton"));
    home->setAutoDefault(false);
    top->addWidget(home);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("listState"));

    auto* bottom = new QGridLayout;
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("fileNameEdit"));
    types_ = new QComboBox(this);
    types_->setObjectName(QStringLiteral("fileTypeCombo"));
    ok_ = new QPushButton(mode == ChooserMode::Save     ? QStringLiteral("Зберегти")
                          : mode == ChooserMode::Open ? QStringLiteral("Відкрити")
                                                      : QStringLiteral("Вибрати"),
                          this);
    ok_->setObjectName(QStringLiteral("okButton"));
    // Enter is each line's own (below): no button takes it as the default.
    ok_->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Скасувати"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    bottom->addWidget(new QLabel(mode == ChooserMode::Folder ? QStringLiteral("Тека:") : QStringLiteral("Ім'я файлу:"),
                                 this),
                      0, 0);
    bottom->addWidget(nameEdit_, 0, 1);
    bottom->addWidget(ok_, 0, 2);
    bottom->addWidget(new QLabel(QStringLiteral("Тип файлів:"), this), 1, 0);
    bottom->addWidget(types_, 1, 1);
    bottom->addWidget(cancel, 1, 2);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(list_, 1);
    all->addWidget(state_);
    all->addLayout(bottom);

    // Names complete from the listing, never from a look of their own.
    names_ = new QStringListModel(this);
    auto* completer = new QCompleter(names_, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    nameEdit_->setCompleter(completer);

    connect(up, &QPushButton::clicked, this, [this] { SetFolder(UpFolder(folder_)); });
    connect(home, &QPushButton::clicked, this, [this] { SetFolder(QDir::homePath()); });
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
    connect(cancel, &QPushButton::clicked, this, &FileChooser::reject);
    connect(ok_, &QPushButton::clicked, this, &FileChooser::accept);
    connect(nameEdit_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(types_, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Activated(item); });
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item)
            return;
        const bool folder = item->data(Qt::UserRole).toBool();
        if (!folder || mode_ == ChooserMode::Folder)
            nameEdit_->setText(item->text());
    });
    UpdateOk();
    nameEdit_->setFocus();
}

FileChooser::~FileChooser()
{
    std::lock_guard<std::mutex> hold(mailbox_->lock);
    mailbox_->dialog = nullptr;
}

void FileChooser::SetNameFilters(const QStringList& filters)
{
    const QSignalBlocker quiet(types_);
    types_->clear();
    types_->addItems(filters);
    types_->setEnabled(mode_ != ChooserMode::Folder && !filters.isEmpty());
    Fill();
}

void FileChooser::SetDefaultSuffix(const QString& suffix)
{
    suffix_ = suffix;
}

void FileChooser::SetFolder(const QString& folder)
{
    folder_ = folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folder);
    folderEdit_->setText(QDir::toNativeSeparators(folder_));
    entries_.clear();
    list_->clear();
    names_->setStringList({});
    listing_ = true;
    state_->setText(QStringLiteral("Читання теки..."));
    const int generation = ++generation_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Mailbox> box = mailbox_;
    const QString listed = folder_;
    const int notStarted = RunAside(
        [box, stop, listed, generation] {
            const FolderListing listing = ListFolder(listed, [&stop, &box] { return stop->load() || box.expired(); });
            const std::shared_ptr<Mailbox> to = box.lock();
            if (!to)
                return;
            std::lock_guard<std::mutex> hold(to->lock);
            if (FileChooser* d = to->dialog)
                QMetaObject::invokeMethod(
                    d, [d, generation, listing] { d->ShowListing(generation, listing); }, Qt::QueuedConnection);
        },
        [stop] { stop->store(true); });
    if (notStarted != 0) {
        // No thread to list it: not listed here, where a stalled folder would hold the window.
        listing_ = false;
        state_->setText(QStringLiteral("Теку не прочитано: ") + qt_error_string(notStarted));
    }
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

void FileChooser::ShowListing(int generation, const FolderListing& listing)
{
    if (generation != generation_)
        return;   // a folder left before its listing came
    listing_ = false;
    entries_ = listing.entries;
    state_->setText(listing.error != 0 && entries_.empty()
                        ? QStringLiteral("Теку не прочитано: ") + qt_error_string(listing.error)
                        : QString());
    Fill();
}

void FileChooser::Fill()
{
    static const QIcon folderIcon = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    static const QIcon fileIcon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    const QString filter = types_->currentText();
    list_->setUpdatesEnabled(false);
    list_->clear();
    QStringList shown;
    for (const ListedEntry& e : entries_) {
        if (!e.folder && (mode_ == ChooserMode::Folder || !MatchesFilter(e.name, filter)))
            continue;
        auto* item = new QListWidgetItem(e.folder ? folderIcon : fileIcon, e.name);
        item->setData(Qt::UserRole, e.folder);
        list_->addItem(item);
        shown << e.name;
    }
    list_->setUpdatesEnabled(true);
    names_->setStringList(shown);
}

void FileChooser::UpdateOk()
{
    ok_->setEnabled(mode_ == ChooserMode::Folder || !nameEdit_->text().trimmed().isEmpty());
}

void FileChooser::Activated(QListWidgetItem* item)
{
    if (!item)
        return;
    if (item->data(Qt::UserRole).toBool()) {
        SetFolder(QDir(folder_).absoluteFilePath(item->text()));
        nameEdit_->clear();
        return;
    }
    nameEdit_->setText(item->text());
    accept();
}

void FileChooser::EnterTypedFolder()
{
    if (looking_)
        return;
    const QString typed = ExpandHome(folderEdit_->text().trimmed());
    if (typed.isEmpty()) {
        folderEdit_->setText(QDir::toNativeSeparators(folder_));
        return;
    }
    const QString name = QDir::cleanPath(QDir(folder_).absoluteFilePath(typed));
    looking_ = true;
    cancelled_ = false;
    const ChosenLook look = LookAtChosenFile(typed, name, [this] { return cancelled_; });
    looking_ = false;
    if (cancelled_)
        return;
    if (!look.stopped && look.error == 0 && S_ISDIR(look.mode))
        SetFolder(name);
    else
        folderEdit_->setText(QDir::toNativeSeparators(folder_));
}

void FileChooser::reject()
{
    if (looking_)
        cancelled_ = true;
    ++generation_;   // a listing still to come is nobody's
    QDialog::reject();
}

// The name typed or chosen is looked at on a worker (LookAtChosenFile): a folder
// there is entered (the folder dialog takes it), anything else is the answer as
// it stands (with the default extension when it has none), for the caller to
// judge: the callers of a save dialog ask before a file is replaced, the dialog
// does not. Стій during the look ends the dialog as a cancel; so does the
// dialog's own cancel (Esc, "Скасувати", its close), which also ends the look,
// and an OK while a look runs is not taken (no look inside a look).
void FileChooser::accept()
{
    if (looking_)
        return;
    const QString typed = ExpandHome(nameEdit_->text().trimmed());
    if (typed.isEmpty()) {
        if (mode_ == ChooserMode::Folder) {
            chosen = folder_;
            QDialog::accept();
        }
        return;
    }
    const QString name = QDir::cleanPath(QDir(folder_).absoluteFilePath(typed));
    looking_ = true;
    cancelled_ = false;
    const ChosenLook look = LookAtChosenFile(typed, name, [this] { return cancelled_; });
    looking_ = false;
    if (cancelled_)
        return;   // rejected meanwhile: the dialog is closed, nothing chosen
    if (look.stopped) {
        reject();
        return;
    }
    const bool folder = look.error == 0 && S_ISDIR(look.mode);
    if (mode_ == ChooserMode::Folder) {
        if (!folder)
            return;   // no folder there: nothing to choose
        chosen = name;
        QDialog::accept();
        return;
    }
    if (folder) {
        SetFolder(name);
        nameEdit_->clear();
        if (QCompleter* c = nameEdit_->completer())   // no list of the new folder left open
            c->popup()->hide();
        return;
    }
    chosen = name;
    if (!suffix_.isEmpty() && !name.mid(name.lastIndexOf(u'/') + 1).contains(u'.'))
        chosen += u'.' + suffix_;
    QDialog::accept();
}

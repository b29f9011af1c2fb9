// The program's file dialog (open, save, folder). Every look it takes at the
// file system runs on a worker: the folder's listing (RunAside) and what a typed
// name is (LookAtChosenFile). The interface thread never waits on a file, so a
// folder that does not answer (a stalled network share) holds no window: the
// dialog answers, names can be typed, and Esc and "Скасувати" close it while
// the listing still waits. Names complete from the listing, icons come from
// what the listing found (no look of their own).
#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStringListModel;

enum class ChooserMode { Open, Save, Folder };

// One entry of a folder's listing: a folder (a link to one too) or anything else.
struct ListedEntry {
    QString name;
    bool folder = false;
};
// A folder's listing: its entries, folders first, then by name (case ignored),
// or the system's cause (error) when the folder could not be read.
struct FolderListing {
    int error = 0;
    std::vector<ListedEntry> entries;
};
// Lists folder (absolute) as the dialog shows it: hidden names (a leading ".")
// left out. stopped, asked between entries, ends the listing early. Runs on the
// calling thread: the dialog calls it on a worker.
FolderListing ListFolder(const QString& folder, const std::function<bool()>& stopped = {});
// Whether name matches one of the patterns of a filter in the toolkit's form
// ("Мережі (*.net *.csv)"); case is ignored; a filter without patterns takes all.
bool MatchesFilter(const QString& name, const QString& filter);

class FileChooser : public QDialog {
    Q_OBJECT
public:
    FileChooser(QWidget* parent, const QString& title, ChooserMode mode);
    ~FileChooser() override;

    // Filters in the toolkit's form, the first one chosen.
    void SetNameFilters(const QStringList& filters);
    // Added to a name chosen without an extension.
    void SetDefaultSuffix(const QString& suffix);
    // Shows folder (absolute) and lists it on a worker.
    void SetFolder(const QString& folder);
    QString Folder() const { return folder_; }
    // The name box: a plain name; one with a folder part opens in that folder.
    void SetName(const QString& name);
    // The folder's listing has not come yet.
    bool Listing() const { return listing_; }

    QString chosen;   // the answer, absolute

    void accept() override;
    void reject() override;

private:
    struct Mailbox;
    void ShowListing(int generation, const FolderListing& listing);
    void Fill();
    void EnterTypedFolder();
    void Activated(QListWidgetItem* item);
    void UpdateOk();

    ChooserMode mode_;
    QString folder_;
    QString suffix_;
    QLineEdit* folderEdit_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* state_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QComboBox* types_ = nullptr;
    QPushButton* ok_ = nullptr;
    QStringListModel* names_ = nullptr;
    std::shared_ptr<Mailbox> mailbox_;
    std::vector<ListedEntry> entries_;   // the last listing of folder_
    int generation_ = 0;
    bool listing_ = false;
    bool looking_ = false;     // a look at a typed name runs (accept is under way)
    bool cancelled_ = false;   // the dialog was cancelled during that look
};

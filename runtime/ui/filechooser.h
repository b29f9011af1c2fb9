// The program's file dialog (open, save, folder): a window over the listing
// logic of runtime/filelisting.h. Every look it takes at the file system runs on
// a worker: the folder's listing with each entry's details, its order and
// filter (FolderLister), the names completing a typed path, a folder made, and
// what a typed name is (LookAtChosenFile). The interface thread never waits on
// a file and never works through a whole listing: a folder that does not
// answer (a stalled network share) or one of tens of thousands of files holds
// no window; the view takes an arranged listing whole, in one step.
//
// What it offers: a detail view (name, size, date, type) sorted by a click on
// a column's header (names in natural order, folders first); the way up by
// "Вгору", Backspace in the list and Alt+Up, the folder come from selected;
// a folder shown before in the dialog shown again at once from its last
// listing while it is read again; places (home, the program folder, the
// folders used lately, one title each); hidden files on request (the box,
// Ctrl+H); a pattern typed in the name box ("*.tga", "*") filtering the files,
// said below the type box until the type is chosen again or the name box is
// cleared; a new folder in save and folder questions; a name or folder that
// is not there told in the dialog, which stays where it was; a look at a typed
// name told in the dialog with a Скасувати of its own, what is typed
// meanwhile kept; an Alt key that no shortcut took types nothing. Kept
// between runs (the settings store): the dialog's place and size, the hidden
// choice, the column the files are sorted by and its direction, and the folder
// each question was last answered in.
#pragma once
#include "runtime/dialogs.h"
#include "runtime/filelisting.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class QTreeView;
class QWidget;

enum class ChooserMode { Open, Save, Folder };

class FileChooser : public QDialog {
    Q_OBJECT
public:
    FileChooser(QWidget* parent, const QString& title, ChooserMode mode);
    ~FileChooser() override;

    // Filters in the toolkit's form, the first one chosen.
    void SetNameFilters(const QStringList& filters);
    // Added to a name chosen without an extension that is not there as typed.
    void SetDefaultSuffix(const QString& suffix);
    // Only a file that is there is taken (an open question for a file to read):
    // a name that is not, or is no plain file, is told in the dialog.
    void SetNameMustExist(bool mustExist);
    // The folder the question of this kind and title was last answered in
    // (kept in the settings store), empty when none.
    static QString RememberedFolder(ChooserMode mode, const QString& title);
    // Shows folder (absolute) and lists it on a worker.
    void SetFolder(const QString& folder);
    // The folder the dialog starts in: one that is not there gives the nearest
    // folder above it that is (found by the listing's worker).
    void StartIn(const QString& folder);
    QString Folder() const { return folder_; }
    // The name box: a plain name; one with a folder part opens in that folder.
    void SetName(const QString& name);
    // The view is not yet what was asked: a listing or an arrangement to come.
    bool Listing() const { return listing_ || arranging_; }

    QString chosen;   // the answer, absolute

    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Model;
    ListingView View() const;
    void List(bool toNearestFolder, const QString& makeFirst = {});
    void Enter(const QString& folder);
    void Up();
    void Rearrange();
    void Answered(const ListingAnswer& answer);
    void Show(const ListingAnswer& answer);
    void ShowRows(std::shared_ptr<const std::vector<ShownEntry>> rows, const QStringList& names);
    void Remember(const ListingAnswer& answer);
    void Typed(const QString& text);
    void EnterTypedFolder();
    void Activated(const QModelIndex& index);
    void MakeFolder();
    void FillPlaces();
    void UpdateOk();
    void SetPattern(const QString& pattern);
    void Restore();
    void Tell(const QString& text);
    std::optional<ChosenLook> LookAt(const QString& typed, const QString& absolute);
    void Choose(const QString& path, const QString& folder);
    const ListedEntry* ListedNamed(const QString& name) const;

    ChooserMode mode_;
    QString folder_;
    QString suffix_;
    QString pattern_;          // a pattern typed in the name box, filtering the files
    SortColumn column_ = SortColumn::Name;
    bool descending_ = false;
    QLineEdit* folderEdit_ = nullptr;
    QListWidget* places_ = nullptr;
    QTreeView* view_ = nullptr;
    Model* model_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* patternLine_ = nullptr;     // the pattern in force, when one is
    QPushButton* stopCheck_ = nullptr;  // ends a look at a typed name, the dialog kept
    QCheckBox* hidden_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QComboBox* types_ = nullptr;
    QPushButton* ok_ = nullptr;
    QWidget* newFolderBar_ = nullptr;   // in place of the state line while a new folder is named
    QLabel* newFolderState_ = nullptr;  // what is said of the name typed there
    QWidget* stateBar_ = nullptr;
    QStackedWidget* lines_ = nullptr;
    QLineEdit* newFolderEdit_ = nullptr;
    QStringListModel* names_ = nullptr;
    QStringList shownNames_;                               // the names of the view, for completion
    QString completing_;                                   // the typed folder whose names complete
    std::shared_ptr<const std::vector<ListedEntry>> all_;  // the last listing of folder_
    std::unique_ptr<FolderLister> lister_;
    // The last listing of each folder shown in this dialog, arranged as it was
    // shown: a folder entered again shows it at once while it is read again.
    struct Seen {
        std::shared_ptr<const std::vector<ListedEntry>> all;
        std::shared_ptr<const std::vector<ShownEntry>> shown;
        QStringList names;
        ListingView view;
    };
    std::map<QString, Seen> seen_;
    QStringList seenOrder_;      // the folders of seen_, the latest last
    QString selectAfter_;        // the name to select once the folder shows (the folder one came up from)
    bool rereading_ = false;
    bool selectingOnly_ = false; // a row selected by the dialog itself, not chosen     // the view shows the last listing while the folder is read again
    bool listing_ = false;
    bool arranging_ = false;
    bool looking_ = false;     // a look at a typed name runs (accept is under way)
    bool cancelled_ = false;   // the dialog was cancelled during that look
    bool checkStopped_ = false;  // that look was given up by its own Скасувати
    bool nameTold_ = false;    // the state line tells of the name typed
    bool mustExist_ = false;
    QString chosenFolder_;     // the folder of the answer
};

/*
 * Lists the project, map and picture files to save and writes the chosen ones. Form_Load collects
 * the open pictures and lets SaveAllEntries decide the names, the preselection and the label. On
 * confirmation Command1_Click passes the selection to SaveAllYes together with callbacks that ask
 * for names, write files and recognise a file's own path. Pictures are addressed by their index in
 * SavePictures, so its order must match the list given to SaveAllEntries. Closing turns a rejected
 * dialog into RunLevel 0, which tells the caller of the cancel.
 */
#include "network/ui/savenetwindow.h"

#include "network/netproject.h"
#include "runtime/operation.h"
#include "network/settings_vars.h"
#include "picture/openpicture.h"
#include "picture/picturehost.h"
#include "picture/picdoc.h"
#include "picture/savepicture.h"
#include "runtime/dialogs.h"
#include "terrain/mapmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A filter "description|pattern" split for the save dialog; two filters go whole.
QString AskName(QWidget* owner, const QString& initial, const QString& filter1, const QString& filter2,
                const QString& title, const QString& defaultExtension)
{
    QString description = filter1, pattern;
    // One filter such as "Map|*.map" gives the description "Map" and the pattern "*.map". Without
    // a bar indexOf returns -1, and both become the whole text.
    if (filter2.isEmpty()) {
        const qsizetype bar = filter1.indexOf(QLatin1Char('|'));
        description = filter1.left(bar);
        pattern = filter1.mid(bar + 1);
    } else {
        pattern = filter2;
    }
    return ShowSaveDialog(owner, initial, description, pattern, title, defaultExtension);
}

// Two spellings of one file; an empty one is no file.
bool SameFile(const QString& a, const QString& b)
{
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return false;
    // Relative paths are resolved against the current directory and "." and ".." are folded, so
    // "a/../b" equals "b". The comparison is on text alone and neither file has to exist.
    return QDir::cleanPath(QFileInfo(a.trimmed()).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b.trimmed()).absoluteFilePath());
}

} // namespace

frmSaveNet::frmSaveNet(QWidget* owner) : NetDialog(owner)
{
    setObjectName(QStringLiteral("frmSaveNet"));
    setWindowTitle(QStringLiteral("Зберегти мережі"));
    Label1 = new QLabel(QStringLiteral("Збережіть наступні файли, пов’язані з"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // Each click toggles one entry without clearing the others.
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    Command1 = new QPushButton(QStringLiteral("Так"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Ні"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(List1);
    layout->addLayout(buttons);
    resize(480, 300);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { accept(); });   // nothing saved
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    Form_Load();
}

void frmSaveNet::Form_Load()
{
    if (PictureHost.restoreMainWindow)
        PictureHost.restoreMainWindow();
    std::vector<SaveAllPicture> pictures;
    for (PicDoc* w : PictureWindows()) {
        // The world map window is left out of both lists; adding to them in the same pass keeps
        // their indexes equal.
        if (!w || w->Caption() == PictureWorldMapCaption)
            continue;
        pictures.push_back({w->filename, w->PicIsNew});
        SavePictures << w;
    }
    // The label's present text goes in as the start of the new one, so this must run before
    // setText below.
    const SaveAllList l = SaveAllEntries(Label1->text(), NetFileName, MapFileName, MapModified, pictures);
    SaveFileNames = l.names;
    List1->addItems(l.names);
    for (int i = 0; i < List1->count(); ++i)
        List1->item(i)->setSelected(l.selected[size_t(i)]);
    // Leaves no current row; NoUpdate keeps the preselection just made.
    List1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    Label1->setText(l.label);
}

void frmSaveNet::Command1_Click()
{
    std::vector<bool> selected;
    for (int i = 0; i < List1->count(); ++i)
        selected.push_back(List1->item(i)->isSelected());
    // The dialog is out of sight while names are asked, so the save dialogs get its parent as
    // their owner instead.
    hide();
    QWidget* owner = parentWidget();
    SaveAllServices s;
    s.askName = [owner](const QString& initial, const QString& f1, const QString& f2, const QString& title,
                        const QString& ext) { return AskName(owner, initial, f1, f2, title, ext); };
    s.saveMap = [](const QString& path) { return SaveMapFile(path); };
    s.askPictureName = [this, owner](int i, const QString& name) -> QString {
        // The window is looked up and checked again at each call, because a picture may be closed
        // while a save dialog is open. value() gives null for an index out of range, and an empty
        // name is the answer for a closed picture.
        PicDoc* w = SavePictures.value(i);
        if (!PictureIsOpen(w))
            return {};
        if (SavePicMainHook)
            return SavePicMainHook(w, name);
        // The dialog asks before an existing picture is replaced; the picture
        // writer asks about an existing companion.
        return ShowSaveDialog(owner, name, QStringLiteral("Зображення"), QStringLiteral("*.png;*.jpg;*.bmp;*.gif;*.tif|Усі файли|*"),
                              QString(), QStringLiteral("png"), SaveDialogAsksForPicture);
    };
    s.savePicture = [this](int i, const QString& name) {
        PicDoc* w = SavePictures.value(i);
        if (!PictureIsOpen(w))
            return true;   // closed meanwhile: nothing left to save
        if (SavePicGoHook)
            return SavePicGoHook(w, name);
        return SavePicture(w, name, false);
    };
    s.saveProject = [](const QString& path) { return SaveNetFile(path); };
    s.ownFile = [this](int entry, const QString& path) {
        // Entry 1 is the map and pictures start at entry 2, so entry 3 is SavePictures[1].
        if (entry == 1)
            return SameFile(MapFileOwn, path);
        PicDoc* w = SavePictures.value(entry - 2);
        return PictureIsOpen(w) && SameFile(w->OwnFile, path);
    };
    SaveAllYes(SaveFileNames, selected, s);
    accept();
}

void frmSaveNet::Command3_Click()
{
    reject();
}

// Replaces the base class's reject: a headless run counts as "Ні", so nothing is saved and
// RunLevel is not set to 0.
void frmSaveNet::Unanswered()
{
    accept();
}

void frmSaveNet::Closing(int result)
{
    // Every way out but "Так" and "Ні" (Esc, the title bar's close) is a cancel.
    if (result == QDialog::Rejected)
        RunLevel = 0;
}

void ShowSaveAllDialog(QWidget* owner)
{
    frmSaveNet w(owner);
    // Returns only after the dialog has ended, so the caller can read RunLevel straight away.
    RunNetDialog(w);
}

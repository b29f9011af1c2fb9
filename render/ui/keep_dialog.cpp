// frmKeep: the small modal question whether a drawing stays in its picture.
#include "render/ui/keep_dialog.h"

#include "render/keep.h"

#include "runtime/ui/fittexts.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QButtonGroup>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The four options carry the ids 0 to 3, which are the values of the global KeepChoice. The dialog
// starts from the present choice and writes each click back, so the captions' order must not
// change.
class KeepDialog : public QDialog {
public:
    explicit KeepDialog(const QString& caption)
    {
        setObjectName(QStringLiteral("frmKeep"));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        const QString captions[4] = {QStringLiteral("Зберегти у цьому зображенні"),
                                     QStringLiteral("Зберегти як нове зображення"),
                                     QStringLiteral("Зберегти як тимчасове"), QStringLiteral("Не зберігати")};
        auto* group = new QButtonGroup(this);
        for (int i = 0; i < 4; ++i) {
            auto* option = new QRadioButton(captions[i], this);
            option->setObjectName(QStringLiteral("Option1_%1").arg(i));
            group->addButton(option, i);
            layout->addWidget(option);
            // If KeepChoice lies outside 0 to 3, no option starts checked.
            if (i == KeepChoice)
                option->setChecked(true);
        }
        // The choice counts at each click; the dialog needs no confirmation.
        connect(group, &QButtonGroup::idClicked, this, [](int index) { KeepChoice = qint16(index); });
        auto* ok = new QPushButton(QStringLiteral("Гаразд"), this);
        ok->setObjectName(QStringLiteral("OKButton"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        layout->addWidget(ok, 0, Qt::AlignHCenter);
        TranslateForm(this);
        // The caption is set before the width is fitted, since the fitting measures it.
        SetCaptionU(this, caption);
        // The question is the caption: the dialog is as wide as it needs.
        FitWidthToCaption(this);
    }
};

}  // namespace

void ShowKeepDialog(const QString& caption)
{
    KeepDialog dialog(caption);
    // Blocks until the dialog closes. The result is ignored because KeepChoice already holds the
    // answer, so closing with Escape keeps the last click too.
    dialog.exec();
}

void BindKeepDialog()
{
    // Until this has run, the hook does not lead to this dialog.
    ShowKeepDialogHook = [](const QString& caption) { ShowKeepDialog(caption); };
}

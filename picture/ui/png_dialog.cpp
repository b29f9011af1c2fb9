/*
 * Lets the user change the three PNG fields of PicSaveOptions, either in a modal frmPng or, with a
 * queued answer or in a headless run, through a prompt request carrying the same values. Both ways
 * write straight into the shared options, so the caller finds the result there when ShowPngDialog
 * returns. The dialog reads its starting values in its constructor, so NewPngOverlayPicture sets
 * the options before it opens the dialog. BindPngDialog makes the same function reachable through
 * a hook.
 */
#include "picture/ui/png_dialog.h"

#include "picture/savepicture.h"

#include "picture/companion.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "picture/settings_vars.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace {

// Opacity limits of the dialog (start-up allows 1..255).
constexpr double kOpacityMin = 0;
// The opacity is stored in a quint8, which can hold no more than this.
constexpr double kOpacityMax = 255;

}  // namespace

QString PngDialogCaption()
{
    return QStringLiteral("Зберегти картинку - Параметри");
}

frmPng::frmPng(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPng"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    Check1 = new QCheckBox(QStringLiteral("Білий прозорий"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check2 = new QCheckBox(QStringLiteral("Оптимізація колірної палітри"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    grid->addWidget(Check1, 0, 0, 1, 2);
    grid->addWidget(Check2, 1, 0, 1, 2);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(Text1, 2, 1);
    grid->addWidget(Command1, 3, 0, 1, 2, Qt::AlignHCenter);

    TranslateForm(this);
    SetCaptionU(this, PngDialogCaption());
    // The controls are filled before the signals are connected, so showing the current options
    // does not write them back.
    Check1->setChecked(PicSaveOptions.PngWhiteTrans);
    Check2->setChecked(PicSaveOptions.PngOptPallette);
    SelectAllText(QString::number(PicSaveOptions.PngTransparency), Text1);

    // Every click and every edit counts at once; the dialog has no cancel.
    connect(Check1, &QCheckBox::clicked, this, [this] { PicSaveOptions.PngWhiteTrans = Check1->isChecked(); });
    connect(Check2, &QCheckBox::clicked, this, [this] { PicSaveOptions.PngOptPallette = Check2->isChecked(); });
    connect(Text1, &QLineEdit::textChanged, this, [this] {
        // Runs at each change of the text. A result that is not finite is stored as 0, because
        // lrint has no usable value for it; 127.6 is stored as 128.
        const double v = CheckRange(kOpacityMin, kOpacityMax, Text1);
        PicSaveOptions.PngTransparency = quint8(std::lrint(std::isfinite(v) ? v : 0));
    });
    // Only closes the dialog, as the options are already written.
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowPngDialog()
{
    if (QueuedPromptCount() > 0 || PromptIsHeadless()) {
        PromptRequest request;
        request.kind = PromptKind::Other;
        request.title = PngDialogCaption();
        request.text = PngDialogCaption();
        request.defaultText = QStringLiteral("frmPng");
        request.value = QVariantMap{{QStringLiteral("PngTransparency"), int(PicSaveOptions.PngTransparency)},
                                    {QStringLiteral("PngWhiteTrans"), PicSaveOptions.PngWhiteTrans},
                                    {QStringLiteral("PngOptPallette"), PicSaveOptions.PngOptPallette}};
        const PromptAnswer answer = Prompt(request);
        const QVariantMap changes = answer.value.toMap();
        // A key that is absent leaves its option alone, so an answer without a map changes
        // nothing. Numbers are clamped before narrowing: 300 becomes 255 instead of wrapping to
        // 44.
        if (changes.contains(QStringLiteral("PngTransparency")))
            PicSaveOptions.PngTransparency =
                quint8(std::clamp(changes.value(QStringLiteral("PngTransparency")).toInt(), 0, 255));
        if (changes.contains(QStringLiteral("PngWhiteTrans")))
            PicSaveOptions.PngWhiteTrans = changes.value(QStringLiteral("PngWhiteTrans")).toBool();
        if (changes.contains(QStringLiteral("PngOptPallette")))
            PicSaveOptions.PngOptPallette = changes.value(QStringLiteral("PngOptPallette")).toBool();
        return;
    }
    frmPng dialog(QApplication::activeWindow());
    dialog.exec();
}

void NewPngOverlayPicture(PicDoc* window)
{
    if (!window || window->Pictype >= 3)
        return;
    const QString ownName = FileNameOfPath(window->filename);
    NewPictureLike(window);
    // The new picture is picked up from SourcePicture. Null or the original window means there is
    // no copy, and going on would rename the original.
    PicDoc* copy = SourcePicture;
    if (!copy || copy == window)
        return;
    QString name = QStringLiteral("W_") + ownName;
    // The cut is at the first point: "map.v2.bmp" gives "W_map.png", and "map" without a point
    // gives the same.
    const qsizetype point = name.indexOf(QLatin1Char('.'));
    name = point >= 0 ? name.left(point + 1) + QStringLiteral("png") : name + QStringLiteral(".png");
    copy->filename = name;
    copy->SetCaption(name);
    // These are the shared options, so the values set here outlast this picture.
    PicSaveOptions.PngWhiteTrans = true;
    PicSaveOptions.PngOptPallette = false;
    PicSaveOptions.PngTransparency = 255;
    ShowPngDialog();
}

void BindPngDialog()
{
    ShowPngOptionsHook = [] { ShowPngDialog(); };
}

/*
 * Lets the user pick where a path profile goes and how many records it holds, and leaves the
 * answer in RunLevel and ProfileExportPoints. The constructor builds the buttons and boxes first
 * and runs FormLoad last, because FormLoad checks buttons whose handlers touch the other widgets.
 * Choosing a destination is stored in the settings at once; the two globals are written in
 * Command1_Click alone, just before the dialog closes.
 */
#include "radio/ui/frmexport.h"

#include "platform/numeric.h"
#include "radio/linkexport.h"
#include "radio/linkstate.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

QString Indexed(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

}  // namespace

frmExport::frmExport(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Експортувати профіль шляху"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Frame1 = new QGroupBox(QStringLiteral("Пункт призначення"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(8, 8, 160, 96);
    const char* destinations[3] = {"OvxProf", "Записник", "Google Earth"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(destinations[i]), Frame1);
        b->setObjectName(Indexed("Option1", i));
        b->setGeometry(10, 20 + 24 * i, 140, 20);
        // clicked is not emitted by setChecked, which is why FormLoad calls Option1_Click itself
        // for the stored destination.
        connect(b, &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
        Option1[size_t(i)] = b;
    }
    Frame2 = new QGroupBox(QStringLiteral("Роздільність"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(176, 8, 200, 96);
    const char* resolutions[2] = {"Початковий", "Свій"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(resolutions[i]), Frame2);
        b->setObjectName(Indexed("Option2", i));
        b->setGeometry(10, 20 + 24 * i, 180, 20);
        // toggled also fires when code checks a button, so Text1 follows the choices made below
        // and in FormLoad. It fires for the button going off too, hence the test.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option2_Click(i);
        });
        Option2[size_t(i)] = b;
    }
    Label1 = new QLabel(QStringLiteral("Кількість записів"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 70, 110, 20);
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(120, 68, 70, 22);
    Text1->setEnabled(false);
    // Must come after Text1 exists, since the handler this sets off enables or disables it.
    Option2[0]->setChecked(true);
    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(150, 112, 84, 26);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    setFixedSize(384, 146);
    FormLoad();
}

void frmExport::FormLoad()
{
    TranslateForm(this);
    // The stored destination is selected as a click selects it (and stored again);
    // a stored value that names no button selects none.
    bool ok = false;
    const int stored = GetIniSetting(QStringLiteral("pflExport"), QStringLiteral("0")).trimmed().toInt(&ok);
    if (ok && stored >= 0 && stored <= 2) {
        Option1[size_t(stored)]->setChecked(true);
        Option1_Click(stored);
    }
    // One more than the rounded Heights[1]: 100 there is offered as 101 records.
    const int points = int(RoundEven(PathProfile.Heights[1])) + 1;
    Option2[0]->setText(Option2[0]->text() + QStringLiteral(" (%1)").arg(points));
    SelectAllText(QString::number(ProfileExportPoints != 0 ? int(ProfileExportPoints) : points).trimmed(), Text1);
    if (ProfileExportPoints > 0)
        Option2[1]->setChecked(true);
}

void frmExport::Option1_Click(int index)
{
    ExportDestination = index + 1;
    SaveIniSetting(QStringLiteral("pflExport"), QString::number(index));
}

void frmExport::Option2_Click(int)
{
    Text1->setEnabled(Option2[1]->isChecked());
}

void frmExport::Command1_Click()
{
    // Zero stands for the original resolution; FormLoad checks the second button again only for a
    // count above 0.
    ProfileExportPoints = Option2[1]->isChecked() ? ExportCountFromText(Text1->text()) : int16_t(0);
    // Set before close(), which deletes the dialog. With no destination clicked this is 0, which
    // ExportLink takes as a cancel.
    RunLevel = ExportDestination;
    close();
}

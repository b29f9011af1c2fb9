/*
 * Asks for the field separator of a CSV save and hands it back as a string. The constructor builds
 * the controls and ends with Form_Load, which takes up the stored choice; the confirm button
 * stores a new one, and AskCsvSeparator returns what the window holds once it has closed.
 */
#include "network/ui/csvwindow.h"

#include "network/netdialogs.h"
#include "runtime/settings.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmCSV::frmCSV(QWidget* owner) : NetDialog(owner)
{
    setObjectName(QStringLiteral("frmCSV"));
    setWindowTitle(QStringLiteral("Зберегти мережі (CSV)"));
    auto* options = new QHBoxLayout;
    const char* captions[2] = {",", ";"};
    for (int i = 0; i < 2; ++i) {
        Option1[size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), this);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        options->addWidget(Option1[size_t(i)]);
    }
    // The two buttons share a parent and so exclude each other; with the comma checked here,
    // Form_Load only has to act on a semicolon.
    Option1[0]->setChecked(true);
    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load();
}

void frmCSV::Form_Load()
{
    CsvSeparator = CsvSeparatorFromSetting(GetIniSetting(QStringLiteral("NetSaveType"), QStringLiteral(",")));
    if (CsvSeparator == QStringLiteral(";"))
        Option1[1]->setChecked(true);
}

void frmCSV::Command1_Click()
{
    CsvSeparator = Option1[0]->isChecked() ? QStringLiteral(",") : QStringLiteral(";");
    SaveIniSetting(QStringLiteral("NetSaveType"), CsvSeparator);
    accept();
}

void frmCSV::Command2_Click()
{
    // The empty string is the sign of a cancel; the stored setting keeps its value.
    CsvSeparator.clear();
    reject();
}

QString AskCsvSeparator(QWidget* owner)
{
    frmCSV w(owner);
    // The dialog's own result is not looked at: the string alone tells a cancel from a choice.
    RunNetDialog(w);
    return w.CsvSeparator;
}

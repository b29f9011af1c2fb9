/*
 * Asks for the three counts of a new network and creates its tables when the dialog closes. Stored
 * settings fill the counts and then the fields; from there an edit travels from textChanged
 * through Text_Change into the count and the estimate. The buttons don't create anything
 * themselves: closing goes through NetDialog::done, which calls Closing once, and its outcome
 * stays in Made for ShowNewNetDialog to return.
 */
#include "network/ui/newnetwindow.h"
#include "platform/numeric.h"   // ToWhole

#include "network/netdialogs.h"
#include "network/netmodel.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/feedback.h"
#include "runtime/settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

frmNewNet::frmNewNet(QWidget* owner) : NetDialog(owner)
{
    setObjectName(QStringLiteral("frmNewNet"));
    setWindowTitle(QStringLiteral("Ініціалізація нової мережі"));
    auto* grid = new QGridLayout(this);
    const char* captions[3] = {"Кількість мереж", "Кількість станцій", "Кількість систем"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        Text[size_t(i)] = new QLineEdit(this);
        Text[size_t(i)]->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        grid->addWidget(label, i, 0);
        grid->addWidget(Text[size_t(i)], i, 1);
    }
    auto* label4 = new QLabel(QStringLiteral("Потрібна приблизна пам’ять"), this);
    label4->setObjectName(QStringLiteral("Label4"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label6 = new QLabel(this);
    Label6->setObjectName(QStringLiteral("Label6"));
    grid->addWidget(label4, 3, 0);
    grid->addWidget(Label5, 3, 1);
    grid->addWidget(Label6, 4, 0, 1, 2);
    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("За замовчуванням"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("Скористатися картою"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    grid->addWidget(Command1, 5, 0);
    grid->addWidget(Command2, 5, 1);
    grid->addWidget(Command3, 6, 0, 1, 2);
    for (int i = 0; i < 3; ++i)
        connect(Text[size_t(i)], &QLineEdit::textChanged, this, [this, i] { Text_Change(i); });
    connect(Command1, &QPushButton::clicked, this, [this] { accept(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // Comes last: it writes to the fields and labels made above, and the connections already in
    // place let Text_Change follow what it writes.
    Form_Load();
}

void frmNewNet::Form_Load()
{
    int32_t* counts[3] = {&NbNet, &NbUnit, &NbSystem};
    // All three counts are loaded before any field is written, because a field's textChanged
    // recomputes the estimate from all of them.
    for (int i = 0; i < 3; ++i) {
        const NewNetLimit& l = kNewNetLimits[i];
        *counts[i] = NewNetStoredCount(GetIniSetting(QString::fromLatin1(l.key), QString::fromLatin1(l.def)));
    }
    for (int i = 0; i < 3; ++i)
        SelectAllText(QString::number(*counts[i]), Text[size_t(i)]);
    // Needed in its own right, since textChanged is not emitted for a field whose text stays the
    // same.
    UpdateEstimate();
}

void frmNewNet::Text_Change(int i)
{
    const NewNetLimit& l = kNewNetLimits[i];
    const int32_t v = ToWhole<int32_t>(CheckRange(l.lower, l.upper, Text[size_t(i)]));
    (i == 0 ? NbNet : i == 1 ? NbUnit : NbSystem) = v;
    UpdateEstimate();
}

void frmNewNet::UpdateEstimate()
{
    Label5->setText(NewNetEstimateText(NbNet, NbUnit, NbSystem));
    Label6->setText(NewNetHomeText());
}

void frmNewNet::Command2_Click()
{
    // Only the texts are set; the counts and the estimate follow through Text_Change.
    for (int i = 0; i < 3; ++i)
        SelectAllText(QString::fromLatin1(kNewNetLimits[i].def), Text[size_t(i)]);
}

void frmNewNet::Command3_Click()
{
    NewNetUseMap();
    UpdateEstimate();
}

void frmNewNet::Closing(int)
{
    // The result code is ignored, so Esc creates the tables just as the button does. The counts
    // are narrowed to int16_t here, so the upper limits must not exceed 32767.
    Made = InitNetData(int16_t(NbNet), int16_t(NbUnit), int16_t(NbSystem));
    if (!Made) {
        ReportNotEnoughMemory(NetCountsMemoryWhat(NbNet, NbUnit, NbSystem));
        return;
    }
    // Stored only after the tables were made, so counts that did not fit in memory don't replace
    // the saved ones.
    SaveIniSetting(QStringLiteral("NbNet"), QString::number(NbNet));
    SaveIniSetting(QStringLiteral("NbUnit"), QString::number(NbUnit));
    SaveIniSetting(QStringLiteral("NbSystem"), QString::number(NbSystem));
}

bool ShowNewNetDialog(QWidget* owner)
{
    frmNewNet w(owner);
    RunNetDialog(w);
    return w.Made;
}

/*
 * Builds the updater's window in code and keeps it a thin view over wizard_, which holds the step,
 * the texts and the button states. A click goes to a Command or Option1 handler, which calls the
 * wizard; the wizard changes its state and calls back through its changed hook, and Refresh copies
 * that state into the widgets. The handlers therefore don't set labels or enabled flags
 * themselves.
 */
#include "updater/ui/form1.h"

#include "runtime/ui/uitext_widgets.h"
#include "updater/texts.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

UpdaterForm::UpdaterForm(const UpdaterCommandLine& commandLine, QWidget* parent)
    : QWidget(parent), wizard_(commandLine)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(updatertext::kFormCaption);

    auto* layout = new QVBoxLayout(this);
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frameLayout = new QVBoxLayout(Frame1);
    Label1 = new QLabel(Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long text (a wait, a refusal with its reason) wraps inside the window.
    Label1->setWordWrap(true);
    Label1->setMinimumHeight(90);
    frameLayout->addWidget(Label1);
    Frame2 = new QGroupBox(Frame1);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* optionLayout = new QVBoxLayout(Frame2);
    const QStringList sites = BuiltInUpdateSites();
    // Option1 has exactly two slots, while sites.value(i) gives an empty caption instead of
    // failing if the list is ever shorter.
    for (int i = 0; i < 2; ++i) {
        Option1[size_t(i)] = new QRadioButton(sites.value(i), Frame2);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        optionLayout->addWidget(Option1[size_t(i)]);
        // i is captured by value because the handler runs long after the loop has ended.
        connect(Option1[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    frameLayout->addWidget(Frame2);
    frameLayout->addStretch();
    layout->addWidget(Frame1);

    auto* row = new QHBoxLayout;
    Command3 = new QPushButton(updatertext::kCancel, this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command1 = new QPushButton(updatertext::kBack, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(updatertext::kNext, this);
    Command2->setObjectName(QStringLiteral("Command2"));
    // Three buttons of one width, that of the longest caption.
    const int width = QPushButton(updatertext::kBack).sizeHint().width() + 24;
    for (QPushButton* b : {Command3, Command1, Command2})
        b->setMinimumWidth(width);
    row->addWidget(Command3);
    row->addStretch();
    row->addWidget(Command1);
    row->addWidget(Command2);
    layout->addLayout(row);
    connect(Command1, &QPushButton::clicked, this, &UpdaterForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &UpdaterForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &UpdaterForm::Command3_Click);
    resize(480, 300);

    TranslateForm(this);
    // Set only once every widget exists, since Refresh dereferences them all, and before DoStep,
    // so that the text of step 0 reaches the label.
    wizard_.changed = [this] { Refresh(); };
    wizard_.DoStep();
}

void UpdaterForm::Refresh()
{
    Label1->setText(wizard_.label());
    Frame2->setVisible(wizard_.siteChoicesVisible());
    Command1->setEnabled(wizard_.backEnabled());
    Command2->setEnabled(wizard_.nextEnabled());
    if (Command3->text() != wizard_.finishCaption())
        SetCaptionU(Command3, wizard_.finishCaption());
    // The constructor's first refresh comes before the window is shown and so leaves the focus
    // alone. Later, picking a site enables Command2 and moves the focus there from the radio
    // button.
    if (Command2->isEnabled() && isVisible())
        Command2->setFocus();
}

void UpdaterForm::Command1_Click()
{
    wizard_.Back();
}

void UpdaterForm::Command2_Click()
{
    wizard_.Next();
}

void UpdaterForm::Command3_Click()
{
    // False means that a running transfer or wait was only asked to stop: the window stays open to
    // show the result, and a further click can then end the updater.
    if (wizard_.FinishOrCancel()) {
        emit finished();
        close();
    }
}

void UpdaterForm::Option1_Click(int index)
{
    // The button's caption doubles as the site value, so changing the caption changes the site
    // that is used.
    wizard_.ChooseSite(Option1[size_t(index)]->text());
}

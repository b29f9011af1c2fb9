/*
 * Edits the note of CurrentUnit in a text box and stores it on OK alone. The constructor keeps two
 * copies, the note as stored and the raw text the box made of it; Command1_Click hands both, with
 * the box's present text, to unitedit::NoteFromEditor, which needs them to tell typed characters
 * from untouched ones. CurrentUnit is read again on OK, so it must not change while the window is
 * open.
 */
#include "editors/units/ui/frmunittag.h"

#include "editors/units/unitedit.h"
#include "network/netmodel.h"
#include "runtime/ui/uitext_widgets.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

frmUnitTag::frmUnitTag(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUnitTag"));
    setWindowTitle(QStringLiteral("Детальний опис "));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(Text1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(Command1);
    h->addWidget(Command2);
    v->addLayout(h);
    resize(420, 300);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    // When CurrentUnit has no record or no note entry the window still opens, with an empty box,
    // and OK then stores nothing.
    if (Units.InBounds(CurrentUnit) && UnitNote.InBounds(CurrentUnit)) {
        SetCaptionU(this, QStringLiteral("Детальний опис ") + Units(CurrentUnit).name.trimmed());
        // The box shows each line break as a paragraph; OK gives the note back as
        // stored wherever the text was not edited.
        note_ = UnitNote(CurrentUnit);
        Text1->setPlainText(note_);
        // Read back from the document, since the box has already turned line breaks into U+2029;
        // compared with note_ itself, a note with breaks would look edited.
        shown_ = Text1->document()->toRawText();
        Text1->moveCursor(QTextCursor::End);
    }
}

void frmUnitTag::Command1_Click()
{
    if (Units.InBounds(CurrentUnit) && UnitNote.InBounds(CurrentUnit)) {
        // The raw text: the plain-text reading would turn no-break spaces into spaces.
        UnitNote(CurrentUnit) = unitedit::NoteFromEditor(note_, shown_, Text1->document()->toRawText());
    }
    accept();
}

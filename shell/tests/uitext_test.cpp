// The UI text layer: stored texts, window translation, captions, lists, message
// boxes and the language set-up.
#include "runtime/uitext/uitext.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/ui/widgetprompt.h"

#include "platform/helpers.h"
#include "platform/promptsink.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QKeyEvent>

namespace {
// "Готово" stored.
const QString kReady = QStringLiteral("0413043E0442043E0432043E");

// Fixes the answer of the Wine check for one scope. The destructor passes nullopt on every way
// out, also after a failed ASSERT, so a forced answer does not stay behind for later tests.
struct WineGuard {
    explicit WineGuard(bool on) { ForceIsWine(on); }
    ~WineGuard() { ForceIsWine(std::nullopt); }
};
} // namespace

// A stored text is read in groups of four hexadecimal digits, each giving one UTF-16 unit.
// "0041006A" splits into 0041 and 006A, that is 'A' and 'j'; "004142" splits into 0041 and a rest
// of 42, which still reads as 'B'.
TEST(HexText, DecodesStoredTexts)
{
    struct Case {
        QString stored, text;
    } cases[] = {
        {"", ""},
        {"0041", "A"},
        {"0041006a", "Aj"},          // lower-case digits read as upper-case ones
        {"0041006A", "Aj"},
        {kReady, QStringLiteral("Готово")},
        {"004142", "AB"},            // a short last group still makes one unit
        {"00B0", QStringLiteral("°")},
        {"h_x12", ""},               // a language-table line: empty in this build
        {"H_X3", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexText(c.stored), c.text) << c.stored.toStdString();
}

TEST(HexText, ConversionsAtTheCodePageBoundary)
{
    // In cp1251 each of these letters is one byte: м is EC, к is EA and В is C2. The pair of
    // checks shows that the text survives the way out and back.
    EXPECT_EQ(WideToCodePage(QStringLiteral("мкВ")), QByteArray("\xEC\xEA\xC2"));
    EXPECT_EQ(CodePageToWide(QByteArray("\xEC\xEA\xC2")), QStringLiteral("мкВ"));
    EXPECT_EQ(WideToCodePage(QStringLiteral("a\u4E2D")), QByteArray("a?"));   // missing in cp1251
    // The zero sits at index 3. With a length of 6 the text ends there and the blanks behind it
    // are dropped. With a length of 3 the zero lies outside the range, and the result is empty
    // instead of the three units read so far.
    const char16_t buf[] = {u'a', u'.', u't', 0, u' ', u' '};
    EXPECT_EQ(WideBufferToCodePage(buf, 6), QByteArray("a.t"));
    EXPECT_EQ(WideBufferToCodePage(buf, 3), QByteArray());   // no zero unit
    EXPECT_EQ(ToWideParam(QStringLiteral("Яр")), std::u16string(u"Яр"));
}

// ProgramCodePage set to 0 lets InitLanguage do its work, so the test resets it before each of the
// first two calls, whatever ran earlier in the same process. The two runs differ in IsMainProgram,
// which decides the title and the fourth about text.
TEST(LanguageSetup, FixesTheValuesOnce)
{
    ProgramCodePage = 0;
    IsMainProgram = false;
    InitLanguage();
    EXPECT_EQ(AppTitle, "Ovx Prof");
    EXPECT_EQ(AboutTexts[3], QStringLiteral("Переглядач шляху радіосигналу в Orvanta"));

    ProgramCodePage = 0;
    IsMainProgram = true;
    InitLanguage();
    EXPECT_EQ(ProgramCodePage, 1251);
    EXPECT_EQ(ProgramCharset, 204);
    EXPECT_EQ(LanguageIndex, 0);
    EXPECT_TRUE(UnicodeUi);   // the system code page (UTF-8) differs from 1251
    EXPECT_EQ(AppTitle, "Orvanta");
    EXPECT_EQ(AboutTexts[3], QStringLiteral("Orvanta для Windows"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(AboutTexts[i].isEmpty()) << i;
    EXPECT_EQ(DegreeSign, QStringLiteral("°"));
    EXPECT_EQ(MicrovoltUnit, QStringLiteral("мкВ"));
    EXPECT_EQ(SmallFont.Name, "Small Fonts");
    EXPECT_EQ(SmallFont.Size, 7);
    EXPECT_EQ(LanguageText(1), "");
    EXPECT_EQ(LanguageText(12), "");

    // A second call changes nothing, even with a different program flag.
    IsMainProgram = false;
    // A marker text: had the third call run again, IsMainProgram being false would have put "Ovx
    // Prof" here.
    AppTitle = "changed";
    InitLanguage();
    EXPECT_EQ(AppTitle, "changed");
    // Both values are globals shared with the tests that follow. They are put back by hand,
    // because a further InitLanguage leaves them alone as long as the code page is set.
    AppTitle = "Orvanta";
    IsMainProgram = true;
}

namespace {
// A small window: caption, button, tool tip, label, menu bar with a submenu.
struct TestWindow {
    // The window owns all the widgets and actions below through Qt's parent chain, so the plain
    // pointers are valid exactly as long as this member and nothing is deleted by hand.
    QMainWindow window;
    QPushButton* button;
    QLabel* label;
    QLabel* plainLabel;
    QAction* fileMenu;
    QAction* item;
    QAction* deepItem;
    TestWindow()
    {
        // The "$!" in front marks a caption as stored; what follows it is the hexadecimal form
        // that HexText reads.
        window.setWindowTitle("$!" + kReady);
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        button = new QPushButton("$!004F004B", central);   // "OK"
        button->setToolTip("$!0410");                          // "А"
        label = new QLabel("$!0042", central);
        // Has no mark, so it must come through the translation unchanged.
        plainLabel = new QLabel("plain", central);
        // Set explicitly, as this is a family that the font rule replaces under Wine.
        QFont ms("MS Sans Serif", 8);
        label->setFont(ms);
        QMenu* file = window.menuBar()->addMenu("$!0424");     // "Ф"
        fileMenu = file->menuAction();
        item = file->addAction("$!0043");                      // "C"
        // A second menu level, so that a walk which stopped at the entries of the menu bar would
        // leave deepItem undecoded.
        QMenu* sub = file->addMenu("$!0044");
        deepItem = sub->addAction("$!0045");
        tabs = new QTabWidget(central);
        tabs->addTab(new QWidget, "$!0046");                      // "F"
        toolAction = window.addToolBar("bar")->addAction("$!0047");   // "G"
        // Without a tool tip of its own a QAction answers with its text, so a separate one is
        // needed to see that the tool tip itself is decoded.
        toolAction->setToolTip("$!0048");
    }
    QTabWidget* tabs;
    QAction* toolAction;
};
} // namespace

TEST(TranslateForm, DecodesCaptionsToolTipsAndMenusOnce)
{
    // Forced off, so that the font check below gives the same result on whatever system the test
    // runs.
    WineGuard wine(false);
    TestWindow t;
    TranslateForm(&t.window);
    EXPECT_EQ(t.window.windowTitle(), QStringLiteral("Готово"));
    EXPECT_EQ(t.button->text(), "OK");
    EXPECT_EQ(t.button->toolTip(), QStringLiteral("А"));
    EXPECT_EQ(t.label->text(), "B");
    EXPECT_EQ(t.plainLabel->text(), "plain");
    EXPECT_EQ(t.fileMenu->text(), QStringLiteral("Ф"));
    EXPECT_EQ(t.item->text(), "C");
    EXPECT_EQ(t.deepItem->text(), "E");
    EXPECT_EQ(t.tabs->tabText(0), "F");
    EXPECT_EQ(t.toolAction->text(), "G");
    EXPECT_EQ(t.toolAction->toolTip(), "H");
    // The first call leaves this mark on the window. It belongs to the window as a whole, so
    // controls changed later are not looked at separately.
    EXPECT_EQ(t.window.property("Tag").toString(), "U");
    EXPECT_EQ(t.label->font().family(), "MS Sans Serif");   // not under Wine: kept

    // A second call walks nothing: a new stored caption stays stored.
    t.button->setText("$!0041");
    TranslateForm(&t.window);
    EXPECT_EQ(t.button->text(), "$!0041");
}

TEST(TranslateForm, FontRuleUnderWine)
{
    WineGuard wine(true);
    TestWindow t;
    // A second replaced family, written in lower case here, while the label's is in mixed case:
    // both must be recognised.
    t.button->setFont(QFont("ms shell dlg", 8));
    TranslateForm(&t.window);
    EXPECT_EQ(t.label->font().family(), "Sans Serif");
    EXPECT_EQ(t.button->font().family(), "Sans Serif");
    // The rule exchanges the family and keeps the size.
    EXPECT_EQ(t.label->font().pointSize(), 8);
}

TEST(Captions, SetAndGetFollowTheControlKind)
{
    InitLanguage();
    QWidget form;
    auto* label = new QLabel("before", &form);
    // A variable rather than a literal, because SetCaptionU writes the decoded text back into it.
    QString stored = "$!" + kReady;
    SetCaptionU(label, stored);
    EXPECT_EQ(label->text(), QStringLiteral("Готово"));
    EXPECT_EQ(stored, QStringLiteral("Готово"));   // the caller sees the decoded text
    SetCaptionU(label, QStringLiteral("plain"));
    EXPECT_EQ(label->text(), QStringLiteral("Готово"));   // a plain text leaves a label alone

    auto* button = new QPushButton(&form);
    SetCaptionU(button, QStringLiteral("  OK  "));
    EXPECT_EQ(button->text(), "  OK  ");
    SetCaptionU(nullptr, stored);   // no control: nothing happens

    // UnicodeUi is a global, so its value is saved here and put back after both settings have been
    // tried.
    const bool unicode = UnicodeUi;
    UnicodeUi = true;
    // With UnicodeUi on, the outer blanks are trimmed from the answer. They are still in the
    // button, as the same call shows with the setting off.
    EXPECT_EQ(GetCaptionU(button), "OK");
    EXPECT_EQ(GetCaptionU(label), "");
    UnicodeUi = false;
    EXPECT_EQ(GetCaptionU(button), "  OK  ");
    UnicodeUi = unicode;

    // Every button-like kind answers; other controls do not.
    auto* check = new QCheckBox("c", &form);
    auto* option = new QRadioButton("o", &form);
    auto* frame = new QGroupBox("g", &form);
    form.setWindowTitle("w");
    // These captions have no outer blanks, so the answers do not depend on the value UnicodeUi was
    // put back to.
    EXPECT_EQ(GetCaptionU(check), "c");
    EXPECT_EQ(GetCaptionU(option), "o");
    EXPECT_EQ(GetCaptionU(frame), "g");
    EXPECT_EQ(GetCaptionU(&form), "w");
    EXPECT_EQ(GetCaptionU(nullptr), "");
}

TEST(ListHelpers, IndexAtOrPastTheEndGivesNothing)
{
    QListWidget list;
    QComboBox combo;
    // The helpers take a plain QWidget and find out the kind themselves, so the list and the combo
    // box go through the same steps and must give the same results.
    for (QWidget* w : {static_cast<QWidget*>(&list), static_cast<QWidget*>(&combo)}) {
        AddItemU(w, "a");
        AddItemU(w, QStringLiteral("б"));
        EXPECT_EQ(GetListItemU(w, 1), QStringLiteral("б"));
        EXPECT_EQ(GetListItemU(w, 2), "");
        EXPECT_EQ(GetListItemU(w, -1), "");
        // Index 2 equals the count. Writing there must not append an entry, which the counts after
        // the loop confirm; the valid write to index 0 shows that the call does work within the
        // range.
        SetListItemU(w, 2, "x");
        SetListItemU(w, -1, "x");
        SetListItemU(w, 0, "z");
        EXPECT_EQ(GetListItemU(w, 0), "z");
        EXPECT_EQ(GetListItemU(w, 1), QStringLiteral("б"));
    }
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(combo.count(), 2);
}

// A style is the sum of a button set and an icon. 51 is 48 for the warning icon plus 3 for Yes, No
// and Cancel, hence the codes 6, 7 and 2; 36 is 32 for the question icon plus 4 for Yes and No.
TEST(MessageBox, StylesGiveButtonsIconsAndEscape)
{
    struct Case {
        int style;
        QList<int> buttons;   // answer codes, in the order shown
        QMessageBox::Icon icon;
        int escapeCode;       // 0: Esc answers nothing; Yes/No answers No
    } cases[] = {
        {0, {1}, QMessageBox::NoIcon, 1},
        {4, {6, 7}, QMessageBox::NoIcon, 7},
        {16, {1}, QMessageBox::Critical, 1},
        {20, {6, 7}, QMessageBox::Critical, 7},
        {36, {6, 7}, QMessageBox::Question, 7},
        {48, {1}, QMessageBox::Warning, 1},
        {49, {1, 2}, QMessageBox::Warning, 2},
        {50, {3, 4, 5}, QMessageBox::Warning, 0},
        {51, {6, 7, 2}, QMessageBox::Warning, 2},
        {64, {1}, QMessageBox::Information, 1},
        {68, {6, 7}, QMessageBox::Information, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        std::unique_ptr<QMessageBox> box(BuildMessageBox("text", "Orvanta", c.style));
        // Shown before the order is checked, since the buttons get their final positions from the
        // layout.
        box->show();
        EXPECT_EQ(box->windowTitle(), "Orvanta");
        EXPECT_EQ(box->icon(), c.icon);
        // Shown left to right in the classic order.
        QList<QAbstractButton*> shown = box->buttons();
        // The list from buttons() need not follow the order on the screen, so it is sorted by
        // horizontal position.
        std::sort(shown.begin(), shown.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        QList<int> codes;
        // Finds the code of a button by asking for the button of each code in turn. A button
        // matching none of 1 to 6 is counted as 7.
        for (QAbstractButton* b : shown)
            codes.append(MessageBoxButton(box.get(), 1) == b   ? 1
                         : MessageBoxButton(box.get(), 2) == b ? 2
                         : MessageBoxButton(box.get(), 3) == b ? 3
                         : MessageBoxButton(box.get(), 4) == b ? 4
                         : MessageBoxButton(box.get(), 5) == b ? 5
                         : MessageBoxButton(box.get(), 6) == b ? 6
                                                               : 7);
        EXPECT_EQ(codes, c.buttons);
        EXPECT_EQ(box->defaultButton(), MessageBoxButton(box.get(), c.buttons.first()));

        // Esc pressed on the focused (default) button reaches the box the usual way.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box->defaultButton(), &esc);
        EXPECT_EQ(MessageBoxAnswer(box.get()), c.escapeCode);
        if (c.escapeCode == 0)
            EXPECT_TRUE(box->isVisible());
        // Every button answers its own code.
        for (int code : c.buttons) {
            // The box may already have been closed by Esc or by the click before. click() works on
            // a hidden button too, and the new answer replaces the last one, so one box serves all
            // its codes.
            MessageBoxButton(box.get(), code)->click();
            EXPECT_EQ(MessageBoxAnswer(box.get()), code);
        }
    }
}

TEST(MessageBox, GoesThroughThePromptSinkAfterClosingTheSplash)
{
    InitLanguage();
    InstallWidgetPrompts();   // the program's window layer closes the splash
    UnloadSplashHook = nullptr;   // itself: no splash of the program is shown here
    ClearPrompts();
    // The QPointer becomes null when the widget is destroyed, which lets the test tell a hidden
    // splash from a deleted one. The splash is found by its object name.
    QPointer<QWidget> splash = new QWidget;
    splash->setObjectName("frmSplash");
    splash->show();
    // Queued before the call, because MsgBoxU returns with the answer and leaves no moment to give
    // one afterwards.
    QueuePromptButton(MsgAnswer::No);
    EXPECT_EQ(MsgBoxU(QStringLiteral("Зберегти?"), 36), 7);
    EXPECT_TRUE(splash.isNull() || !splash->isVisible());
    // A deleteLater is carried out by an event loop, and none runs here, so the pending deletions
    // are delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, PromptKind::Message);
    EXPECT_EQ(asked[0].title, AppTitle);
    EXPECT_EQ(asked[0].text, QStringLiteral("Зберегти?"));
    EXPECT_EQ(asked[0].style, 36);

    // Unanswered (headless): the default button, at once.
    EXPECT_EQ(MsgBoxU("x", 49), 1);

    // The main program's hook unloads the splash its own way.
    QWidget other;
    // The name alone makes this widget count as the splash; it is never shown. It lives on the
    // stack, so the hook just notes it and does not delete it.
    other.setObjectName("frmSplash");
    QWidget* seen = nullptr;
    UnloadSplashHook = [&](QWidget* w) { seen = w; };
    MsgBoxU("x", 0);
    // The hook refers to a local variable and must be gone before the test returns.
    UnloadSplashHook = nullptr;
    EXPECT_EQ(seen, &other);
    ClearPrompts();
}

TEST(MessageBox, WindowBackEndShowsTheBoxAndAnswersTheClickedButton)
{
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.title = "Orvanta";
    r.text = QStringLiteral("Замінити?");
    r.style = 51;
    QString seenTitle;
    // Queued before the handler is called, as that call returns only once the box is answered. The
    // timer fires in the event loop that the open box runs, where the box is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        MessageBoxButton(box, MsgAnswer::No)->click();
    });
    const PromptAnswer a = WidgetPromptHandler(r);
    EXPECT_EQ(a.button, MsgAnswer::No);
    EXPECT_EQ(seenTitle, "Orvanta");
}

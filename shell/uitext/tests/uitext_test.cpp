// The UI text layer: stored texts, window translation, captions, lists, message
// boxes and the language set-up.
#include "shell/uitext/uitext.h"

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
#include <QKeyEvent>

namespace {
// "Готово" stored.
const QString kReady = QStringLiteral("0413043E0442043E0432043E");

struct WineGuard {
    explicit WineGuard(bool on) { ForceIsWine(on); }
    ~WineGuard() { ForceIsWine(std::nullopt); }
};
} // namespace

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
    EXPECT_EQ(WideToCodePage(QStringLiteral("мкВ")), QByteArray("\xEC\xEA\xC2"));
    EXPECT_EQ(CodePageToWide(QByteArray("\xEC\xEA\xC2")), QStringLiteral("мкВ"));
    EXPECT_EQ(WideToCodePage(QStringLiteral("a\u4E2D")), QByteArray("a?"));   // missing in cp1251
    const char16_t buf[] = {u'a', u'.', u't', 0, u' ', u' '};
    EXPECT_EQ(WideBufferToCodePage(buf, 6), QByteArray("a.t"));
    EXPECT_EQ(WideBufferToCodePage(buf, 3), QByteArray());   // no zero unit
    EXPECT_EQ(ToWideParam(QStringLiteral("Яр")), std::u16string(u"Яр"));
}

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
    AppTitle = "changed";
    InitLanguage();
    EXPECT_EQ(AppTitle, "changed");
    AppTitle = "Orvanta";
    IsMainProgram = true;
}

namespace {
// A small window: caption, button, tool tip, label, menu bar with a submenu.
struct TestWindow {
    QMainWindow window;
    QPushButton* button;
    QLabel* label;
    QLabel* plainLabel;
    QAction* fileMenu;
    QAction* item;
    QAction* deepItem;
    TestWindow()
    {
        window.setWindowTitle("$!" + kReady);
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        button = new QPushButton("$!004F004B", central);   // "OK"
        button->setToolTip("$!0410");                          // "А"
        label = new QLabel("$!0042", central);
        plainLabel = new QLabel("plain", central);
        QFont ms("MS Sans Serif", 8);
        label->setFont(ms);
        QMenu* file = window.menuBar()->addMenu("$!0424");     // "Ф"
        fileMenu = file->menuAction();
        item = file->addAction("$!0043");                      // "C"
        QMenu* sub = file->addMenu("$!0044");
        deepItem = sub->addAction("$!0045");
    }
};
} // namespace

TEST(TranslateForm, DecodesCaptionsToolTipsAndMenusOnce)
{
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
    t.button->setFont(QFont("ms shell dlg", 8));
    TranslateForm(&t.window);
    EXPECT_EQ(t.label->font().family(), "Sans Serif");
    EXPECT_EQ(t.button->font().family(), "Sans Serif");
    EXPECT_EQ(t.label->font().pointSize(), 8);
}

TEST(Captions, SetAndGetFollowTheControlKind)
{
    InitLanguage();
    QWidget form;
    auto* label = new QLabel("before", &form);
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

    const bool unicode = UnicodeUi;
    UnicodeUi = true;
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
    for (QWidget* w : {static_cast<QWidget*>(&list), static_cast<QWidget*>(&combo)}) {
        AddItemU(w, "a");
        AddItemU(w, QStringLiteral("б"));
        EXPECT_EQ(GetListItemU(w, 1), QStringLiteral("б"));
        EXPECT_EQ(GetListItemU(w, 2), "");
        EXPECT_EQ(GetListItemU(w, -1), "");
        SetListItemU(w, 2, "x");
        SetListItemU(w, -1, "x");
        SetListItemU(w, 0, "z");
        EXPECT_EQ(GetListItemU(w, 0), "z");
        EXPECT_EQ(GetListItemU(w, 1), QStringLiteral("б"));
    }
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(combo.count(), 2);
}

TEST(MessageBox, StylesGiveButtonsIconsAndEscape)
{
    using SB = QMessageBox::StandardButton;
    struct Case {
        int style;
        QList<SB> buttons;
        QMessageBox::Icon icon;
        int escapeCode;   // 0: Esc answers nothing
    } cases[] = {
        {0, {SB::Ok}, QMessageBox::NoIcon, 1},
        {4, {SB::Yes, SB::No}, QMessageBox::NoIcon, 0},
        {16, {SB::Ok}, QMessageBox::Critical, 1},
        {20, {SB::Yes, SB::No}, QMessageBox::Critical, 0},
        {36, {SB::Yes, SB::No}, QMessageBox::Question, 0},
        {48, {SB::Ok}, QMessageBox::Warning, 1},
        {49, {SB::Ok, SB::Cancel}, QMessageBox::Warning, 2},
        {50, {SB::Abort, SB::Retry, SB::Ignore}, QMessageBox::Warning, 0},
        {51, {SB::Yes, SB::No, SB::Cancel}, QMessageBox::Warning, 2},
        {64, {SB::Ok}, QMessageBox::Information, 1},
        {68, {SB::Yes, SB::No}, QMessageBox::Information, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        std::unique_ptr<QMessageBox> box(BuildMessageBox("text", "Orvanta", c.style));
        EXPECT_EQ(box->windowTitle(), "Orvanta");
        EXPECT_EQ(box->icon(), c.icon);
        QList<SB> shown;
        for (QAbstractButton* b : box->buttons())
            shown.append(box->standardButton(b));
        std::sort(shown.begin(), shown.end());
        QList<SB> want = c.buttons;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shown, want);
        // The default (first) button answers its code.
        box->show();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box.get(), &esc);
        EXPECT_EQ(MessageBoxAnswer(box.get()), c.escapeCode);
        if (c.escapeCode == 0) {
            EXPECT_TRUE(box->isVisible());
            box->button(c.buttons.first())->click();
            EXPECT_GE(MessageBoxAnswer(box.get()), 1);
        }
    }
}

TEST(MessageBox, AnswersEveryButtonCode)
{
    std::unique_ptr<QMessageBox> box(BuildMessageBox("t", "T", 50));
    box->button(QMessageBox::Abort)->click();
    EXPECT_EQ(MessageBoxAnswer(box.get()), 3);
    box->button(QMessageBox::Retry)->click();
    EXPECT_EQ(MessageBoxAnswer(box.get()), 4);
    box->button(QMessageBox::Ignore)->click();
    EXPECT_EQ(MessageBoxAnswer(box.get()), 5);
    std::unique_ptr<QMessageBox> yn(BuildMessageBox("t", "T", 36));
    yn->button(QMessageBox::Yes)->click();
    EXPECT_EQ(MessageBoxAnswer(yn.get()), 6);
    yn->button(QMessageBox::No)->click();
    EXPECT_EQ(MessageBoxAnswer(yn.get()), 7);
}

TEST(MessageBox, GoesThroughThePromptSinkAfterClosingTheSplash)
{
    InitLanguage();
    ClearPrompts();
    QPointer<QWidget> splash = new QWidget;
    splash->setObjectName("frmSplash");
    splash->show();
    QueuePromptButton(MsgAnswer::No);
    EXPECT_EQ(MsgBoxU(QStringLiteral("Зберегти?"), 36), 7);
    EXPECT_TRUE(splash.isNull() || !splash->isVisible());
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
    other.setObjectName("frmSplash");
    QWidget* seen = nullptr;
    UnloadSplashHook = [&](QWidget* w) { seen = w; };
    MsgBoxU("x", 0);
    UnloadSplashHook = nullptr;
    EXPECT_EQ(seen, &other);
    ClearPrompts();
}

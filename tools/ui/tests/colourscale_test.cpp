// The colour scale editor in the running main window: what it shows for each
// scale kind, what OK writes back, the colour file it saves (bytes against a
// hand-written file, and read back by the program's reader), Load, and the
// decimal-comma locale.
#include "shell/tests/shell_fixture.h"

#include "coverage/plots/coveragestate.h"
#include "geo/unitconversion.h"
#include "platform/promptsink.h"
#include "saving/saving.h"
#include "render/legend.h"
#include "render/picpro.h"
#include "render/ui/commands.h"
#include "runtime/commandindex.h"
#include "runtime/programfolder.h"
#include "runtime/ui/helpers_widgets.h"
#include "terrain/palette.h"
#include "testing/localescope.h"
#include "testing/testsupport.h"
#include "tools/ui/colourscaledialog.h"
#include "tools/ui/commands.h"

#include <QCheckBox>
#include <QDir>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <functional>
#include <iostream>
#include <string>

namespace {

// Each test starts the main window, fills the global colour settings with known values, plays the
// user inside the editor through Edit and then checks the globals or the saved file. The settings
// and hooks are globals shared with the program, so SetUp gives them a fixed start and TearDown
// clears the hooks.
class ColourScale : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        // A failed start leaves SetUp here; GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(Start(), 0);
        RegisterToolsCommands();
        dir = testsupport::scratchDir() + "/colours";
        // The folder starts empty, so neither of the two colour files named below exists. The Load
        // test depends on that to see the fallback to the program folder.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // Every entry gets its own colour, so a swatch or file line taken from the wrong index
        // shows up. Entry 3, for example, is red 30, green 20, blue 170.
        for (int i = 0; i < 12; ++i) {
            ElevationPalette[size_t(i)] = ToolkitRgb(10 * i, 20, 200 - 10 * i);
            LevelPalette[size_t(i)] = QRgb(ToolkitRgb(5 * i, 100, 30));
        }
        // The thresholds run 0, 50 .. 500 and the levels -110, -105 .. -60. The expected texts in
        // the tests are worked out from these numbers.
        for (int i = 0; i < 11; ++i) {
            ElevationThresholds[size_t(i)] = int16_t(50 * i);
            LevelValues[size_t(i)] = float(-110 + 5 * i);
        }
        AbsoluteScale = 1;
        LayeredColours = 0;
        RainbowNbCol = 12;
        ThresholdMode = 1;
        // The two legends start in different corners, so a test can tell which of them a scale
        // kind wrote.
        ElevationLegendPosition = 1;
        CoverageLegendPosition = 2;
        ObjectEditorState.ColorFile = dir + "/elevation.dat";
        ObjectEditorState.ColorFile2 = dir + "/signal.dat";
    }
    void TearDown() override
    {
        // The hooks may hold lambdas that refer to locals of the finished test, so they go before
        // anything else is torn down.
        WindowShownHook = nullptr;
        SaveFileFaultHook = nullptr;
        ShowUnitConverterHook = nullptr;
        ResetWindowRegistry();
        // Objects given to deleteLater normally wait for an event loop. Sending the deferred
        // deletes by hand destroys them while the shell still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ObjectEditorState = {};
        LegendKind = 0;
        ShellRun::TearDown();
    }
    // Shows the editor for kind as the openers do; user plays the dialog.
    void Edit(int kind, const std::function<void(frmColors*)>& user)
    {
        LegendKind = int16_t(kind);
        // The expectations inside user count only if the hook really ran with the right window.
        // The flag turns a window that never opened, or one of another type, into a failure
        // instead of a silent pass.
        bool seen = false;
        // The hook gets the window in place of a real modal run: show() returns at once, so user
        // can click through the dialog in plain sequence and ShowRegisteredWindow comes back when
        // it is done.
        WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
            auto* d = qobject_cast<frmColors*>(w);
            ASSERT_NE(d, nullptr) << name.toStdString();
            seen = true;
            d->show();
            user(d);
            d->close();
        };
        ShowRegisteredWindow(QStringLiteral("frmColors"), WindowShow::Modal);
        // The lambda refers to seen and user, which end with this call, so it must not stay
        // installed.
        WindowShownHook = nullptr;
        EXPECT_TRUE(seen);
    }
    // isVisible is true only when the parents are visible too, so these counts need the dialog
    // shown first, as Edit does.
    static int Shown(const std::array<QLineEdit*, 11>& boxes)
    {
        int n = 0;
        for (QLineEdit* b : boxes)
            n += b->isVisible() ? 1 : 0;
        return n;
    }
    // The length is deduced from the array, so the swatch count need not be repeated here; the
    // overload above is fixed to the eleven threshold boxes.
    template <size_t N>
    static int Shown(const std::array<ColourSwatch*, N>& swatches)
    {
        int n = 0;
        for (ColourSwatch* s : swatches)
            n += s->isVisible() ? 1 : 0;
        return n;
    }
    static QStringList Texts(frmColors* d)
    {
        QStringList t;
        for (QLineEdit* b : d->Text1)
            t << b->text();
        return t;
    }
    // Queues the answer of the next colour prompt. It has to be called before the click that opens
    // the prompt, because the click handler takes its answer straight away.
    static void PickNext(QColor c)
    {
        PromptAnswer a;
        a.accepted = true;
        a.value = c;
        QueuePromptAnswer(a);
    }
    QString dir;
};

TEST_F(ColourScale, ElevationScaleOpensPresetsAndWritesBack)
{
    // With the relative scale chosen, the boxes divide this range into ten steps: (600 - 100) / 10
    // = 50, giving 100, 150 .. 600.
    DrawParams.map.minx = 100;
    DrawParams.map.maxx = 600;
    const auto palette = ElevationPalette;
    Edit(0, [&](frmColors* d) {
        EXPECT_EQ(d->windowTitle(), "Кольори веселки");
        EXPECT_EQ(d->Label1->text(), "Висота (м)");
        EXPECT_TRUE(d->Option2[1]->isChecked()) << "AbsoluteScale 1";
        EXPECT_EQ(Texts(d), QStringList({"0", "50", "100", "150", "200", "250", "300", "350", "400", "450", "500"}));
        EXPECT_EQ(d->Label8->text(), "< 0");
        EXPECT_TRUE(d->Text1[4]->isEnabled());
        EXPECT_EQ(d->Shape1[3]->Colour(), uint32_t(palette[3]));
        EXPECT_FALSE(d->Combo1->isVisible());
        EXPECT_TRUE(d->Frame2->isVisible());
        EXPECT_EQ(d->Command7->text(), "Зберегти  ");
        // This option is already checked, so the click changes no state, yet the boxes go from the
        // stored thresholds to the fixed preset. The preset therefore has to hang on the click,
        // not on a toggle.
        d->Option2[1]->click();
        EXPECT_EQ(Texts(d), QStringList({"1", "100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"}));
        d->Option2[0]->click();
        EXPECT_EQ(Texts(d), QStringList({"100", "150", "200", "250", "300", "350", "400", "450", "500", "550", "600"}));
        EXPECT_EQ(d->Label8->text(), "< 100");
        // The two ties pin down the rounding: 250.5 must give 250, which rounding halves up would
        // make 251, and 251.5 must give 252, which cutting the fraction would make 251.
        d->Text1[1]->setText("250.5");   // halves to even
        d->Text1[2]->setText("251,5");   // a decimal comma is the user's notation
        d->Text1[3]->setText("abc");     // keeps its threshold
        PickNext(QColor(255, 0, 0));
        d->Command1[11]->click();
        d->Check4->setChecked(true);
        d->Option1[4]->click();
        d->Command2->click();
    });
    EXPECT_EQ(AbsoluteScale, 0);
    EXPECT_EQ(LayeredColours, 1);
    EXPECT_EQ(ElevationLegendPosition, 4);
    EXPECT_EQ(CoverageLegendPosition, 2) << "kind 0 leaves the coverage legend";
    EXPECT_EQ(ElevationThresholds[0], 100);
    EXPECT_EQ(ElevationThresholds[1], 250);
    EXPECT_EQ(ElevationThresholds[2], 252);
    // The value kept is the 150 from before the dialog, not the 250 that the relative preset had
    // put in the box.
    EXPECT_EQ(ElevationThresholds[3], 150) << "a field without a number keeps its threshold";
    EXPECT_EQ(ElevationThresholds[10], 600);
    EXPECT_EQ(ElevationPalette[11], 0x0000FF) << "red in the low byte";
    EXPECT_EQ(ElevationPalette[0], palette[0]);
}

TEST_F(ColourScale, SignalScoreAndNetStyleKinds)
{
    const auto elevation = ElevationPalette;
    // Kind 1: five colours, then twelve.
    RainbowNbCol = 5;
    // The shown levels are spread between the first and last entries of LevelValues. Five colours
    // need four boxes and so three steps of 50 / 3: -110, -93.333, -76.667, -60. Twelve colours
    // need eleven boxes and ten steps of 5, so box 1 becomes -105.
    LevelValues[10] = -60;
    Edit(1, [&](frmColors* d) {
        EXPECT_EQ(d->Label1->text(), "Сигнал");
        EXPECT_TRUE(d->Combo1->isVisible());
        EXPECT_FALSE(d->Frame2->isVisible());
        EXPECT_FALSE(d->Check4->isVisible());
        EXPECT_EQ(Shown(d->Text1), 4);
        EXPECT_EQ(Shown(d->Shape1), 5);
        EXPECT_FALSE(d->Text1[0]->isEnabled());
        // -110 .. -60 over 3 steps: -93.333, -76.667.
        EXPECT_NEAR(CheckRangeValue(d->Text1[1]->text()), -93.333, 1e-9);
        // The tolerance is far below the third decimal, so CheckRangeValue must read back the
        // number as rounded for display.
        EXPECT_NEAR(CheckRangeValue(d->Text1[3]->text()), -60, 1e-9);
        d->Combo1->setCurrentIndex(d->Combo1->findText("12"));
        // Setting the index from code does not emit the combo box's activated signal, which is for
        // user choices, so the handler is called directly.
        d->Combo1_Click();
        EXPECT_EQ(Shown(d->Text1), 11);
        EXPECT_EQ(Shown(d->Shape1), 12);
        EXPECT_NEAR(CheckRangeValue(d->Text1[1]->text()), -105, 1e-9);
        PickNext(QColor(0, 0, 255));
        d->Command1[0]->click();
        d->Check1->setChecked(false);
        d->Command2->click();
    });
    EXPECT_EQ(RainbowNbCol, 12);
    // The mask drops the top byte, which a QRgb uses for alpha. The chosen blue sits in the
    // highest of the three remaining bytes, the toolkit's order.
    EXPECT_EQ(LevelPalette[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(LevelValues[1], -105.0f) << "the levels themselves stay";
    EXPECT_EQ(AbsoluteScale, 1) << "signal colours leave the elevation scale mode";
    EXPECT_EQ(ElevationPalette, elevation);
    EXPECT_EQ(CoverageLegendPosition, 0) << "no legend";
    EXPECT_EQ(ElevationLegendPosition, 1);

    // Kind 2: eleven levels, 1 decimal, or 3 in microvolts; RainbowNbCol stays.
    RainbowNbCol = 7;
    // 12.3456 tells the two precisions apart: it shows as 12.3 in mode 1 and as 12.346 in mode 2.
    LevelValues[1] = 12.3456f;
    for (int mode : {1, 2}) {
        ThresholdMode = int16_t(mode);
        Edit(2, [&](frmColors* d) {
            EXPECT_EQ(d->Label1->text(), "%");
            EXPECT_FALSE(d->Combo1->isVisible());
            EXPECT_EQ(Shown(d->Text1), 11);
            EXPECT_EQ(Shown(d->Shape1), 12);
            EXPECT_FALSE(d->Text1[10]->isEnabled());
            EXPECT_NEAR(CheckRangeValue(d->Text1[1]->text()), mode == 2 ? 12.346 : 12.3, 1e-9);
            d->Command2->click();
        });
        EXPECT_EQ(RainbowNbCol, 7);
    }

    // Kind 3: only the legend, with a caption from the opener.
    const auto levels = LevelPalette;
    // Starting without a coverage legend opens the editor with the box unticked and the corner
    // choices hidden, so ticking it can be seen to bring them back.
    CoverageLegendPosition = 0;
    Edit(3, [&](frmColors* d) {
        for (QWidget* w : std::initializer_list<QWidget*>{d->Label1, d->Combo1, d->Frame2, d->Check4, d->Command4,
                                                           d->Command7, d->Text1[0], d->Shape1[0], d->Command1[0]})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_FALSE(d->Check1->isChecked());
        EXPECT_FALSE(d->Frame1->isVisible());
        d->Check1->setChecked(true);
        EXPECT_TRUE(d->Frame1->isVisible()) << "the corners come back with the legend";
        d->Option1[3]->click();
        d->Command2->click();
    });
    EXPECT_EQ(CoverageLegendPosition, 3);
    EXPECT_EQ(LevelPalette, levels);
}

// The colour file: the 27 lines, a round trip through the reader, the decimal
// point under a decimal-comma locale, the kind's file setting and a failed write.
TEST_F(ColourScale, SaveWritesTheColourFile)
{
    // The name is copied because a later setlocale call may overwrite the buffer the pointer
    // refers to.
    const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
    const bool uk = std::setlocale(LC_ALL, "uk_UA.UTF-8") != nullptr;
    if (uk)
        QLocale::setDefault(QLocale(QStringLiteral("uk_UA")));
    const QString path = dir + "/saved.dat";
    AbsoluteScale = 1;
    // Red, green and blue differ so that the byte order shows in the file. Entry 0 is pure red and
    // is written 0000FF; entry 1 is green 16, blue 171 and is written AB1000, so blue comes first.
    for (int i = 0; i < 12; ++i)
        ElevationPalette[size_t(i)] = i == 0 ? ToolkitRgb(255, 0, 0) : ToolkitRgb(0, 16 * i, 171);
    Edit(0, [&](frmColors* d) {
        d->Check4->setChecked(true);
        d->Text1[1]->setText("99.6");
        // Only the leading number counts: the file gets -7.25 without the letter, and the reader
        // later rounds that to -7.
        d->Text1[2]->setText("-7.25x");
        d->Check1->setChecked(false);
        QueuePromptText(path);
        d->Command7->click();
        EXPECT_EQ(d->Label2->text(), "saved.dat");
        // Cancel after Save shows that the file is made from the fields as they stand, without OK
        // having written them back.
        d->Command3->click();
    });
    // After the header come two flags, eleven thresholds (0 to 500), twelve colours and the legend
    // corner: 1 + 2 + 11 + 12 + 1 = 27 lines. The thresholds keep their fractions here; only
    // reading rounds them.
    const QByteArray expected =
        "Color File\r\n1\r\n1\r\n0\r\n99.6\r\n-7.25\r\n150\r\n200\r\n250\r\n300\r\n350\r\n400\r\n450\r\n500\r\n"
        "0000FF\r\nAB1000\r\nAB2000\r\nAB3000\r\nAB4000\r\nAB5000\r\nAB6000\r\nAB7000\r\nAB8000\r\nAB9000\r\n"
        "ABA000\r\nABB000\r\n0\r\n";
    EXPECT_EQ(testsupport::readBytes(path), expected);
    EXPECT_EQ(ObjectEditorState.ColorFile, path);

    // Read back by the program's reader: 99.6 is 100 (not 99 at a comma).
    ElevationPalette = {};
    // Cleared first, so the values checked below can only come from the file.
    ElevationThresholds = {};
    LayeredColours = 0;
    ASSERT_TRUE(ReadColorFile(path, 0));
    EXPECT_EQ(ElevationThresholds[1], 100);
    EXPECT_EQ(ElevationThresholds[2], -7);
    EXPECT_EQ(ElevationThresholds[10], 500);
    EXPECT_EQ(AbsoluteScale, 1);
    EXPECT_EQ(LayeredColours, 1);
    EXPECT_EQ(ElevationPalette[0], 0x0000FF);
    EXPECT_EQ(ElevationPalette[11], ToolkitRgb(0, 176, 171));

    // A signal scale goes to "ColorFile2"; "ColorFile" stays.
    const QString signal = dir + "/signal-saved.dat";
    Edit(1, [&](frmColors* d) {
        QueuePromptText(signal);
        d->Command7->click();
        d->Command3->click();
    });
    EXPECT_EQ(ObjectEditorState.ColorFile2, signal);
    EXPECT_EQ(ObjectEditorState.ColorFile, path);
    const QList<QByteArray> lines = testsupport::readBytes(signal).split('\n');
    // Splitting at LF leaves an empty piece after the last line end, hence 28 pieces for 27 lines.
    EXPECT_EQ(lines.size(), 28) << "27 lines ending in CR LF";
    EXPECT_EQ(lines[26], "2\r") << "the coverage legend corner";

    // A failed write keeps the old file and says so.
    SaveFileFaultHook = [](const QString&) { return ENOSPC; };
    ClearPrompts();
    Edit(0, [&](frmColors* d) {
        // The changed threshold makes the new content differ from the old, so a file replaced in
        // spite of the failure would be noticed.
        d->Text1[1]->setText("777");
        QueuePromptText(path);
        d->Command7->click();
        d->Command3->click();
    });
    SaveFileFaultHook = nullptr;
    EXPECT_EQ(testsupport::readBytes(path), expected);
    bool told = false;
    for (const PromptRequest& r : AskedPrompts())
        told = told || (r.kind == PromptKind::Message && r.style == 48 && r.text.contains(path));
    EXPECT_TRUE(told);

    std::setlocale(LC_ALL, savedLocale.c_str());
    QLocale::setDefault(QLocale::c());
    if (!uk)
        std::cout << "[ SKIPPED  ] uk_UA.UTF-8 is not generated; ran under C only\n";
}

// A signal scale with fractional levels below zero: the fields show the locale's
// separator and "-", and the file saved from them holds the same bytes in every
// locale, each level whole with its fraction and "." (not cut at a decimal comma,
// nor 0 where the locale's minus sign is no "-").
TEST_F(ColourScale, SignalScaleFileIsTheSameInEveryLocale)
{
    RainbowNbCol = 12;
    // Quarters are exact in binary and the span is still 50, so the steps are exactly 5 and box 1
    // is -105.25 with no rounding to blur the comparison.
    LevelValues[0] = -110.25f;
    LevelValues[10] = -60.25f;
    QByteArray first;
    QStringList missing;
    for (const char* locale : testsupport::kNumberLocales) {
        SCOPED_TRACE(locale);
        testsupport::LocaleScope scope(locale);
        if (!scope.available()) {
            // A locale the system lacks is noted and passed over, so the others are still checked;
            // the skip is reported only after the loop.
            missing << QString::fromLatin1(locale);
            continue;
        }
        const QString path = dir + "/signal_" + QString::fromLatin1(locale) + ".dat";
        Edit(1, [&](frmColors* d) {
            EXPECT_EQ(d->Text1[1]->text(), testsupport::localNumber(QStringLiteral("-105.25")));
            QueuePromptText(path);
            d->Command7->click();
            d->Command3->click();
        });
        const QByteArray bytes = testsupport::readBytes(path);
        const QList<QByteArray> lines = bytes.split('\n');
        ASSERT_EQ(lines.size(), 28);
        EXPECT_EQ(lines[3], "-110.25\r");
        EXPECT_EQ(lines[4], "-105.25\r");
        EXPECT_EQ(lines[13], "-60.25\r");
        // The first locale that is available sets the reference, and each later one must match it
        // byte for byte.
        if (first.isEmpty())
            first = bytes;
        EXPECT_EQ(bytes, first);
    }
    if (!missing.isEmpty())
        GTEST_SKIP() << "not generated (scripts/install-deps makes them): " << missing.join(' ').toStdString();
}

TEST_F(ColourScale, LoadTakesAColourFileAndKeepsItOnCancel)
{
    const QString good = dir + "/good.dat";
    const QString bad = dir + "/bad.dat";
    // The header is accepted in lower case and with a trailing blank, and the colours as short
    // hexadecimal numbers: "ff" is 255 and "b" is 11.
    testsupport::writeBytes(good, "color file \r\n0\r\n0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n"
                                  "ff\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\na\r\nb\r\n3\r\n");
    // One extra letter in the header is enough for the file to be refused.
    testsupport::writeBytes(bad, "Colour File\r\n0\r\n");
    const QString empty = dir + "/empty.dat";
    testsupport::writeBytes(empty, QByteArray());
    const auto before = ElevationPalette;
    ClearPrompts();
    QStringList said;
    Edit(0, [&](frmColors* d) {
        // The kind's file is missing: the program folder's "*.dat". A file that
        // is no colour file changes nothing and says so, naming it.
        for (const QString& notColours : {bad, empty}) {
            QueuePromptText(notColours);
            d->Command4->click();
            EXPECT_EQ(ElevationPalette, before) << "no header, no change";
        }
        // The messages are collected before the good file is loaded, so the list holds just what
        // the two refused files caused.
        for (const PromptRequest& r : AskedPrompts())
            if (r.kind == PromptKind::Message)
                said << r.text;
        QueuePromptText(good);
        d->Command4->click();
        EXPECT_EQ(d->Shape1[0]->Colour(), 0xFFu);
        EXPECT_EQ(d->Text1[10]->text(), "11");
        EXPECT_TRUE(d->Option2[0]->isChecked());
        EXPECT_EQ(d->Label2->text(), "good.dat");
        d->Command3->click();
    });
    const QString notColourFile =
        QStringLiteral("\r\nЦе не колірний файл: його перший рядок має бути \"Color File\". Кольори не змінено.");
    EXPECT_EQ(said, (QStringList{bad + notColourFile, empty + notColourFile}));
    const QList<PromptRequest> asked = AskedPrompts();
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked[0].kind, PromptKind::OpenFile);
    EXPECT_TRUE(asked[0].folder.startsWith(ProgramFolder())) << asked[0].folder.toStdString();
    EXPECT_TRUE(asked[0].filter.contains("*.dat"));
    // Load writes the globals at once, so Cancel does not bring the earlier colours back.
    EXPECT_EQ(ElevationPalette[0], 0xFF) << "loaded values stay after Cancel";
    EXPECT_EQ(ElevationThresholds[10], 11);
    EXPECT_EQ(AbsoluteScale, 0);
    EXPECT_EQ(ObjectEditorState.ColorFile, good);
    // Now the kind's file exists: Load starts there.
    ClearPrompts();
    Edit(0, [&](frmColors* d) {
        QueuePromptText(QString(), false);
        d->Command4->click();
        d->Command3->click();
    });
    ASSERT_FALSE(AskedPrompts().isEmpty());
    // The name and folder offered come from ColorFile, which the successful load above set to
    // good.dat.
    EXPECT_EQ(AskedPrompts()[0].defaultText, "good.dat");
    EXPECT_TRUE(AskedPrompts()[0].folder.startsWith(dir)) << AskedPrompts()[0].folder.toStdString();
}

TEST_F(ColourScale, ShiftReleaseOnAThresholdOpensTheConverterOnHeights)
{
    QLineEdit* converted = nullptr;
    ShowUnitConverterHook = [&](QLineEdit* box) { converted = box; };
    // Set to distances first, so the 1 (heights) checked at the end must come from the click.
    ConversionKind = 0;
    Edit(0, [&](frmColors* d) {
        QTest::mouseClick(d->Text1[5], Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(converted, d->Text1[5]);
        d->Command3->click();
    });
    EXPECT_EQ(ConversionKind, 1);
}

}  // namespace

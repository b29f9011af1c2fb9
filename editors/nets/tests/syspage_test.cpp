// The radio systems page on the model: the paired boxes, the single fields, the
// antenna type, the viewer request and a library pick, with boxes that run their
// handlers on a changed text as a window's boxes do. Python's math is the oracle
// for the RF identities.
#include "editors/nets/syspage.h"
#include "network/netmodel.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <map>

using namespace syspage;

namespace {

// Switches the default locale for the life of the object. The member is initialised before the
// constructor's body runs, so it holds the earlier locale, and the destructor restores it even
// when an ASSERT leaves the test early.
struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : before(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(before); }
    QLocale before;
};

// Plays a window's text box for the page without a window. The Box made by Ref holds closures on
// this object's address, so the FakeBox has to stay in place as long as the page uses it. Each
// call of Ref gives another handle to the same text, colour and handler.
struct FakeBox {
    QString text;
    bool red = false;
    std::function<void()> onChange;
    int changes = 0;
    Box Ref()
    {
        Box b;
        b.text = [this] { return text; };
        b.setText = [this](const QString& t) {
            // An unchanged text runs no handler. Tests that type a text must therefore make sure
            // it differs from the one shown, or nothing is exercised.
            if (t == text)
                return;
            // The new text is stored before the handler runs, because the handler reads the box
            // back through the text closure.
            text = t;
            ++changes;
            if (onChange)
                onChange();
        };
        b.setRed = [this](bool r) { red = r; };
        b.red = [this] { return red; };
        return b;
    }
};

}  // namespace

// Sets up system 2 with values whose paired texts are easy to work out, and connects ten fake
// boxes to the page's handlers. Tests type with Ref().setText, which runs the handler, or assign
// text directly, which does not. The lists and the height label of a window are replaced by plain
// members that record what the page asked for.
class SystemsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNetData(1, 2, 3);
        RadioSystems(2).TxPower = 10;
        RadioSystems(2).RxThreshold = -107;
        RadioSystems(2).LineLoss = 1.5f;
        RadioSystems(2).AntennaGain = 2;
        RadioSystems(2).AntennaHeight = 15;
        RadioSystems(2).name = FixedText(QStringLiteral("Two"), kSystemNameLength);
        SystemCableLoss(2) = 0.25f;
        // The blanks and capitals are deliberate: the entry "yagi.ant" has to be found in spite of
        // them.
        SystemAntenna(2) = QStringLiteral(" YAGI.ant ");
        entries = {QStringLiteral("omni.ant"), QStringLiteral("yagi.ant"), QStringLiteral("dipole.ant")};
        // Ties a box to its page handler and returns the Box for the page. The inner closure
        // copies the member pointer, since it runs long after this call has ended.
        auto wire = [this](FakeBox& b, void (SystemsPage::*handler)()) {
            b.onChange = [this, handler] { (page.*handler)(); };
            return b.Ref();
        };
        page.Text10 = wire(t10, &SystemsPage::Text10Changed);
        page.Text12 = wire(t12, &SystemsPage::Text12Changed);
        page.Text13 = wire(t13, &SystemsPage::Text13Changed);
        page.Text14 = wire(t14, &SystemsPage::Text14Changed);
        page.Text15 = wire(t15, &SystemsPage::Text15Changed);
        page.Text16 = wire(t16, &SystemsPage::Text16Changed);
        page.Text19 = wire(t19, &SystemsPage::Text19Changed);
        page.Text21 = wire(t21, &SystemsPage::Text21Changed);
        page.Text22 = wire(t22, &SystemsPage::Text22Changed);
        page.Text23 = wire(t23, &SystemsPage::Text23Changed);
        // The entries are read at each call, so a test can change the list after the page is set
        // up.
        page.antennaEntries = [this] { return entries; };
        page.antennaIndex = [this] { return combo; };
        page.selectAntenna = [this](int i) { combo = i; };
        page.selectedSystem = [this] { return selected; };
        page.renameRows = [this](int s) { rows[s] = RadioSystems(s).name.trimmed(); };
        page.updateheight = [this] { ++heights; };
    }
    SystemsPage page;
    FakeBox t10, t12, t13, t14, t15, t16, t19, t21, t22, t23;
    QStringList entries;
    int combo = -1;
    // The system the handlers write to; 0 means that none is selected.
    int selected = 2;
    std::map<int, QString> rows;
    int heights = 0;
};

TEST_F(SystemsPageTest, ShowingASystem)
{
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::Ukrainian, QLocale::Ukraine)}) {
        const LocaleScope scope(l);
        // Assigned directly, so no handler runs. Without the clearing, texts such as "10" would be
        // the same in the second round and ShowSystem would change nothing.
        for (FakeBox* b : {&t10, &t12, &t13, &t14, &t15, &t16, &t19, &t21, &t22, &t23})
            b->text.clear();
        page.ShowSystem(2);
        const QString p = l.decimalPoint();
        EXPECT_EQ(t10.text, QStringLiteral("Two"));
        EXPECT_EQ(t12.text, QStringLiteral("10"));
        // 10 W is 10*log10(10)+30 = 40 dBm, shown with one decimal and the regional separator.
        EXPECT_EQ(t21.text, QStringLiteral("40") + p + QStringLiteral("0"));
        EXPECT_EQ(t13.text, QStringLiteral("1"));
        // -107 dBm is the level that pairs with 1 µV: 10^((-107+107)/20) = 1.
        EXPECT_EQ(t22.text, QStringLiteral("-107") + p + QStringLiteral("0"));
        EXPECT_EQ(t15.text, QStringLiteral("2"));
        // The partner box shows the gain over a dipole, which is 2.15 lower: 2 - 2.15 = -0.15.
        EXPECT_EQ(t23.text, QStringLiteral("-0") + p + QStringLiteral("15"));
        EXPECT_EQ(t14.text, QStringLiteral("1") + p + QStringLiteral("5"));
        EXPECT_EQ(t19.text, QStringLiteral("0") + p + QStringLiteral("25"));
        EXPECT_EQ(combo, 1);
        EXPECT_EQ(SystemAntenna(2), QStringLiteral(" YAGI.ant "));   // found, and kept as stored
        EXPECT_FALSE(page.SystemFieldsBusy);
    }
    // A pattern file that is no entry: "omni.ant" shown, the stored name kept.
    SystemAntenna(2) = QStringLiteral("lost.ant");
    page.ShowSystem(2);
    EXPECT_EQ(combo, 0);
    EXPECT_EQ(SystemAntenna(2), QStringLiteral("lost.ant"));
    // -120 dBm shows 0.2239 µV and is stored again from that text.
    RadioSystems(2).RxThreshold = -120;
    page.ShowSystem(2);
    EXPECT_EQ(t13.text, QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("2239"));
    // 10^((-120+107)/20) is 0.22387, shown as 0.2239. Turned back, 20*log10(0.2239)-107 gives
    // -119.9989, so the small shift comes from rounding the text.
    EXPECT_NEAR(RadioSystems(2).RxThreshold, -119.9989, 1e-4);
}

TEST_F(SystemsPageTest, PowerPair)
{
    const QString p = QLocale().decimalPoint();
    page.ShowSystem(2);
    // 10^((37-30)/10) = 5.011872336273 W. The W box is written with 12 decimals so that little is
    // lost on the way to the model.
    t21.Ref().setText(QStringLiteral("37"));
    EXPECT_EQ(t12.text, QStringLiteral("5") + p + QStringLiteral("011872336273"));
    EXPECT_FLOAT_EQ(RadioSystems(2).TxPower, 5.011872336273f);
    EXPECT_EQ(t21.text, QStringLiteral("37")) << "the typed box is not rewritten";
    // Zero watts has no logarithm, so the dBm box shows the floor of -90. Going the other way, a
    // level under that floor gives exactly 0 W.
    t12.Ref().setText(QStringLiteral("0"));
    EXPECT_EQ(t21.text, QStringLiteral("-90") + p + QStringLiteral("0"));
    t21.Ref().setText(QStringLiteral("-95"));
    EXPECT_EQ(t12.text, QStringLiteral("0"));
    EXPECT_EQ(RadioSystems(2).TxPower, 0.0f);
    // A box without a number leaves the stored power as it was, shown in red.
    RadioSystems(2).TxPower = 3;
    t21.Ref().setText(QStringLiteral("abc"));
    EXPECT_EQ(RadioSystems(2).TxPower, 3.0f);
    EXPECT_TRUE(t21.red);
    t12.Ref().setText(QStringLiteral("abc"));
    EXPECT_EQ(RadioSystems(2).TxPower, 3.0f) << "no number is no power of 0 W";
    EXPECT_TRUE(t12.red);
    EXPECT_EQ(t21.text, QStringLiteral("abc")) << "the partner keeps its text";
    // Power is capped at 1000000 W. The partner is worked out from the capped value,
    // 10*log10(1000000)+30 = 90, not from the typed one.
    t12.Ref().setText(QStringLiteral("2000000"));
    EXPECT_EQ(RadioSystems(2).TxPower, 1000000.0f);
    EXPECT_TRUE(t12.red);
    EXPECT_TRUE(t21.red) << "the partner takes the colour";
    EXPECT_EQ(t21.text, QStringLiteral("90") + p + QStringLiteral("0"));
    // A valid number clears the red in both boxes. 5 W is 36.99 dBm, which rounds to 37.0.
    t12.Ref().setText(QStringLiteral("5"));
    EXPECT_FALSE(t21.red);
    EXPECT_EQ(t21.text, QStringLiteral("37") + p + QStringLiteral("0"));
    // In the Ukrainian locale the W box gets the regional separator.
    const LocaleScope uk(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    t21.Ref().setText(QString());   // the box may hold "37,0" already: a real change follows
    t21.Ref().setText(QStringLiteral("37,0"));
    EXPECT_EQ(t12.text, QStringLiteral("5,011872336273"));
    EXPECT_FLOAT_EQ(RadioSystems(2).TxPower, 5.011872336273f);
}

TEST_F(SystemsPageTest, ThresholdAndGainPairs)
{
    const QString p = QLocale().decimalPoint();
    page.ShowSystem(2);
    // 20*log10(0.5)-107 = -113.0206. The model keeps this value although the dBm box shows only
    // -113.0.
    t13.Ref().setText(QStringLiteral("0.5"));
    EXPECT_NEAR(RadioSystems(2).RxThreshold, -113.0206, 1e-4);
    EXPECT_EQ(t22.text, QStringLiteral("-113") + p + QStringLiteral("0"));
    // The microvolts are capped at 2000, which gives 20*log10(2000)-107 = -40.9794, and both boxes
    // turn red.
    t13.Ref().setText(QStringLiteral("3000"));
    EXPECT_NEAR(RadioSystems(2).RxThreshold, -40.9794, 1e-4);
    EXPECT_TRUE(t13.red);
    EXPECT_TRUE(t22.red);
    t22.Ref().setText(QStringLiteral("-107"));
    EXPECT_EQ(t13.text, QStringLiteral("1"));
    EXPECT_FALSE(t22.red);
    t22.Ref().setText(QStringLiteral("x"));
    EXPECT_EQ(t13.text, QStringLiteral("1")) << "no number: the µV box keeps its text";
    EXPECT_NEAR(RadioSystems(2).RxThreshold, -107, 1e-4);

    // ShowSystem has already put "2" in this box, so no handler runs; the check confirms the
    // starting state of the pair.
    t15.Ref().setText(QStringLiteral("2"));
    EXPECT_EQ(t23.text, QStringLiteral("-0") + p + QStringLiteral("15"));
    // 0 dBd is 2.15 dBi, and the dBi figure is the one the model stores.
    t23.Ref().setText(QStringLiteral("0"));
    EXPECT_EQ(t15.text, QStringLiteral("2") + p + QStringLiteral("15"));
    EXPECT_FLOAT_EQ(RadioSystems(2).AntennaGain, 2.15f);
    t23.Ref().setText(QStringLiteral("-"));
    EXPECT_EQ(t15.text, QStringLiteral("2") + p + QStringLiteral("15"));
    // Gain is capped at 100 dBi, and the partner takes the red colour too.
    t15.Ref().setText(QStringLiteral("120"));
    EXPECT_FLOAT_EQ(RadioSystems(2).AntennaGain, 100.0f);
    EXPECT_TRUE(t23.red);

    // The identities against python's math.
    if (testsupport::haveTool(QStringLiteral("python3"))) {
        int code = -1;
        const QString out = QString::fromUtf8(testsupport::runProgram(
            QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import math;print('%.4f %.12f %.4f' % (10*math.log10(25)+30, "
                                                  "10**((37-30)/10), 10**((-113.0206+107)/20)))")},
            &code));
        const QStringList v = out.trimmed().split(QLatin1Char(' '));
        // The list is indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(v.size(), 3);
        EXPECT_NEAR(DbmFromWatts(25), v[0].toDouble(), 1e-4);
        // Python prints a point, while PlainNumber uses the regional separator. The point is
        // swapped before the texts are compared through all 12 decimals.
        EXPECT_EQ(PlainNumber(WattsFromDbm(37), 12), QString(v[1]).replace(QLatin1Char('.'), QLocale().decimalPoint()));
        EXPECT_NEAR(MicrovoltsFromDbm(-113.0206), v[2].toDouble(), 1e-4);
    }
}

TEST_F(SystemsPageTest, SingleFieldsNameAndView)
{
    page.ShowSystem(2);
    // Showing the system may already have asked for height updates, so the count starts again
    // here.
    heights = 0;
    t16.Ref().setText(QStringLiteral("0"));
    // A height of 0 is raised to the lowest one allowed, 0.5, and the box turns red.
    EXPECT_EQ(RadioSystems(2).AntennaHeight, 0.5f);
    EXPECT_TRUE(t16.red);
    t19.Ref().setText(QStringLiteral("2"));
    EXPECT_EQ(SystemCableLoss(2), 2.0f);
    // One request comes from the antenna height and one from the cable loss.
    EXPECT_EQ(heights, 2);
    t14.Ref().setText(QStringLiteral("600"));
    // The line loss is capped at 500.
    EXPECT_EQ(RadioSystems(2).LineLoss, 500.0f);

    t10.Ref().setText(QStringLiteral("A name that is longer than thirty characters"));
    // The name is cut at 30 characters, and the row in the system list gets the same cut text.
    EXPECT_EQ(RadioSystems(2).name, QStringLiteral("A name that is longer than thi"));
    EXPECT_EQ(rows[2], QStringLiteral("A name that is longer than thi"));

    // Setting the index alone tells the page nothing. As with a user's choice, the handler has to
    // be called after it to store the file name.
    combo = 2;
    page.Combo4Chosen();
    EXPECT_EQ(SystemAntenna(2), QStringLiteral("dipole.ant"));
    // The entry is given capitals, yet the request below still has to name the file in lower case.
    entries[2] = QStringLiteral("Dipole.ANT");
    t15.Ref().setText(QStringLiteral("6.16"));
    const ViewRequest v = page.View();
    EXPECT_EQ(v.file, QStringLiteral("dipole.ant"));
    ASSERT_TRUE(v.gain.has_value());
    // The viewer gets the gain rounded to one decimal, so 6.16 becomes 6.2.
    EXPECT_DOUBLE_EQ(*v.gain, 6.2);
    EXPECT_EQ(v.viewAzimuth, -2.0f);
    EXPECT_EQ(v.antennaAzimuth, 0.0f);
    EXPECT_EQ(v.tilt, 0.0f);
    // Assigned directly, so the model keeps its gain. View still reports none, because it reads
    // the number from the box.
    t15.text = QStringLiteral("none");
    EXPECT_FALSE(page.View().gain.has_value());

    // No system selected: the handlers store nothing.
    selected = 0;
    t12.Ref().setText(QStringLiteral("77"));
    EXPECT_NE(RadioSystems(2).TxPower, 77.0f);
}

TEST_F(SystemsPageTest, APickAppliesTheWholeRecord)
{
    page.ShowSystem(2);
    radiosys::Record r{QStringLiteral("VHF base"), QStringLiteral("25"), QStringLiteral("0.5"), QStringLiteral("2"),
                       QStringLiteral("6.15"), QStringLiteral("OMNI.ANT"), QStringLiteral("20"), QStringLiteral("0.1")};
    page.ApplyRecord(r);
    EXPECT_EQ(RadioSystems(2).name.trimmed(), QStringLiteral("VHF base"));
    EXPECT_EQ(rows[2], QStringLiteral("VHF base"));
    // 25 W shows as 44.0 dBm, and turning that text back would give about 25.12 W. Exactly 25
    // shows that the partner box did not write back.
    EXPECT_EQ(RadioSystems(2).TxPower, 25.0f);
    EXPECT_NEAR(RadioSystems(2).RxThreshold, -113.0206, 1e-4);
    EXPECT_EQ(RadioSystems(2).LineLoss, 2.0f);
    EXPECT_FLOAT_EQ(RadioSystems(2).AntennaGain, 6.15f);
    EXPECT_EQ(combo, 0);
    // The omni.ant entry is stored as an empty file name. Shown turns it back into "omni.ant", so
    // a library record still names an antenna.
    EXPECT_EQ(SystemAntenna(2), QString());
    EXPECT_EQ(RadioSystems(2).AntennaHeight, 20.0f);
    EXPECT_FLOAT_EQ(SystemCableLoss(2), 0.1f);
    const radiosys::Record shown = page.Shown();
    EXPECT_EQ(shown.name, r.name);
    EXPECT_EQ(shown.antenna, QStringLiteral("omni.ant"));
    // Shown returns the box text, so the cable loss comes back as "0.1" and not as the digits of a
    // float.
    EXPECT_EQ(shown.cableLoss, QStringLiteral("0.1"));

    page.ApplyRecord({QStringLiteral("C"), QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("3"),
                      QStringLiteral("4"), QStringLiteral("Yagi.ant"), QStringLiteral("34"), QStringLiteral("0.5")});
    EXPECT_EQ(combo, 1);
    // The stored name takes the entry's spelling, not the record's "Yagi.ant".
    EXPECT_EQ(SystemAntenna(2), QStringLiteral("yagi.ant"));
    EXPECT_EQ(RadioSystems(2).AntennaHeight, 34.0f);

    // A pattern file that is no entry stops the pick after the gain: the antenna,
    // height and cable loss stay, and the message names the missing file.
    ClearPrompts();
    // Height 33 and cable loss 0.25 differ from the stored 34 and 0.5, so a pick that went on past
    // the antenna would be seen.
    page.ApplyRecord({QStringLiteral("B"), QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("3"),
                      QStringLiteral("4"), QStringLiteral("missing.ant"), QStringLiteral("33"), QStringLiteral("0.25")});
    EXPECT_EQ(RadioSystems(2).name.trimmed(), QStringLiteral("B"));
    EXPECT_EQ(RadioSystems(2).LineLoss, 3.0f);
    EXPECT_EQ(RadioSystems(2).AntennaGain, 4.0f);
    EXPECT_EQ(combo, 1);
    EXPECT_EQ(SystemAntenna(2), QStringLiteral("yagi.ant"));
    EXPECT_EQ(RadioSystems(2).AntennaHeight, 34.0f);
    EXPECT_EQ(SystemCableLoss(2), 0.5f);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.contains(QStringLiteral("missing.ant"))) << AskedPrompts()[0].text.toStdString();
}

// A library record holds the boxes' texts as shown; a library written under one
// locale is read under the other through the same box reader.
TEST(SystemsPageNumbers, BoxTextsWrittenUnderOneLocaleReadUnderTheOther)
{
    const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    // The values cover a negative number, a very small one, a very large one and zero, next to
    // ordinary fractions.
    const float values[] = {0.5f, 12.5f, -107.25f, 1.5e-5f, 2.5e9f, 0.0f};
    // The loops run all four pairs of writer and reader, including those where both are the same.
    for (const QLocale& writer : {uk, QLocale::c()}) {
        for (const QLocale& reader : {QLocale::c(), uk}) {
            for (const float v : values) {
                QLocale::setDefault(writer);
                const QString single = syspage::SingleText(v);
                const QString plain = syspage::PlainNumber(double(v), 3);
                QLocale::setDefault(reader);
                const std::optional<double> a = syspage::BoxNumber(single);
                const std::optional<double> b = syspage::BoxNumber(plain);
                // The locale is put back before the checks, because a failing ASSERT leaves the
                // test and would hand the reader's locale to later tests.
                QLocale::setDefault(QLocale::system());
                ASSERT_TRUE(a.has_value()) << single.toStdString() << " read in " << reader.name().toStdString();
                // SingleText must survive the trip at float precision, even for 1.5e-5.
                EXPECT_FLOAT_EQ(float(*a), v) << single.toStdString();
                ASSERT_TRUE(b.has_value()) << plain.toStdString() << " read in " << reader.name().toStdString();
                // PlainNumber is limited to 3 decimals, so 1.5e-5 may come back as 0. The
                // tolerance is 0.0005 up to a size of 1 and grows with the value above it, to
                // 0.00625 for 12.5.
                EXPECT_NEAR(*b, double(v), 5e-4 * std::max(1.0, std::fabs(double(v)))) << plain.toStdString();
            }
        }
    }
}

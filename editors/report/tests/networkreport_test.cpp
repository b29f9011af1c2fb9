// The network report's text: the whole project against a golden file, one net line
// by line, which parts appear, the matrix cells, and the mended faults.
#include "editors/report/tests/reportfixture.h"

#include "picture/bitmaps.h"
#include "radio/linkgeometry.h"
#include "terrain/mapproperties.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QString GoldenPath(const char* name) { return QStringLiteral(OVX_TEST_DATA_DIR "/") + QString::fromLatin1(name); }

QString ReportText(int first, int last, int relays)
{
    const QByteArray bytes = NetworkReportFileBytes(first, last, relays);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(bytes.mid(3));
}

// A line with each text starting at its column (1-based), blanks between.
QString AtColumns(std::initializer_list<std::pair<int, QString>> fields)
{
    QString line;
    for (const auto& [column, text] : fields) {
        line = line.leftJustified(column - 1, QLatin1Char(' '));
        line += text;
    }
    return line;
}

QStringList Lines(const QString& text) { return text.split(QStringLiteral("\r\n")); }

// The line that starts with start (trailing blanks kept); empty when none.
QString LineStarting(const QString& text, const QString& start)
{
    for (const QString& line : Lines(text))
        if (line.startsWith(start))
            return line;
    return {};
}

// Checks a report file with the independent column checker; "" when it passes.
QString ColumnCheck(const QString& path)
{
    if (!testsupport::haveTool(QStringLiteral("python3")))
        return {};
    int code = -1;
    const QByteArray out = testsupport::runProgram(
        QStringLiteral("python3"), {QStringLiteral(OVX_TEST_DATA_DIR "/check_report_columns.py"), path}, &code);
    return code == 0 ? QString() : QString::fromUtf8(out);
}

}  // namespace

// The whole project in a text file, byte for byte; the column checker agrees.
TEST_F(ReportProject, WholeProjectMatchesTheGoldenFile)
{
    const QByteArray bytes = NetworkReportFileBytes(1, 2, 1);
    const QByteArray golden = testsupport::readBytes(GoldenPath("whole_project.txt"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(bytes, golden);

    const QString path = testsupport::scratchDir() + "/whole.txt";
    ASSERT_TRUE(testsupport::writeBytes(path, bytes));
    EXPECT_EQ(ColumnCheck(path), QString());

    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.contains(QStringLiteral("Звіт створено о 09:05:04 в 03-07-2026\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Розмір карти      120.0 km Пн-Пд, 160.00 Сх-Зх\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("045.0° +05.0°")));
    EXPECT_TRUE(text.contains(QStringLiteral("Якість = 50 - кількість повторів")));    // net A
    EXPECT_TRUE(text.contains(QStringLiteral("Якість = 50 + запас сигналу в дБ")));   // star net B
    // The systems heading: "Згасання" at 31 runs past 37, so "Згасання(+)" starts a line.
    const QString heading = LineStarting(text, QStringLiteral("Ім'я                Потужн. Tx"));
    EXPECT_EQ(heading, QStringLiteral("Ім'я                Потужн. TxЗгасання"));
    EXPECT_TRUE(text.contains(heading + QStringLiteral("\r\n") + QString(36, ' ') + QStringLiteral("Згасання(+)")));
}

// The report is read by people: its figures take the user's decimal separator, a
// comma under uk_UA as in every window, a point under C; nothing else changes.
TEST_F(ReportProject, FiguresTakeTheUsersSeparator)
{
    const struct {
        QLocale locale;
        const char* frequencies;
        const char* elevation;
        const char* height;
        const char* size;
        const char* direction;
        const char* ground;
        const char* system;
    } cases[] = {
        {QLocale::c(), "144.0 MHz до 148.0 MHz", "120.5m", " 2.0m", "120.0 km Пн-Пд, 160.00 Сх-Зх", "045.0° +05.0°",
         "провідність= 0.005 С/м", "5.000W"},
        {QLocale(QLocale::Ukrainian, QLocale::Ukraine), "144,0 MHz до 148,0 MHz", "120,5m", " 2,0m",
         "120,0 km Пн-Пд, 160,00 Сх-Зх", "045,0° +05,0°", "провідність= 0,005 С/м", "5,000W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        const QString text = ReportText(1, 2, 1);
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n") + QString::fromUtf8(c.frequencies) + QStringLiteral("\r\n")))
            << text.toStdString();
        EXPECT_TRUE(LineStarting(text, QStringLiteral("Alpha   ")).endsWith(QString::fromUtf8(c.elevation)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.height) + QStringLiteral("\r\n")));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.size)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.direction)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.ground)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.system)));
    }
}

// One net: the first line holds only the mark, then the net text line by line.
TEST_F(ReportProject, OneNetTextFile)
{
    const QString text = ReportText(1, 1, 1);
    const QStringList lines = Lines(text);
    const QStringList expected = {
        QString(),
        QStringLiteral("Net A                         "),
        QStringLiteral("Топологія Голос (аналог)"),
        QStringLiteral("144.0 MHz до 148.0 MHz"),
        QStringLiteral("Вертикаль поляризація"),
        QStringLiteral("Режим мінливості є Разовий, в"),
        QStringLiteral("70% ситуацій"),
        QStringLiteral("Заломлення = 301 N-одиниці, провідність= 0.005 С/м, проникність= 15"),
        QStringLiteral("Континентальний помірний клімат"),
        QString(),
    };
    ASSERT_GT(lines.size(), expected.size() + 6);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
    // Four members: c = 15; "#" at 28 and the positions at 31, 34, 37, 40.
    const QString heading = lines[10];
    EXPECT_TRUE(heading.startsWith(QStringLiteral("Станції мережі:")));
    EXPECT_EQ(heading.indexOf('#'), 27);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(heading.mid(27 + 3 * k, 2), QStringLiteral("0%1").arg(k));
    EXPECT_EQ(heading.indexOf(QStringLiteral("Роль в мережі:")), 27 + 15);
    EXPECT_EQ(heading.indexOf(QStringLiteral("Система:")), 41 + 15);
    EXPECT_EQ(heading.indexOf(QStringLiteral("Антена:")), 65 + 15);

    // Rows: name, number at 28, cells at 28 + 3j, role at 43, system at 57, height at 81,
    // direction at 89 (c = 15).
    const QString handheld = FixedText(QStringLiteral("Handheld"), 18);
    EXPECT_EQ(lines[11], AtColumns({{1, "Alpha"}, {28, "01"}, {34, "50"}, {37, "49"}, {43, "Командир"},
                                    {57, handheld}, {81, "2.0m"}}));
    EXPECT_EQ(lines[12], AtColumns({{1, "Bravo"}, {28, "02"}, {31, "50"}, {37, "00"}, {43, "Підлеглий"},
                                    {57, "Base station with "}, {81, "20.0m"}, {89, "045.0° +05.0°"}}));
    // A Cyrillic name: the number is still at column 28.
    EXPECT_EQ(lines[13], AtColumns({{1, "Київ-центр"}, {28, "03"}, {31, "49"}, {34, "00"}, {43, "Підлеглий"},
                                    {57, handheld}, {81, "12.5m"}}));
    // The member off the map is reported in the net, with no links.
    EXPECT_EQ(lines[14], AtColumns({{1, "Off map"}, {28, "04"}, {43, "Підлеглий"}, {57, handheld}, {81, "2.0m"}}));
    EXPECT_EQ(lines[15], QString());
    EXPECT_EQ(lines[16], QString(27, ' ') + QStringLiteral("Якість = 50 - кількість повторів"));
    EXPECT_EQ(lines[17], QString());
    EXPECT_EQ(lines.size(), 19);   // the file ends with a line break
    EXPECT_EQ(lines[18], QString());
    EXPECT_FALSE(text.contains(QStringLiteral("Загальна інформація")));
}

// Which parts appear: general sections only for a range, nets without placed members
// left out, members off the map kept in the net but not in the stations section.
TEST_F(ReportProject, PartsThatAppear)
{
    // Direct values for net A: the legend follows the values shown.
    const QString direct = ReportText(1, 1, 0);
    EXPECT_TRUE(direct.contains(QStringLiteral("Якість = 50 + запас сигналу в дБ")));
    EXPECT_TRUE(LineStarting(direct, QStringLiteral("Bravo")).startsWith(AtColumns({{1, "Bravo"}, {28, "02"}, {31, "57"}, {37, "40"}})));

    const QString whole = ReportText(1, 2, 1);
    EXPECT_TRUE(whole.contains(QStringLiteral("Інформація про активні станції")));
    // Stations on the map, trimmed; the one off the map and the unplaced one are left out.
    EXPECT_TRUE(whole.contains(QStringLiteral("\r\nKyiv")) == false);
    const QString stations = whole.section(QStringLiteral("Інформація про активні станції"), 1).section(QStringLiteral("Системи"), 0, 0);
    EXPECT_TRUE(stations.contains(QStringLiteral("\r\nAlpha")));
    EXPECT_TRUE(stations.contains(QStringLiteral("\r\nКиїв-центр ")));
    EXPECT_FALSE(stations.contains(QStringLiteral("Off map")));
    EXPECT_FALSE(stations.contains(QStringLiteral("Spare")));

    // A net whose only placed member is disabled is left out, heading and all.
    for (int u = 1; u <= 4; ++u)
        NetMember(1, u) = 0;
    const QString rest = ReportText(1, 2, 1);
    EXPECT_FALSE(rest.contains(QStringLiteral("Net A")));
    EXPECT_TRUE(rest.contains(QStringLiteral("Net B")));
    EXPECT_EQ(ReportText(1, 1, 1), QString());
    // A range outside the nets writes nothing.
    EXPECT_EQ(ReportText(0, 1, 1), QString());
    EXPECT_EQ(ReportText(1, 3, 1), QString());

    // A single-net project reported whole (as "Друк" and "Файл" ask): no general sections.
    InitNetData(1, 2, 1);
    for (int u = 1; u <= 2; ++u) {
        Units(u).flags = 1;
        NetMember(1, u) = 0x80;
    }
    const QString single = ReportText(1, Nets.Upper(), 1);
    EXPECT_TRUE(single.contains(QStringLiteral("Станції мережі:")));
    EXPECT_FALSE(single.contains(QStringLiteral("Загальна інформація")));
}

// A star net shows direct values and the direct legend even with relaying; the
// spare (not placed) member is left out.
TEST_F(ReportProject, StarNetShowsDirectValues)
{
    for (int relays : {0, 1}) {
        const QString text = ReportText(2, 2, relays);
        EXPECT_TRUE(text.contains(QStringLiteral("Якість = 50 + запас сигналу в дБ"))) << relays;
        EXPECT_TRUE(LineStarting(text, QStringLiteral("Alpha")).startsWith(AtColumns({{1, "Alpha"}, {28, "01"}, {34, "55"}, {37, "48"}})));
        EXPECT_FALSE(text.contains(QStringLiteral("Spare")));
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n430.0 MHz\r\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("Горизонталь поляризація")));
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n50% часу, 60% місць, 90% ситуацій, 12.5% міста\r\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("Морський помірний над сушою клімат")));
    }
}

// Words of codes out of range are clamped; the interference mode and the kind of
// extra loss change their lines.
TEST_F(ReportProject, NetParameterLines)
{
    struct Case {
        int climate, polarization, variability;
        double extra;
        const char* expected;
    };
    const Case cases[] = {
        {0, 1, 0, 0, "Екваторіальний клімат"},
        {9, 1, 0, 0, "Морський помірний над морем клімат"},
        {5, 7, 0, 0, "Вертикаль поляризація"},
        {5, -1, 0, 0, "Горизонталь поляризація"},
        {5, 1, 7, 0, "Режим мінливості є Мовлення, в\r\n12.5% часу, 60% місць, 70% ситуацій\r\n"},
        {5, 1, 201, 0.333333333333333, "Режим мінливості є Тимчасовий, в\r\n12.5% часу, 70% ситуацій, 0.333333333333333% лісу\r\n"},
        {5, 1, 102, 40, "Режим мінливості є Мобільний, в\r\n12.5% часу, 70% ситуацій, 40% міста\r\n"},
    };
    Nets(1).PctTime = 12.5f;
    Nets(1).PctLocation = 60;
    for (const Case& c : cases) {
        Nets(1).Climate = static_cast<int16_t>(c.climate);
        Nets(1).Polarization = static_cast<int16_t>(c.polarization);
        Nets(1).VariabilityMode = static_cast<int16_t>(c.variability);
        NetExtraLoss(1) = c.extra;
        const QString text = ReportText(1, 1, 1);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << c.expected << "\n" << text.toStdString();
    }
    PropParams.PropagationMode = 1;
    EXPECT_TRUE(ReportText(1, 1, 1).contains(
        QStringLiteral("\r\n144.0 MHz до 148.0 MHz (режим інтерференції <оптимістичний>)\r\n")));
}

// The direction text after the height: written only for a directional antenna, the
// elevation with its sign.
TEST_F(ReportProject, DirectionText)
{
    struct Case {
        int azimuth, tilt;
        const char* expected;
    };
    const Case cases[] = {
        {450, 50, "20.0m   045.0° +05.0°"},
        {450, 0, "20.0m   045.0° 00.0°"},
        {3599, -50, "20.0m   359.9° -05.0°"},
        {5, -25, "20.0m   000.5° -02.5°"},
    };
    for (const Case& c : cases) {
        NetMemberAzimuth(1, 2) = static_cast<int16_t>(c.azimuth);
        NetMemberTilt(1, 2) = static_cast<int16_t>(c.tilt);
        const QString row = LineStarting(ReportText(1, 1, 1), QStringLiteral("Bravo"));
        EXPECT_TRUE(row.endsWith(QString::fromUtf8(c.expected))) << row.toStdString();
    }
    // Pointed at Alpha: the forward azimuth from Bravo toward Alpha and the elevation
    // angle toward it.
    NetMemberAzimuth(1, 2) = 10000 + 1;
    double forward = 0, back = 0;
    UnitAzimuths(2, 1, forward, back);
    const double elevation = UnitElevationAngle(1, 2, 1);
    EXPECT_GT(forward, 180);   // Alpha lies south-west of Bravo
    EXPECT_LT(back, 90);
    EXPECT_TRUE(LineStarting(ReportText(1, 1, 1), QStringLiteral("Bravo"))
                    .endsWith(FormatNumber(forward, "000.0") + "°" + (elevation > 0 ? " +" : " ")
                              + FormatSigned(elevation, "00.0") + "°"));

    // An omni antenna (empty or "omni.ant", any case and blanks): the row ends after the height.
    for (const QString& omni : {QString(), QStringLiteral(" OMNI.ANT ")}) {
        SystemAntenna(2) = omni;
        EXPECT_TRUE(LineStarting(ReportText(1, 1, 1), QStringLiteral("Bravo")).endsWith(QStringLiteral("20.0m")));
    }
}

// From position 100 on, numbers have three digits, in the heading and the rows.
TEST_F(ReportProject, HundredMembersGetThreeDigits)
{
    InitNetData(1, 101, 1);
    LinkCache.Redim(1, 101);
    Nets(1).name = FixedText(QStringLiteral("Big"), kNetNameLength);
    for (int u = 1; u <= 101; ++u) {
        Units(u).flags = 1;
        Units(u).name = FixedText(QStringLiteral("U%1").arg(u), kUnitNameLength);
        NetMember(1, u) = 0x80;
        NetMemberSystem(1, u) = 1;
    }
    SetLink(1, 99, 100, 60, 50);
    const QStringList lines = Lines(ReportText(1, 1, 0));
    const QString heading = LineStarting(lines.join("\r\n"), QStringLiteral("Станції мережі:"));
    EXPECT_EQ(heading.mid(27 + 3 * 99, 9), QStringLiteral("99 100101"));
    const QString row100 = LineStarting(lines.join("\r\n"), QStringLiteral("U100 "));
    EXPECT_EQ(row100.mid(27, 3), QStringLiteral("100"));
    EXPECT_EQ(row100.mid(27 + 3 * 99, 2), QStringLiteral("60"));
}

// Mended: a role index of 3 has no name and a map centred on a pole cut the
// report short. Now the role is empty, the pole map has its width as any other,
// and the report goes on to its end.
TEST_F(ReportProject, RoleThreeAndPoleMapGoOn)
{
    NetMember(1, 2) = 0x83;
    MapRecord.lat = 90;
    const QString text = ReportText(1, 2, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Розмір карти      120.0 km Пн-Пд, 160.00 Сх-Зх\r\n")));
    const QString row = LineStarting(text, FixedText(QStringLiteral("Bravo"), 27) + QStringLiteral("02"));
    EXPECT_EQ(row.mid(42, 14), QString(14, ' '));
    EXPECT_EQ(row.mid(56, 8), QStringLiteral("Base sta"));
    EXPECT_TRUE(text.contains(QStringLiteral("Net B")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Якість = 50 + запас сигналу в дБ\r\n\r\n")));
}

// The width figure is the map's width in km as the map properties (F8) give it:
// the cells are square on the ground, so latitude plays no part. The field
// report's case: a 30 km map that F8 gives as 48,00 km wide read "67,30" at
// 44.5 N, the width divided by the cosine of the latitude.
TEST_F(ReportProject, MapWidthIsTheWidthTheMapPropertiesGive)
{
    ElevationGrid.Redim(800, 500);
    const int columns = ElevationGrid.UpperX() + 1, rows = ElevationGrid.UpperY() + 1;
    for (const double lat : {0.0, 44.5, 50.5, 70.0, -60.0, 90.0}) {
        SCOPED_TRACE(lat);
        MapRecord.lat = float(lat);
        MapRecord.size = 30;
        ComputeMapCorners(MapRecord);
        const QString line = LineStarting(ReportText(1, 2, 1), QStringLiteral("Розмір карти"));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Пн-Пд, ([0-9.,]+) Сх-Зх$")).match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const double reported = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        // F8's figure for the same map.
        MapRecordType record = MapRecord;
        MapCornersType corners{};
        const double f8 = ComputeMapPreview(record, columns, rows, corners, QLocale::c()).widthKm.toDouble();
        EXPECT_NEAR(reported, f8, 0.01);
        // The map's own figures: rows cells of size / rows km north-south, as
        // many km east-west each (its square cells).
        EXPECT_NEAR(reported, 30.0 / rows * columns, 0.01);
        if (lat == 44.5)
            EXPECT_NEAR(reported, 48.00, 0.01) << "the field report's map";
    }
}

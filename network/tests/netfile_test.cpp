// The project file against an independent python writer and parser of the layouts.
#include "network/netfile.h"
#include "terrain/landcover.h"
#include "netstubs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

// A missing or misspelled key gives an empty array, not an error. Where a loop below takes its
// bound from such an array, nothing would be compared, so keys have to match the python model
// exactly.
QJsonArray Arr(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toArray(); }

// Compares the model's records and (net, unit) tables with the python model.
void ExpectModelEquals(const QJsonObject& m, bool withTables = true)
{
    // The ASSERT on the size comes before the loop because records are paired by position. It
    // leaves only this helper, so the calling test still runs on after a mismatch.
    const QJsonArray units = Arr(m, "units");
    ASSERT_EQ(Units.Upper(), units.size());
    for (int i = 1; i <= Units.Upper(); ++i) {
        // Model records are numbered from 1 and JSON arrays from 0, hence the i - 1 here and in
        // the loops below.
        const QJsonObject u = units[i - 1].toObject();
        // Python numbers are doubles. They are narrowed to float first, so the comparison is made
        // at the precision the record can hold.
        EXPECT_FLOAT_EQ(Units(i).lon, float(u["lon"].toDouble())) << i;
        EXPECT_FLOAT_EQ(Units(i).lat, float(u["lat"].toDouble()));
        EXPECT_FLOAT_EQ(Units(i).elevation, float(u["elevation"].toDouble()));
        EXPECT_EQ(Units(i).flags, u["flags"].toInt());
        EXPECT_EQ(Units(i).style, u["style"].toInt());
        EXPECT_EQ(Units(i).locked, u["locked"].toInt());
        EXPECT_EQ(Units(i).forecolor, u["forecolor"].toInt());
        EXPECT_EQ(Units(i).backcolor, u["backcolor"].toInt());
        // The model keeps fixed names padded with blanks to their full width. leftJustified pads
        // but does not cut, so a fixture name longer than 20 characters would fail here. System
        // and net names work the same way at width 30.
        EXPECT_EQ(Units(i).name, u["name"].toString().leftJustified(20));
    }
    const QJsonArray systems = Arr(m, "systems");
    ASSERT_EQ(RadioSystems.Upper(), systems.size());
    for (int i = 1; i <= RadioSystems.Upper(); ++i) {
        const QJsonObject s = systems[i - 1].toObject();
        EXPECT_FLOAT_EQ(RadioSystems(i).TxPower, float(s["TxPower"].toDouble()));
        EXPECT_FLOAT_EQ(RadioSystems(i).RxThreshold, float(s["RxThreshold"].toDouble()));
        EXPECT_FLOAT_EQ(RadioSystems(i).LineLoss, float(s["LineLoss"].toDouble()));
        EXPECT_FLOAT_EQ(RadioSystems(i).AntennaGain, float(s["AntennaGain"].toDouble()));
        EXPECT_FLOAT_EQ(RadioSystems(i).AntennaHeight, float(s["AntennaHeight"].toDouble()));
        EXPECT_EQ(RadioSystems(i).name, s["name"].toString().leftJustified(30));
    }
    const QJsonArray nets = Arr(m, "nets");
    ASSERT_EQ(Nets.Upper(), nets.size());
    for (int i = 1; i <= Nets.Upper(); ++i) {
        const QJsonObject n = nets[i - 1].toObject();
        const NetRecord& r = Nets(i);
        EXPECT_FLOAT_EQ(r.FreqMin, float(n["FreqMin"].toDouble()));
        EXPECT_FLOAT_EQ(r.FreqMax, float(n["FreqMax"].toDouble()));
        EXPECT_EQ(r.Polarization, n["Polarization"].toInt());
        EXPECT_FLOAT_EQ(r.Permittivity, float(n["Permittivity"].toDouble()));
        EXPECT_FLOAT_EQ(r.Conductivity, float(n["Conductivity"].toDouble()));
        EXPECT_FLOAT_EQ(r.Refractivity, float(n["Refractivity"].toDouble()));
        EXPECT_EQ(r.Climate, n["Climate"].toInt());
        EXPECT_EQ(r.VariabilityMode, n["VariabilityMode"].toInt());
        EXPECT_FLOAT_EQ(r.PctTime, float(n["PctTime"].toDouble()));
        EXPECT_FLOAT_EQ(r.PctLocation, float(n["PctLocation"].toDouble()));
        EXPECT_FLOAT_EQ(r.PctSituation, float(n["PctSituation"].toDouble()));
        EXPECT_EQ(r.MaxRelays, n["MaxRelays"].toInt());
        EXPECT_EQ(r.Topology, n["Topology"].toInt());
        EXPECT_EQ(r.name, n["name"].toString().leftJustified(30));
    }
    // The oldest layout carries no (net, unit) tables, so its test stops here and checks their
    // default values itself.
    if (!withTables)
        return;
    const QJsonArray member = Arr(m, "member"), msys = Arr(m, "msys");
    // The raw arrays are compared entry by entry, which also pins the storage order: both sides
    // have the net index running fastest.
    ASSERT_EQ(qsizetype(NetMember.raw().size()), member.size());
    for (qsizetype k = 0; k < member.size(); ++k) {
        EXPECT_EQ(NetMember.raw()[k], member[k].toInt()) << k;
        EXPECT_EQ(NetMemberSystem.raw()[k], msys[k].toInt()) << k;
    }
}

// Items 13 to 26 of the python model against the model.
void ExpectTailEquals(const QJsonObject& m)
{
    // The length of "height" bounds all three tables, as each has one entry for each (net, unit)
    // pair.
    const QJsonArray h = Arr(m, "height"), az = Arr(m, "azimuth"), tilt = Arr(m, "tilt");
    for (qsizetype k = 0; k < h.size(); ++k) {
        EXPECT_FLOAT_EQ(NetMemberHeight.raw()[k], float(h[k].toDouble())) << k;
        EXPECT_EQ(NetMemberAzimuth.raw()[k], az[k].toInt()) << k;
        EXPECT_EQ(NetMemberTilt.raw()[k], tilt[k].toInt()) << k;
    }
    for (int u = 1; u <= Units.Upper(); ++u) {
        // UnitIcon is compared as the stored byte, not as the number given to SetUnitIcon, which
        // is one higher.
        EXPECT_EQ(UnitIcon(u), Arr(m, "icon")[u - 1].toInt());
        EXPECT_EQ(UnitNote(u), Arr(m, "notes")[u - 1].toString());
    }
    for (int s = 1; s <= RadioSystems.Upper(); ++s) {
        EXPECT_FLOAT_EQ(SystemCableLoss(s), float(Arr(m, "cable")[s - 1].toDouble()));
        EXPECT_EQ(SystemAntenna(s), Arr(m, "antennas")[s - 1].toString());
    }
    for (int n = 1; n <= Nets.Upper(); ++n)
        EXPECT_DOUBLE_EQ(NetExtraLoss(n), Arr(m, "extraloss")[n - 1].toDouble());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(NetLineStyle[i], Arr(m, "linestyle")[i].toInt());
    EXPECT_EQ(PropParams.PropagationMode, m["propmode"].toInt());
    EXPECT_EQ(RadioSysFileIndex, m["library"].toInt());
}

// Everything from item 13 on still holds what InitNetData gave.
void ExpectTailDefaults()
{
    // Exact comparison is right here, as the defaults are plain zeros and no arithmetic has
    // touched them. Line styles, propagation mode and library number are not covered; tests that
    // need them check them separately.
    for (float v : NetMemberHeight.raw()) EXPECT_EQ(v, 0);
    for (int16_t v : NetMemberAzimuth.raw()) EXPECT_EQ(v, 0);
    for (int16_t v : NetMemberTilt.raw()) EXPECT_EQ(v, 0);
    for (uint8_t v : UnitIcon.raw()) EXPECT_EQ(v, 0);
    for (const QString& v : UnitNote.raw()) EXPECT_TRUE(v.isEmpty());
    for (const QString& v : SystemAntenna.raw()) EXPECT_TRUE(v.isEmpty());
    for (float v : SystemCableLoss.raw()) EXPECT_EQ(v, 0);
    for (double v : NetExtraLoss.raw()) EXPECT_EQ(v, 0);
}

// A model with something in every item.
void FillModel()
{
    // The arguments are nets, units and systems. Three different sizes make swapped indexes or
    // swapped counts show up in the saved file.
    InitNetData(3, 4, 2);
    Units(1).name = QStringLiteral("Київ-центр");
    Units(2).lon = 30.5f;
    Units(2).lat = 50.45f;
    // A negative value shows that the sign survives the 16-bit field.
    Units(3).flags = static_cast<int16_t>(-1);
    // Longer than the 20 characters of a unit name, so the save has to cut it, to "Дуже довга
    // назва ста".
    Units(4).name = QStringLiteral("Дуже довга назва станції, що не влазить");
    RadioSystems(2).name = QStringLiteral("Р-159");
    Nets(3).name = QStringLiteral("Третя мережа");
    Nets(2).MaxRelays = 4;
    // 129 does not fit a signed byte, so a table entry read back with a sign would come out as
    // -127.
    NetMember(2, 3) = 129;
    NetMemberSystem(1, 4) = 99;   // names no system: kept as read and written back
    NetMemberSystem(3, 2) = -3;
    NetMemberHeight(3, 1) = 12.5f;
    NetMemberAzimuth(1, 2) = 10004;   // points at unit 4
    NetMemberTilt(3, 4) = -25;
    // The icon byte holds the number less one, modulo 256: 300 becomes 299 and is stored as 43.
    SetUnitIcon(2, 300);
    // The line break inside the note has to come back as the same two characters, so notes cannot
    // be stored or parsed line by line.
    UnitNote(3) = QStringLiteral("перший рядок\r\nдругий");
    SystemAntenna(1) = QStringLiteral("Яґі.ant");
    SystemCableLoss(2) = 0.25f;
    NetExtraLoss(1) = 42.5;
    NetLineStyle = {1, 2, 3};
    PropParams.PropagationMode = 1;
    RadioSysFileIndex = 9;
    CoverageSettings.AntennaFile = QStringLiteral("ant.ant");
    CoverageSettings.MaxDistance = 70;
    CoverageSettings.AreaColor = 0x102030;
}

// Reads two bytes at any offset, aligned or not. There is no range check, so the caller must know
// that at + 2 lies within the array.
int16_t I16At(const QByteArray& b, qsizetype at) { return qFromLittleEndian<int16_t>(b.constData() + at); }

} // namespace

// The tests of the file itself: the map named in a fixture counts as found
// (a missing map has its own test beside the project loading).
class NetFile : public NetServicesTest {
protected:
    void SetUp() override
    {
        ignoreMissingFiles = true;
        NetServicesTest::SetUp();
    }
};

TEST_F(NetFile, SavedProjectAgreesWithTheIndependentParser)
{
    // One direction only: our writer produces the file and the python parser reads it, so an error
    // that our writer and reader share cannot hide here.
    REQUIRE_PYTHON();
    FillModel();
    MapFileName = QStringLiteral("Карта.map");
    LandHeightFile = QStringLiteral("висоти.dat");
    // An empty picture name would end the list early; names keep their case.
    openPictures = {QStringLiteral("Pic/X.BMP"), QStringLiteral("   "), QStringLiteral(" b.png ")};
    // Set beforehand so that the check after the save proves the save itself cleared it.
    NetModified = true;
    const QString path = testsupport::scratchDir() + QStringLiteral("/Proj.net");
    SaveNetFile(path);
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    ASSERT_TRUE(messages.empty()) << messages.front().first.toStdString();
    EXPECT_EQ(status, QStringLiteral("Proj.net було збережено"));
    EXPECT_FALSE(NetModified);

    const QByteArray bytes = testsupport::readBytes(path);
    ASSERT_GE(bytes.size(), 10);
    // The first four bytes are the mark, the float 4000 in little-endian order (0x457A0000). The
    // counts follow as 16-bit numbers: 3 nets, 4 units, 2 systems.
    EXPECT_EQ(bytes.left(10).toHex(' '), QByteArray("00 00 7a 45 03 00 04 00 02 00"));

    const QJsonObject p = Parse(path);
    // Left-over bytes would mean that the writer and the parser disagree on the length of some
    // item, even if all values below happened to match.
    EXPECT_EQ(p["rest"].toInt(), 0) << "the parser consumed the whole file";
    const QJsonArray units = Arr(p, "units");
    ASSERT_EQ(units.size(), 4);
    EXPECT_EQ(units[0].toObject()["name"].toString(), QStringLiteral("Київ-центр").leftJustified(20));
    EXPECT_EQ(units[3].toObject()["name"].toString(), QStringLiteral("Дуже довга назва ста"));
    EXPECT_FLOAT_EQ(float(units[1].toObject()["lon"].toDouble()), 30.5f);
    EXPECT_EQ(units[2].toObject()["flags"].toInt(), -1);
    EXPECT_EQ(Arr(p, "systems")[1].toObject()["name"].toString(), QStringLiteral("Р-159").leftJustified(30));
    EXPECT_EQ(Arr(p, "nets")[2].toObject()["name"].toString(), QStringLiteral("Третя мережа").leftJustified(30));
    EXPECT_EQ(Arr(p, "nets")[1].toObject()["MaxRelays"].toInt(), 4);
    // (net, unit) tables net index fastest: (n, u) at (u - 1) * nNets + (n - 1).
    EXPECT_EQ(Arr(p, "member")[(3 - 1) * 3 + (2 - 1)].toInt(), 129);
    // Net 1, unit 4 gives (4 - 1) * 3 + 0 = 9, the tenth entry. Unit index fastest would give
    // entry 3 instead.
    EXPECT_EQ(Arr(p, "msys")[(4 - 1) * 3 + (1 - 1)].toInt(), 99);
    EXPECT_EQ(Arr(p, "msys")[(2 - 1) * 3 + (3 - 1)].toInt(), -3);
    // Net 1, unit 1 was not set by FillModel, so this is the system number InitNetData gives each
    // pair.
    EXPECT_EQ(Arr(p, "msys")[0].toInt(), 1);
    EXPECT_FLOAT_EQ(float(Arr(p, "height")[(1 - 1) * 3 + (3 - 1)].toDouble()), 12.5f);
    EXPECT_EQ(Arr(p, "azimuth")[(2 - 1) * 3 + (1 - 1)].toInt(), 10004);
    EXPECT_EQ(Arr(p, "tilt")[(4 - 1) * 3 + (3 - 1)].toInt(), -25);
    const QJsonObject cov = p["coverage"].toObject();
    EXPECT_FLOAT_EQ(float(cov["MaxDistance"].toDouble()), 70);
    EXPECT_EQ(cov["AntennaFile"].toString(), QStringLiteral("ant.ant").leftJustified(20));
    EXPECT_EQ(cov["AreaColor"].toInt(), 0x102030);
    EXPECT_EQ(p["mapfile"].toString(), QStringLiteral("Карта.map"));
    // The blank name is dropped and " b.png " is trimmed, while the upper case of "Pic/X.BMP"
    // stays.
    EXPECT_EQ(Arr(p, "pictures"), (QJsonArray{QStringLiteral("Pic/X.BMP"), QStringLiteral("b.png")}));
    EXPECT_EQ(Arr(p, "icon")[1].toInt(), 299 % 256);
    EXPECT_FLOAT_EQ(float(Arr(p, "cable")[1].toDouble()), 0.25f);
    EXPECT_EQ(Arr(p, "linestyle"), (QJsonArray{1, 2, 3}));
    EXPECT_EQ(p["propmode"].toInt(), 1);
    EXPECT_DOUBLE_EQ(Arr(p, "extraloss")[0].toDouble(), 42.5);
    // The stored counts repeat the model's sizes: 2 antennas for 2 systems, 4 notes for 4 units,
    // tilt bounds 3 and 4 for nets and units. A reader stops at a count that disagrees, so a
    // writer must keep them equal.
    EXPECT_EQ(p["antenna_count"].toInt(), 2);
    EXPECT_EQ(Arr(p, "antennas"), (QJsonArray{QStringLiteral("Яґі.ant"), QString()}));
    EXPECT_EQ(p["note_count"].toInt(), 4);
    EXPECT_EQ(Arr(p, "notes")[2].toString(), QStringLiteral("перший рядок\r\nдругий"));
    EXPECT_EQ(Arr(p, "tilt_bounds"), (QJsonArray{3, 4}));
    EXPECT_EQ(p["marker"].toInt(), 4000);
    // 4000 is 0x0FA0, so as a 16-bit little-endian number it is a0 0f, unlike the float mark at
    // the start of the file.
    EXPECT_EQ(bytes.mid(p["marker_offset"].toInt(), 2).toHex(' '), QByteArray("a0 0f"));
    EXPECT_EQ(p["library"].toInt(), 9);
    EXPECT_EQ(p["clutter"].toString(), QStringLiteral("висоти.dat"));

    // A fixed name is code page 1251 on disk: 20 bytes that iconv turns back into the name.
    if (testsupport::haveTool(QStringLiteral("iconv"))) {
        const QString nameFile = testsupport::scratchDir() + QStringLiteral("/name.bin");
        // The first unit starts after the 10-byte header and its name after 24 bytes of numeric
        // fields; 24 + 20 makes the 44-byte record. The 10-letter name fills half the field and
        // blanks the rest.
        testsupport::writeBytes(nameFile, bytes.mid(10 + 24, 20));
        int code = -1;
        const QByteArray utf8 = testsupport::runProgram(
            QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP1251"), QStringLiteral("-t"), QStringLiteral("UTF-8"), nameFile}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(QString::fromUtf8(utf8), QStringLiteral("Київ-центр").leftJustified(20));
    }

    // Without picture windows the list is the terminating 00 00 alone.
    openPictures.clear();
    const QString path2 = testsupport::scratchDir() + QStringLiteral("/none.net");
    SaveNetFile(path2);
    const QByteArray b2 = testsupport::readBytes(path2);
    const QJsonObject p2 = Parse(path2);
    EXPECT_EQ(b2.mid(p2["picture_list_offset"].toInt(), 2).toHex(' '), QByteArray("00 00"));
    EXPECT_TRUE(Arr(p2, "pictures").isEmpty());
}

TEST_F(NetFile, LoadThenSaveGivesTheSameBytes)
{
    // The other direction: python writes, the program loads and saves, and the bytes must match.
    // The value checks in between tell a wrong reading from a wrong writing, which a byte
    // comparison alone cannot do.
    REQUIRE_PYTHON();
    const QString clutter = testsupport::scratchDir() + QStringLiteral("/landheight.dat");
    testsupport::writeBytes(clutter, "17,50\n");
    const QString fixture = MakeFixture(QStringLiteral("4000"), QStringLiteral("full.net"), {QStringLiteral("clutter"), clutter});
    GetClutterHeight(-1);   // the built-in tables
    // The built-in first height must differ from the 17 in the file, or the check after the load
    // would pass without the file having been read.
    ASSERT_NE(GetClutterHeight(0), 17);
    // The project's pictures are there, so they open and are saved again.
    const QString folder = QFileInfo(fixture).absolutePath();
    for (const QString& p : Model(3, 4, 2)["pictures"].toVariant().toStringList())
        WritePicture(folder + QLatin1Char('/') + p);
    LoadNetFile(fixture);
    ASSERT_TRUE(messages.empty()) << messages.front().first.toStdString();
    ExpectModelEquals(Model(3, 4, 2));
    ExpectTailEquals(Model(3, 4, 2));
    EXPECT_EQ(MapFileName, Model(3, 4, 2)["mapfile"].toString());
    EXPECT_EQ(CoverageSettings.AreaColor, 0x123456);
    // Loading a project also sets the remembered area colour, besides the one in the coverage
    // settings.
    EXPECT_EQ(RememberedAreaColor, 0x123456);
    // Item 26 names an existing file: it becomes the clutter table and the tables reload.
    EXPECT_EQ(LandHeightFile, clutter);
    EXPECT_EQ(settings.value(QStringLiteral("LandHeightFile")), clutter);
    EXPECT_EQ(GetClutterHeight(0), 17) << "the clutter table was read";
    GetClutterHeight(-1);

    const QString again = testsupport::scratchDir() + QStringLiteral("/again.net");
    SaveNetFile(again);
    // The whole file is compared, so padding, counts and the order of items are covered as well as
    // the values. The save takes its picture list from the windows opened by the load.
    EXPECT_EQ(testsupport::readBytes(again), testsupport::readBytes(fixture));
    // and once more from our own file
    LoadNetFile(again);
    const QString third = testsupport::scratchDir() + QStringLiteral("/third.net");
    // The list is set by hand, so this save does not depend on which pictures could be opened for
    // again.net.
    openPictures = Model(3, 4, 2)["pictures"].toVariant().toStringList();
    SaveNetFile(third);
    EXPECT_EQ(testsupport::readBytes(third), testsupport::readBytes(again));
}

// A clutter table the project names relatively (beside it, or in a folder below
// it) is the project's own, whatever folder is current (one holding a table of
// the same names): it is read from the project's folder, nothing is said of it,
// and a save writes its name as the project spells it, the bytes as they were.
TEST_F(NetFile, ARelativeClutterTableIsTheProjectsAndKeepsItsSpelling)
{
    REQUIRE_PYTHON();
    // One name lies beside the project and one in a subfolder, as the two spellings could be
    // resolved differently.
    for (const QString& stored : {QStringLiteral("land.dat"), QStringLiteral("tables/land.dat")}) {
        SCOPED_TRACE(stored.toStdString());
        const QString elsewhere = testsupport::scratchDir();
        QDir().mkpath(elsewhere + QStringLiteral("/tables"));
        // The decoy in the current folder starts with 31 and the project's own table with 17, so
        // the height read tells which of the two files was taken.
        ASSERT_TRUE(testsupport::writeBytes(elsewhere + QLatin1Char('/') + stored, "31,50\n"));
        const QString fixture = MakeFixture(QStringLiteral("4000"), QStringLiteral("relative.net"),
                                            {QStringLiteral("clutter"), stored});
        const QString folder = QFileInfo(fixture).absolutePath();
        QDir().mkpath(folder + QStringLiteral("/tables"));
        ASSERT_TRUE(testsupport::writeBytes(folder + QLatin1Char('/') + stored, "17,50\n"));
        for (const QString& p : Model(3, 4, 2)["pictures"].toVariant().toStringList())
            WritePicture(folder + QLatin1Char('/') + p);
        // The current folder belongs to the whole process. It is put back straight after the load,
        // before any check, so that later tests and relative paths are not affected.
        const QString before = QDir::currentPath();
        QDir::setCurrent(elsewhere);
        messages.clear();
        // Dropping the table of the round before keeps its 17 from passing for a table read in
        // this round.
        GetClutterHeight(-1);
        LoadNetFile(fixture);
        QDir::setCurrent(before);
        EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
        // In memory the name is the resolved path in the project's folder. Only the save turns it
        // back into the stored spelling, which the byte comparison below proves.
        EXPECT_EQ(QDir::cleanPath(LandHeightFile), QDir::cleanPath(folder + QLatin1Char('/') + stored));
        EXPECT_EQ(GetClutterHeight(0), 17) << "the project's own table was read";
        // Saved into the same folder as the fixture, since a relative name keeps its meaning only
        // there.
        const QString again = folder + QStringLiteral("/again.net");
        SaveNetFile(again);
        EXPECT_EQ(testsupport::readBytes(again), testsupport::readBytes(fixture)) << "the name as the project spells it";
        GetClutterHeight(-1);
    }
}

// A clutter table whose stored folder is gone (a drive that is away) is taken from
// the program folder by its name, and the load says so once, naming both files:
// also when what is taken is the program's own table, whose heights may be others.
TEST_F(NetFile, ClutterTableTakenFromTheProgramFolderIsToldOnce)
{
    REQUIRE_PYTHON();
    const QString programFolder = testsupport::scratchDir() + QStringLiteral("/program");
    QDir().mkpath(programFolder);
    SetProgramFolder(programFolder);
    // The two cases store different paths, so the second must be reported although the first
    // already was: telling once goes by file, not by run of the program.
    const struct {
        const char* what;
        QString name, stored;
    } cases[] = {
        {"a table of its own name", QStringLiteral("міські.dat"), QStringLiteral("/no-such-folder/міські.dat")},
        {"the program's own table", QStringLiteral("landheight.dat"), QStringLiteral("/away-drive/tables/landheight.dat")},
    };
    ignoreMissingFiles = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString found = programFolder + QLatin1Char('/') + c.name;
        testsupport::writeBytes(found, "23,50\n");
        const QString fixture = MakeFixture(QStringLiteral("4000"), QStringLiteral("moved.net"), {QStringLiteral("clutter"), c.stored});
        for (int load = 0; load < 2; ++load) {
            SCOPED_TRACE(load);
            // Cleared before each load, so the second pass sees only what the second load says.
            messages.clear();
            LoadNetFile(fixture);
            EXPECT_EQ(LandHeightFile, found);
            EXPECT_EQ(GetClutterHeight(0), 23) << "the table found was read";
            QStringList told;
            // Only messages that name the stored path are counted, so other messages of the load
            // do not disturb the count.
            for (const auto& m : messages.list())
                if (m.first.contains(c.stored))
                    told << m.first;
            if (load == 0) {
                ASSERT_EQ(told.size(), 1);
                EXPECT_TRUE(told[0].contains(found)) << told[0].toStdString();
            } else {
                EXPECT_TRUE(told.isEmpty()) << "told once";
            }
        }
        // The table is removed after its case, so the next case can only find its own.
        QFile::remove(found);
    }
    GetClutterHeight(-1);
}

TEST_F(NetFile, ReadsOlderLayouts)
{
    // Each layout is loaded through LoadNetFile, so the recognition of the layout is covered along
    // with its reader. The blocks share one model, and each load has to replace what the load
    // before it left.
    REQUIRE_PYTHON();
    {
        SCOPED_TRACE("3000: one byte per system number");
        LoadNetFile(MakeFixture(QStringLiteral("3000"), QStringLiteral("v3.net")));
        ExpectModelEquals(Model(3, 4, 2));
        ExpectTailEquals(Model(3, 4, 2));
    }
    {
        SCOPED_TRACE("2000: fixed sizes, per-net interleaving, then the common items");
        LoadNetFile(MakeFixture(QStringLiteral("2000"), QStringLiteral("v2.net")));
        // This layout has no variable sizes: the model is always 25 nets, 50 units and 25 systems,
        // whatever part of it is used.
        const QJsonObject m = Model(25, 50, 25);
        ExpectModelEquals(m);
        ExpectTailEquals(m);
        EXPECT_EQ(MapFileName, m["mapfile"].toString());
    }
    {
        SCOPED_TRACE("legacy: map path first, longitudes west positive");
        // Values other than the defaults, so that the check at the end of this block proves the
        // load reset them.
        NetLineStyle = {1, 2, 3};
        LoadNetFile(MakeFixture(QStringLiteral("legacy"), QStringLiteral("old.net")));
        ASSERT_TRUE(messages.empty()) << messages.front().first.toStdString();
        QJsonObject m = Model(25, 50, 25);
        EXPECT_EQ(MapFileName, m["mapfile"].toString());
        ExpectModelEquals(m, false);   // the fixture stored -lon, the reader negated it back
        EXPECT_FLOAT_EQ(Units(1).lon, 10.5f);
        // The layout ends after units, systems and nets. Membership therefore stays 0 and each
        // system number 1, as for a new model.
        for (int16_t v : NetMember.raw()) EXPECT_EQ(v, 0);
        for (int16_t v : NetMemberSystem.raw()) EXPECT_EQ(v, 1);
        ExpectTailDefaults();
        EXPECT_EQ(NetLineStyle, (std::array<uint8_t, 3>{175, 181, 129}));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(NetFile, LegacyLongitudeIsNegated)
{
    // Hand-made legacy file: empty map path, unit 1 stored at longitude 73.5.
    QByteArray b(2 + 50 * 44 + 25 * 50 + 25 * 72, '\0');
    // With a map path length of 0 the first unit starts at byte 2, and its longitude is the first
    // field of the record.
    const float lon = 73.5f;
    uint32_t bits;
    // The float goes through its bit pattern so that it can be written in little-endian order on
    // any machine.
    std::memcpy(&bits, &lon, 4);
    qToLittleEndian(bits, b.data() + 2);
    ASSERT_TRUE(ReadNetFileBytes(b).ok);
    EXPECT_FLOAT_EQ(Units(1).lon, -73.5f);
}

TEST_F(NetFile, GarbageIsNotTakenForTheUnmarkedOldestLayout)
{
    // Random blobs of 70,000 bytes (a fixed seed): none reads as a project, and
    // the model stays as it was.
    QRandomGenerator random(20);
    int taken = 0;
    for (int k = 0; k < 160; ++k) {
        QByteArray blob(70000, Qt::Uninitialized);
        // The generator fills whole 32-bit words: 70,000 bytes are exactly 17,500 of them, so no
        // byte of the uninitialized array is left unset.
        random.fillRange(reinterpret_cast<quint32*>(blob.data()), blob.size() / 4);
        // Set again in each round, as a blob that did read would have replaced the model and the
        // name with it.
        Units(1).name = QStringLiteral("сторож");
        const NetFileReadResult r = ReadNetFileBytes(blob);
        // The oldest layout has no mark, so whatever matches no known mark is tried as that. Only
        // the plausibility of its contents can turn it down.
        if (r.ok && r.kind == NetFileKind::Legacy)
            ++taken;
        if (!r.ok && r.kind == NetFileKind::Legacy) {
            EXPECT_TRUE(r.error.startsWith(QStringLiteral("Файл мережі пошкоджено"))) << r.error.toStdString();
            EXPECT_EQ(Units(1).name, QStringLiteral("сторож"));
        }
    }
    EXPECT_EQ(taken, 0);

    // A plausible old file still reads: a map path, named stations on the globe.
    const QByteArray map = "C:\\A.MAP";
    // The path has 8 characters, so the stations begin at 2 + 8 = 10.
    const int units = 2 + int(map.size());   // where the stations begin
    // Stations, systems and nets have fixed sizes here, 2200 + 1250 + 1800 bytes, which makes 5260
    // with the path. The other records stay zero, and the successful read below shows that zero
    // bytes in a name are accepted.
    QByteArray b(units + 50 * 44 + 25 * 50 + 25 * 72, '\0');
    qToLittleEndian<int16_t>(int16_t(map.size()), b.data());
    std::memcpy(b.data() + 2, map.constData(), size_t(map.size()));
    std::memcpy(b.data() + units + 24, "\xCA\xE8\xBF\xE2                ", 20);   // "Київ", blank padded
    const NetFileReadResult r = ReadNetFileBytes(b);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.mapFile, QStringLiteral("C:\\A.MAP"));
    EXPECT_EQ(Units(1).name.trimmed(), QStringLiteral("Київ"));

    // One station off the globe, or a control character in a name: refused.
    QByteArray off = b;
    // Latitude is the second float of the record, hence the offset of 4, and 123 is beyond the 90
    // degrees a latitude can reach.
    const float lat = 123.0f;
    std::memcpy(off.data() + units + 4, &lat, 4);
    EXPECT_FALSE(ReadNetFileBytes(off).ok);
    QByteArray ctl = b;
    // Byte 5 of the name was a blank, so this character is the only difference from the file that
    // reads.
    ctl[units + 24 + 5] = '\x07';
    EXPECT_FALSE(ReadNetFileBytes(ctl).ok);
}

// A map file given the project ending holds no project: it is refused as a map
// file, and never becomes the project that a save would then write over it.
TEST_F(NetFile, MapFileMarkIsRefusedAsAMapFile)
{
    REQUIRE_PYTHON();
    // A known unit name, project name and modified flag are set first, as the checks after the
    // refusal are about all three staying as they were.
    Units(1).name = QStringLiteral("сторож");
    NetFileName = QStringLiteral("before.net");
    NetModified = true;
    const QString path = MakeFixture(QStringLiteral("5000"), QStringLiteral("map.net"));
    const QByteArray map = testsupport::readBytes(path);
    LoadNetFile(path);
    EXPECT_EQ(Units(1).name, QStringLiteral("сторож"));
    EXPECT_EQ(NetFileName, QStringLiteral("before.net"));
    EXPECT_FALSE(settings.contains(QStringLiteral("LastProject")));
    EXPECT_TRUE(recent.isEmpty());
    // The refusal must not clear the flag, or the unsaved changes of the project still open would
    // be forgotten.
    EXPECT_TRUE(NetModified);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("файл карти"))) << messages[0].first.toStdString();
    EXPECT_EQ(messages[0].second, 16);
    EXPECT_TRUE(ops.isEmpty());
    EXPECT_EQ(testsupport::readBytes(path), map);
}

TEST_F(NetFile, FileCutAfterThePictureListKeepsTheRestAtDefaults)
{
    REQUIRE_PYTHON();
    // Three values that differ from the defaults: the first two must be reset by the load although
    // the file does not reach them, the third must stay.
    PropParams.PropagationMode = 2;
    NetLineStyle = {1, 2, 3};
    RadioSysFileIndex = 5;
    const QString path = MakeFixture(QStringLiteral("4000"), QStringLiteral("cut.net"), {QStringLiteral("cut")});
    WritePicture(QFileInfo(path).absolutePath() + QStringLiteral("/pic/Перша.bmp"));
    LoadNetFile(path);
    // A file that ends after the picture list is a complete project, not a damaged one, so nothing
    // is reported.
    EXPECT_TRUE(messages.empty());
    ExpectModelEquals(Model(3, 4, 2));
    ExpectTailDefaults();
    EXPECT_EQ(PropParams.PropagationMode, 0);
    EXPECT_EQ(NetLineStyle, (std::array<uint8_t, 3>{175, 181, 129}));
    EXPECT_EQ(RadioSysFileIndex, 5);   // not read, not a table: unchanged
    // The pictures of the list are opened after the map.
    EXPECT_TRUE(PictureOpen(QStringLiteral("pic/Перша.bmp")));
}

TEST_F(NetFile, MismatchingCountStopsTheOptionalItems)
{
    REQUIRE_PYTHON();
    // A value unlike the one in the fixture, so a reader that ran on to the library number would
    // be noticed.
    RadioSysFileIndex = 5;
    // Item 19's count is wrong and the first antenna name is as long as nUnits: a
    // reader that went on from there would take it for the note count of item 21.
    LoadNetFile(MakeFixture(QStringLiteral("4000"), QStringLiteral("mismatch.net"), {QStringLiteral("mismatch")}));
    // A wrong count in the optional part ends the reading quietly; what was read before it is
    // kept.
    EXPECT_TRUE(messages.empty());
    const QJsonObject m = Model(3, 4, 2);
    ExpectModelEquals(m);
    // items 13-18 were read
    EXPECT_EQ(PropParams.PropagationMode, 2);
    EXPECT_DOUBLE_EQ(NetExtraLoss(2), 25.0);
    // 19 onward were not
    for (const QString& v : UnitNote.raw()) EXPECT_TRUE(v.isEmpty());
    for (const QString& v : SystemAntenna.raw()) EXPECT_TRUE(v.isEmpty());
    for (int16_t v : NetMemberAzimuth.raw()) EXPECT_EQ(v, 0);
    for (int16_t v : NetMemberTilt.raw()) EXPECT_EQ(v, 0);
    EXPECT_EQ(RadioSysFileIndex, 5);
}

TEST_F(NetFile, NegativeTextCountInTheOptionalItemsEndsReading)
{
    REQUIRE_PYTHON();
    RadioSysFileIndex = 5;
    LoadNetFile(MakeFixture(QStringLiteral("4000"), QStringLiteral("neg.net"), {QStringLiteral("negative")}));
    EXPECT_TRUE(messages.empty());
    // The propagation mode comes before the negative count, so it was still read, while the items
    // behind it keep their defaults.
    EXPECT_EQ(PropParams.PropagationMode, 2);
    for (int16_t v : NetMemberAzimuth.raw()) EXPECT_EQ(v, 0);
    for (const QString& v : UnitNote.raw()) EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(RadioSysFileIndex, 5);
}

TEST_F(NetFile, UntrustedCountsAreRejectedBeforeAnythingChanges)
{
    REQUIRE_PYTHON();
    const QByteArray good = testsupport::readBytes(MakeFixture(QStringLiteral("4000"), QStringLiteral("g.net")));
    struct Case {
        const char* what;
        int16_t nets, units, systems;
    };
    // Each case breaks the counts in another way. With 32767 nets and units a single table would
    // have 1,073,676,289 entries, so the sizes have to be compared with the file length before the
    // model is resized.
    const Case cases[] = {{"no nets", 0, 4, 2},        {"negative units", 3, -1, 2}, {"no systems", 3, 4, 0},
                          {"huge counts", 32767, 32767, 32767}, {"more units than the file holds", 3, 400, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A model of 2, 2, 2 differs in size from the file, so a resize before the rejection would
        // show in Units.Upper().
        InitNetData(2, 2, 2);
        Units(1).name = QStringLiteral("сторож");
        QByteArray b = good;
        // The counts are 16-bit numbers at bytes 4, 6 and 8, behind the four-byte mark. The type
        // of the fields makes each call write two bytes only.
        qToLittleEndian(c.nets, b.data() + 4);
        qToLittleEndian(c.units, b.data() + 6);
        qToLittleEndian(c.systems, b.data() + 8);
        const QString path = testsupport::scratchDir() + QStringLiteral("/bad.net");
        testsupport::writeBytes(path, b);
        messages.clear();
        ops.clear();
        LoadNetFile(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].second, 16);
        EXPECT_FALSE(messages[0].first.isEmpty());
        EXPECT_EQ(Units.Upper(), 2);
        EXPECT_EQ(Units(1).name, QStringLiteral("сторож"));
        EXPECT_TRUE(ops.isEmpty()) << "no after-load steps";
    }

    // A negative map-file count marks the file as damaged.
    QByteArray b = good;
    // Header, 4 units, 2 systems, the member and system tables (3 * 4 pairs of one and two bytes),
    // 3 nets and 74 more bytes: 612 in all. The sum holds only for a fixture of 3 nets, 4 units
    // and 2 systems.
    const qsizetype mapAt = 10 + 4 * 44 + 2 * 50 + 12 + 24 + 3 * 72 + 74;
    // The explicit type matters: a bare -2 is an int and would overwrite four bytes.
    qToLittleEndian<int16_t>(-2, b.data() + mapAt);
    const NetFileReadResult r = ReadNetFileBytes(b);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());

    // A negative count in the picture list ends the list like the 00 00 does.
    const QJsonObject p = Parse(MakeFixture(QStringLiteral("4000"), QStringLiteral("g2.net")));
    b = good;
    // Behind the two entries of the list, each a two-byte length and its text of 13 and 9 bytes:
    // 26 bytes from the start of the list.
    const qsizetype end = p["picture_list_offset"].toInt() + 2 + 13 + 2 + 9;
    // Confirms that the offset really hits the terminating zero before it is overwritten; with
    // other picture names the sum above would be wrong.
    ASSERT_EQ(I16At(b, end), 0);
    qToLittleEndian<int16_t>(-7, b.data() + end);
    const NetFileReadResult r2 = ReadNetFileBytes(b);
    EXPECT_TRUE(r2.ok);
    EXPECT_EQ(r2.pictures.size(), 2);
    // The library number lies behind the picture list, so the 7 shows that the negative count took
    // two bytes like the zero does and the later items were still read in step.
    EXPECT_EQ(RadioSysFileIndex, 7);
}

TEST_F(NetFile, ProjectThatFailsToLoadIsNotTheCurrentOne)
{
    REQUIRE_PYTHON();
    const QByteArray good = testsupport::readBytes(MakeFixture(QStringLiteral("4000"), QStringLiteral("ok.net")));
    const QString dir = testsupport::scratchDir();
    QByteArray damaged = good;
    qToLittleEndian<int16_t>(-1, damaged.data() + 6);   // a negative unit count
    testsupport::writeBytes(dir + QStringLiteral("/damaged.net"), damaged);
    // 40 bytes hold the header and 30 bytes of the first 44-byte unit record, so the counts are
    // sound but the data is not there.
    testsupport::writeBytes(dir + QStringLiteral("/truncated.net"), good.left(40));
    const QString names[] = {dir + QStringLiteral("/damaged.net"), dir + QStringLiteral("/truncated.net"),
                             dir + QStringLiteral("/missing.net")};
    for (const QString& path : names) {
        SCOPED_TRACE(path.toStdString());
        // The state is set again for each file, so one that wrongly became current cannot hide
        // behind the round before.
        NetFileName = QStringLiteral("/p/before.net");
        CoverageFileName = QStringLiteral("/p/before.cov");
        settings.clear();
        recent.clear();
        messages.clear();
        LoadNetFile(path);
        EXPECT_EQ(NetFileName, QStringLiteral("/p/before.net"));
        EXPECT_EQ(CoverageFileName, QStringLiteral("/p/before.cov"));
        EXPECT_TRUE(recent.isEmpty()) << "the recent list (and the caption with it) is not touched";
        EXPECT_FALSE(settings.contains(QStringLiteral("LastProject")));
        ASSERT_EQ(messages.size(), 1u);
        // The message has to name the path that failed, as the current project keeps its own name.
        EXPECT_TRUE(messages[0].first.contains(path)) << messages[0].first.toStdString();
    }
}

TEST_F(NetFile, TruncatedAndGarbageFilesNeverReadOutOfBounds)
{
    REQUIRE_PYTHON();
    const QByteArray good = testsupport::readBytes(MakeFixture(QStringLiteral("4000"), QStringLiteral("t.net")));
    const QJsonObject p = Parse(MakeFixture(QStringLiteral("4000"), QStringLiteral("t2.net")));
    const int listAt = p["picture_list_offset"].toInt();
    // Each possible length is tried, so a cut falls on the boundaries between items as well as in
    // the middle of a number or a name.
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        const NetFileReadResult r = ReadNetFileBytes(good.left(cut));
        // Up to the picture list all items are mandatory. From there on a cut may succeed or fail,
        // but a failure has to carry a message.
        if (cut < listAt) {
            EXPECT_FALSE(r.ok) << cut;   // a mandatory item is missing
        }
        if (!r.ok) {
            EXPECT_FALSE(r.error.isEmpty()) << cut;
        }
    }
    // Garbage after a valid mark and counts.
    uint32_t seed = 12345;
    // The seed is fixed and unsigned arithmetic wraps, so each run tries the same data. The first
    // round has 12345 % 1200 = 345 garbage bytes behind the 10-byte header.
    for (int round = 0; round < 200; ++round) {
        QByteArray b = good.left(10);
        const int len = int(seed % 1200);
        for (int i = 0; i < len; ++i) {
            // Bytes are taken from bit 16 upwards, since the low bits of such a generator repeat
            // after short periods.
            seed = seed * 1103515245u + 12345u;
            b.append(char(seed >> 16));
        }
        // The result is ignored: what counts is that the reader returns, whatever the data says.
        ReadNetFileBytes(b);
        // Unless the new byte is 0, the mark is broken and the first two bytes become a map path
        // length of 1 to 255.
        b[0] = char(seed);   // also as a legacy layout
        ReadNetFileBytes(b);
    }
    SUCCEED();
}

TEST_F(NetFile, TooShortFileIsReportedWithoutTouchingTheModel)
{
    // Nothing at all, half a mark, a 4000 mark with one count, a 2000 mark alone, and 3000 bytes
    // without a mark, fewer than the oldest layout needs. The lengths are given because a zero
    // byte would otherwise end the text.
    for (const QByteArray& b : {QByteArray(), QByteArray("\x00\x00", 2), QByteArray("\x00\x00\x7a\x45\x01\x00", 6),
                                QByteArray("\x00\x00\xfa\x44", 4), QByteArray(3000, '\x01')}) {
        InitNetData(2, 2, 2);
        Units(1).name = QStringLiteral("сторож");
        const NetFileReadResult r = ReadNetFileBytes(b);
        EXPECT_FALSE(r.ok) << b.size();
        // modelSized tells whether the read got as far as resizing the model, so it must be false
        // when the old contents are still in place.
        EXPECT_FALSE(r.modelSized);
        EXPECT_EQ(Units(1).name, QStringLiteral("сторож"));
    }
}

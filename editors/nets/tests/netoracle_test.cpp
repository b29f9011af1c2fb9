// The network properties window against outside oracles: the pointed antenna
// direction against GeodSolve and CartConvert, a pasted net read back from the
// project file by the independent reader netfmt.py.
#include "netfixture.h"

#include "network/netproject.h"
#include "testing/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

TEST_F(NetProject, PointedDirectionMatchesGeodesicOracles)
{
    if (!testsupport::haveTool("GeodSolve") || !testsupport::haveTool("CartConvert"))
        GTEST_SKIP() << "GeodSolve / CartConvert not installed";
    // Bravo (own height 12.5 m) points at Charlie on a hill, then at Alpha.
    Units(3).elevation = 1500;
    frmNet* w = Open();
    w->Command4[2]->click();
    w->List2->setCurrentRow(1);
    for (int target : {3, 1}) {
        w->Combo5->setCurrentIndex(target);
        emit w->Combo5->activated(target);
        ASSERT_EQ(NetMemberAzimuth(1, 2), 10000 + target);
        const UnitRecord& a = Units(2);
        const UnitRecord& b = Units(target);
        // Azimuth on the sphere the link computations use.
        const QByteArray geod = testsupport::runProgram(
            "GeodSolve", {"-i", "-e", "6371000", "0"}, nullptr,
            QString("%1 %2 %3 %4\n").arg(double(a.lat), 0, 'f', 7).arg(double(a.lon), 0, 'f', 7)
                .arg(double(b.lat), 0, 'f', 7).arg(double(b.lon), 0, 'f', 7).toLatin1());
        const QList<QByteArray> g = geod.simplified().split(' ');
        ASSERT_GE(g.size(), 1);
        double az = g[0].toDouble();
        if (az < 0)
            az += 360;
        EXPECT_NEAR(QLocale().toDouble(w->Text24->text()), az, 0.05 + 1e-3) << target;
        // Elevation angle in the local frame of Bravo's antenna.
        const double hA = double(a.elevation) + 12.5;
        const double hB = double(b.elevation) + double(RadioSystems(NetMemberSystem(1, target)).AntennaHeight);
        const QByteArray cart = testsupport::runProgram(
            "CartConvert",
            {"-l", QString::number(double(a.lat), 'f', 7), QString::number(double(a.lon), 'f', 7), QString::number(hA)},
            nullptr,
            QString("%1 %2 %3\n").arg(double(b.lat), 0, 'f', 7).arg(double(b.lon), 0, 'f', 7).arg(hB).toLatin1());
        const QList<QByteArray> c = cart.simplified().split(' ');
        ASSERT_GE(c.size(), 3);
        const double e = c[0].toDouble(), n = c[1].toDouble(), up = c[2].toDouble();
        const double el = std::atan2(up, std::hypot(e, n)) * 180 / M_PI;
        // Both ends stand on one radius, so the angle is the local frame's, whatever
        // the direction of the path.
        EXPECT_NEAR(QLocale().toDouble(w->Text25->text()), el, 0.01) << target;
    }
}

TEST_F(NetProject, PastedNetReadBackFromTheProjectFile)
{
    NetExtraLoss(1) = 4.5;
    NetMemberTilt(1, 2) = 33;
    frmNet* w = Open();
    w->Command5->click();
    w->List1->setCurrentRow(2);
    w->Command6->click();
    w->Command1->click();
    const QString path = testsupport::scratchDir() + QStringLiteral("/paste.net");
    SaveNetFile(path);
    int code = -1;
    const QByteArray json = testsupport::runProgram(
        "python3", {QStringLiteral(OVX_SOURCE_DIR "/network/tests/data/netfmt.py"), "parse", path}, &code);
    ASSERT_EQ(code, 0);
    const QJsonObject it = QJsonDocument::fromJson(json).object();
    const QJsonArray nets = it["nets"].toArray();
    ASSERT_EQ(nets.size(), 3);
    EXPECT_EQ(nets[2].toObject()["name"].toString(), nets[0].toObject()["name"].toString());
    for (const char* key : {"FreqMin", "FreqMax", "Polarization", "Climate", "VariabilityMode", "Topology"})
        EXPECT_EQ(nets[2].toObject()[key], nets[0].toObject()[key]) << key;
    EXPECT_EQ(it["extraloss"].toArray()[2].toDouble(), 4.5);
    EXPECT_EQ(it["extraloss"].toArray()[0].toDouble(), 4.5);
    const int nn = 3;
    for (const char* table : {"member", "msys", "height", "azimuth", "tilt"}) {
        const QJsonArray t = it[table].toArray();
        ASSERT_EQ(t.size(), 12) << table;
        for (int u = 1; u <= 4; ++u)
            EXPECT_EQ(t[(u - 1) * nn + 2], t[(u - 1) * nn + 0]) << table << " unit " << u;
    }
    EXPECT_EQ(it["tilt"].toArray()[(2 - 1) * nn + 2].toInt(), 33);
    EXPECT_EQ(it["member"].toArray()[(2 - 1) * nn + 2].toInt(), 0x81);
}

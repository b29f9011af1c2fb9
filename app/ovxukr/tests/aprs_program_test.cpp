// The APRS feed as the program runs it: with APRS on in the settings the start-up
// connects, the main window's timer takes the stations in, and closing the main
// window ends the connection.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "live/aprs.h"
#include "live/sockets.h"
#include "live/ui/aprswindow.h"
#include "platform/registry.h"
#include "runtime/commandindex.h"
#include "terrain/mapmodel.h"
#include "network/netmodel.h"
#include "runtime/wiring.h"
#include "shell/timer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

class AprsProgram : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        BindMainProgram();
        savedMap = MapRecord;
        ClearAprsStations();
        AprsNextUnit = 0;
    }
    void TearDown() override
    {
        StopSockets();
        WindowShownHook = nullptr;
        MapRecord = savedMap;
        AprsSettings = {};
        ClearAprsStations();
        AprsNextUnit = 0;
        ShellRun::TearDown();
    }
    MapRecordType savedMap;
};

}  // namespace

TEST_F(AprsProgram, StartConnectsAndTheTimerPlacesStations)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    SetRegistry("AprsMode", "3");
    SetRegistry("AprsHost", "127.0.0.1");
    SetRegistry("AprsPort", QString::number(server.serverPort()));
    SetRegistry("AprsMinUnit", "2");
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(MainForm);
    EXPECT_TRUE(UnassignedHooks().filter(QStringLiteral("Aprs")).isEmpty()) << UnassignedHooks().join('\n').toStdString();
    EXPECT_EQ(StatusText, QStringLiteral("Прослуховування вузла Packet"));
    ASSERT_GT(AprsSocket, 0);
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    for (int i = 0; i < 100 && peer->bytesAvailable() < 36; ++i)
        peer->waitForReadyRead(50);
    EXPECT_TRUE(peer->readAll().contains("user nocall pass -1 vers ovx " OVX_PROGRAM_VERSION " filter t/p\r\n"));

    InitNetData(1, 5, 1);
    for (UnitRecord& u : Units.raw())
        u = {};
    peer->write("NOCALL-9>APRS,TCPIP*,qAC,T2TEST:!4903.50N/07201.75W>Test\r\n");
    ASSERT_TRUE(peer->waitForBytesWritten(2000));
    double now = 1000;
    for (int i = 0; i < 100 && HeardCall.isEmpty(); ++i) {
        TimerTick(now += 0.2);
        QThread::msleep(10);
    }
    ASSERT_EQ(HeardCall, QStringList({QStringLiteral("NOCALL-9")}));
    const int unit = FindUnitByName(QStringLiteral("NOCALL-9"));
    EXPECT_EQ(unit, 2);
    EXPECT_NEAR(Units(2).lat, 49.058333, 1e-5);
    EXPECT_EQ(StatusText, QStringLiteral("[NOCALL-9] Test\r"));

    QueuePromptButton(MsgAnswer::Yes);
    MainForm->close();
    EXPECT_EQ(AprsSocket, -1);
    EXPECT_TRUE(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(2000));
}

TEST_F(AprsProgram, DefaultSettingsDoNotConnect)
{
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(AprsSocket, -1);
    EXPECT_NE(StatusText, QStringLiteral("Неможливо підключитися до вузла Packet"));
}

namespace {

bool HasSetting(const QString& key)
{
    bool found = false;
    RegistryGet(QString::fromLatin1(kRegistryApp), QString::fromLatin1(kRegistrySection), key, QString(), &found);
    return found;
}

AprsReport Heard(const QString& call, float lat, float lon, int symbol)
{
    AprsReport r;
    r.Source = call;
    r.Lat = lat;
    r.Lon = lon;
    r.Symbol = symbol;
    r.HasPosition = true;
    return r;
}

}  // namespace

TEST_F(AprsProgram, WindowEditsTheSettingsAndTheHistory)
{
    ASSERT_EQ(Start(), 0);
    InitNetData(1, 20, 1);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    AprsSettings.AprsHost = QStringLiteral("127.0.0.1");
    AprsSettings.AprsMinUnit = 10;
    MapRecord.lat = 45.5f;
    MapRecord.lon = -73.5f;
    MapRecord.size = 49.6f;
    QStringList shown;
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow how) {
        shown << name;
        auto* d = qobject_cast<frmAPRS*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(how, WindowShow::Modal);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Параметри APRS"));
        EXPECT_EQ(d->Combo1->count(), 0);  // first use: no history
        EXPECT_EQ(d->Combo1->currentText(), QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(d->List1->isEnabled());
        EXPECT_EQ(d->List2->count(), 20);
        EXPECT_EQ(d->List2->item(9)->checkState(), Qt::Checked);
        EXPECT_EQ(d->List2->item(8)->checkState(), Qt::Unchecked);
        d->List2->item(6)->setCheckState(Qt::Checked);  // unit 7
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(d->List2->item(k)->checkState(), k >= 6 ? Qt::Checked : Qt::Unchecked) << k;
        d->Command7->click();
        EXPECT_EQ(d->Text1->text(), QStringLiteral("t/p"));
        d->Command8->click();
        EXPECT_EQ(d->Text1->text(), QStringLiteral("r/45.5/-73.5/51"));
        d->Check1->setChecked(true);
        EXPECT_TRUE(d->List1->isEnabled());
        d->Text2->setText(QString::number(server.serverPort()));
        d->Command1->click();
        EXPECT_EQ(d->Combo1->count(), 1);
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(shown, QStringList{"frmAPRS"});
    EXPECT_EQ(AprsSettings.AprsMode, 3);  // path drawing stays on
    EXPECT_EQ(AprsSettings.AprsMinUnit, 7);
    EXPECT_EQ(AprsSettings.AprsPort, server.serverPort());
    EXPECT_EQ(AprsSettings.AprsServerFilter, QStringLiteral("r/45.5/-73.5/51"));
    EXPECT_GT(AprsSocket, 0);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_TRUE(HasSetting(QStringLiteral("AprsHost%1").arg(n))) << n;
        EXPECT_TRUE(HasSetting(QStringLiteral("AprsPort%1").arg(n))) << n;
    }

    // The toolbar button opens it too; Apply with APRS off keeps host, port and pool
    // start, stores the filter and closes the connection.
    WindowShownHook = [&](const QString& name, QObject* w, WindowShow) {
        shown << name;
        auto* d = qobject_cast<frmAPRS*>(w);
        EXPECT_EQ(d->Combo1->count(), 1);
        d->Check1->setChecked(false);
        d->Combo1->setEditText(QStringLiteral("elsewhere"));
        d->Text2->setText(QStringLiteral("1"));
        d->List2->item(2)->setCheckState(Qt::Checked);
        d->Text1->setText(QStringLiteral(" t/p "));
        d->Command1->click();
        d->Command5->click();
    };
    MainForm->RunToolbarCommand(60);
    EXPECT_EQ(shown, QStringList({"frmAPRS", "frmAPRS"}));
    EXPECT_EQ(AprsSettings.AprsHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(AprsSettings.AprsPort, server.serverPort());
    EXPECT_EQ(AprsSettings.AprsMinUnit, 7);
    EXPECT_EQ(AprsSettings.AprsServerFilter, QStringLiteral("t/p"));
    EXPECT_EQ(AprsSocket, -1);
}

TEST_F(AprsProgram, WindowGivesClearsAndReplays)
{
    ASSERT_EQ(Start(), 0);
    InitNetData(1, 50, 1);
    AprsSettings.AprsMode = 3;
    AprsSettings.AprsMinUnit = 10;
    AprsSettings.AprsServerFilter = QStringLiteral("t/p");
    for (const char* call : {"AAA", "BBB", "CCC"})
        PlaceAprsStation(Heard(QString::fromLatin1(call), 45, -73, 26));
    Units(5).flags = 0x7;
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        auto* d = qobject_cast<frmAPRS*>(w);
        EXPECT_EQ(d->Label5->text(), QStringLiteral(" 3 шт."));
        d->List1->setCurrentRow(1);
        d->List2->setCurrentRow(4);
        d->Command2->click();
        EXPECT_EQ(d->List2->item(4)->text(), QStringLiteral("BBB").leftJustified(20));
        d->Command4->click();
        EXPECT_EQ(d->List1->count(), 0);
        d->Command5->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    EXPECT_EQ(Units(5).name.trimmed(), QStringLiteral("BBB"));
    EXPECT_EQ(UnitIcon(5), 26);
    EXPECT_FLOAT_EQ(Units(5).lat, 45.f);
    EXPECT_EQ(Units(5).flags, 1);
    EXPECT_TRUE(HeardCall.isEmpty());
    EXPECT_TRUE(AprsStationText.isEmpty());
    for (int u = 10; u <= 50; ++u)
        EXPECT_TRUE(Units(u).name.trimmed().isEmpty()) << u;
    PlaceAprsStation(Heard(QStringLiteral("DDD"), 45, -73, 1));
    EXPECT_EQ(FindUnitByName(QStringLiteral("DDD")), 10);

    // "Прочитати" replays a log chosen in the open dialog onto the pool.
    const QString log = folder + QStringLiteral("/replay.txt");
    testsupport::writeBytes(log, "EEE\t10:00:00\t 46\t-74\t 300\r\n");
    QueuePromptText(log);
    WindowShownHook = [&](const QString&, QObject* w, WindowShow) {
        qobject_cast<frmAPRS*>(w)->Command6->click();
    };
    MainForm->MenuAction("mnuAPRS")->trigger();
    const int eee = FindUnitByName(QStringLiteral("EEE"));
    ASSERT_GT(eee, 0);
    EXPECT_FLOAT_EQ(Units(eee).lat, 46.f);
    EXPECT_EQ(UnitIcon(eee), 255);
    EXPECT_EQ(RunLevel, 0);
}

/*
 * Runs the GPS input: StartGps closes what is open, then opens either a replay log or the live
 * sources that the GPSstatus bits ask for. ReadGpsPort then pulls the waiting bytes from the
 * serial port or the host socket and passes them to HandleGpsBytes, which cuts them into
 * sentences, parses them, lights lamp 0 and logs the accepted ones. The open port and log live in
 * file-level pointers, where null means closed.
 */
#include "live/gpsfeed.h"

#include "live/feedstate.h"
#include "live/settings_vars.h"
#include "live/sockets.h"
#include "live/udpfeed.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSerialPort>
#include <QTime>
#include <algorithm>
#include <memory>
#include <sys/ioctl.h>
#include <sys/socket.h>

NmeaAssembler GpsAssembler;

namespace {

constexpr qint32 kLogBit = 0x1;
constexpr qint32 kReplayBit = 0x2;
constexpr qint32 kReceiverBit = 0x4;
constexpr qint32 kSendBit = 0x8;
constexpr qint32 kReceiveBit = 0x10;
constexpr qint32 kChecksumBit = 0x80;
constexpr qint32 kHostBit = 0x800;
// Bounds the work of one read; bytes beyond it stay queued for the next call.
constexpr int kMaxReadPerTick = 64 * 1024;

std::unique_ptr<QSerialPort> gPort;
std::unique_ptr<QFile> gLog;
QString gLogPath;         // the name the open log was opened by
QString gClosedLogPath;   // the name of the log last closed

void WriteLogLine(const QString& line)
{
    if (!gLog)
        return;
    // The carriage return matters to the replay, which counts it among the trailing characters it
    // leaves off. Flushing per line keeps finished lines in the file if the program stops
    // abruptly.
    gLog->write(StringToCp1251(line) + "\r\n");
    gLog->flush();
}

QByteArray ReadSerial()
{
    if (!gPort || !gPort->isOpen())
        return {};
    gPort->waitForReadyRead(0);  // takes what the driver holds, never waits
    // A zero wait with nothing received sets a timeout error on the port, which is cleared here as
    // it is normal.
    gPort->clearError();
    const qint64 waiting = std::min<qint64>(gPort->bytesAvailable(), kMaxReadPerTick);
    return waiting > 0 ? gPort->read(waiting) : QByteArray();
}

QByteArray ReadHost()
{
    if (GpsHostSocket < 0)
        return {};
    int waiting = 0;
    // Asking for the waiting count first keeps recv from blocking when nothing has arrived.
    if (::ioctl(GpsHostSocket, FIONREAD, &waiting) != 0 || waiting <= 0)
        return {};
    QByteArray buffer(std::min(waiting, kMaxReadPerTick), Qt::Uninitialized);
    const ssize_t got = ::recv(GpsHostSocket, buffer.data(), size_t(buffer.size()), 0);
    if (got <= 0)
        return {};
    // recv may deliver less than asked; the uninitialized tail must not reach the parser.
    buffer.truncate(qsizetype(got));
    return buffer;
}

}  // namespace

// Port 3 uses the setting "COM3" when it is filled, else /dev/ttyS2.
QString SerialDeviceName(int port)
{
    const QString configured = GetIniSetting(QStringLiteral("COM%1").arg(port), QString()).trimmed();
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

QString GpsLogPath()
{
    const QString name = GpsSettings.GPSlog;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return name;
    return ProgramFolder() + QLatin1Char('/') + name;
}

bool GpsSerialOpen() { return gPort && gPort->isOpen(); }
bool GpsLogOpen() { return gLog != nullptr; }

void CloseGpsLog()
{
    if (gLog) {
        // Remembered only when a log was open, so a repeated close does not lose the name
        // ReopenGpsLog needs.
        gClosedLogPath = gLogPath;
        gLog->close();
    }
    gLog.reset();
}

bool ReopenGpsLog(QString* failure)
{
    if (gLog)
        return true;
    // No log was closed before, so there is nothing to reopen; failure stays untouched, as it is
    // filled only when an open is refused.
    if (gClosedLogPath.isEmpty())
        return false;
    // Never through another user's link, never into a FIFO or a device.
    auto log = std::make_unique<QFile>();
    QString refusal;
    if (!OpenPlainFileToAppendNoWait(gClosedLogPath, *log, nullptr, nullptr, nullptr, &refusal)) {
        if (failure)
            *failure = QDir::toNativeSeparators(gClosedLogPath) + QStringLiteral("\r\n") + refusal;
        return false;
    }
    gLog = std::move(log);
    gLogPath = gClosedLogPath;
    return true;
}

void CloseGpsSerial()
{
    PaintLamp(0, LampClosed);
    if (gPort) {
        gPort->close();
        gPort.reset();
    }
    ShowLamp(0, false);
}

void OpenGpsSerial(int port, int speed)
{
    if (gPort)
        CloseGpsSerial();
    ShowLamp(0, true);
    // A refused port or speed leaves gPort null, with the lamp already shown.
    if (port < 1 || port > 256 || speed < 4800 || speed > 9600)
        return;
    const QString device = SerialDeviceName(port);
    if (!QFileInfo::exists(device))
        return;  // never created
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(device);
    if (!serial->open(QIODevice::ReadOnly))
        return;
    // A failed line setting does not close the port; it only leaves the lamp's off time unset.
    bool lineSet = serial->setBaudRate(speed) && serial->setDataBits(QSerialPort::Data8) &&
                   serial->setParity(QSerialPort::NoParity) && serial->setStopBits(QSerialPort::OneStop) &&
                   serial->setFlowControl(QSerialPort::NoFlowControl);
    // The modem lines are off; a device without them (a pseudo-terminal) is no fault.
    serial->setDataTerminalReady(false);
    serial->setRequestToSend(false);
    serial->clearError();
    gPort = std::move(serial);
    if (lineSet)
        LampOffTime[0] = SecondsSinceMidnight() + 1;
}

// Bytes may end in mid-sentence: GpsAssembler keeps the partial sentence for the next call. The
// result is true once a sentence was completed, even if the parser refused it.
bool HandleGpsBytes(const QByteArray& bytes)
{
    bool completed = false;
    const bool check = (GpsSettings.GPSstatus & kChecksumBit) != 0;
    for (char c : bytes) {
        const std::optional<QString> sentence = GpsAssembler.feed(uchar(c), check);
        if (!sentence)
            continue;
        const double now = SecondsSinceMidnight();
        // The checksum characters follow the last field without their "*": the parser
        // takes the body alone, the log the whole text.
        if (ParseNmea(sentence->left(GpsAssembler.bodyLength))) {
            LampOffTime[0] = now + 1;
            if (GpsSettings.GPSstatus & kLogBit)
                WriteLogLine(*sentence);
        } else if (float(now) > float(LampOffTime[0])) {
            // A refused sentence gives a short flash but never cuts an accepted one's second:
            // accepted at 100.0 sets 101.0, refused at 100.5 leaves that, refused at 101.5 sets
            // 101.7.
            LampOffTime[0] = now + 0.2;
        }
        PaintLamp(0, LampLit);
        completed = true;
    }
    return completed;
}

bool ReadGpsPort()
{
    if (!(GpsSettings.GPSstatus & kReceiverBit))
        return false;
    const QByteArray bytes = (GpsSettings.GPSstatus & kHostBit) ? ReadHost() : ReadSerial();
    return HandleGpsBytes(bytes);
}

void StartGps()
{
    CloseGpsLog();
    CloseGpsSerial();
    CloseGpsSockets();
    // CloseGpsReplay is not used here because it would clear the replay bit, which is read just
    // below to decide whether a new replay starts.
    if (GpsReplayLog) {  // an earlier replay ends here
        GpsReplayLog->close();
        delete GpsReplayLog;
        GpsReplayLog = nullptr;
    }
    const QString path = GpsLogPath();
    const qint32 st = GpsSettings.GPSstatus;
    // Replay excludes the live sources: with its bit set, no socket, serial port or log is opened,
    // even when the replay file does not exist.
    if (st & kReplayBit) {
        if (QFileInfo::exists(path))
            GpsReplayLog = OpenReplayLogFile(path);
    } else {
        if (st & (kSendBit | kReceiveBit))
            OpenUdpGps();
        if (st & kReceiverBit) {
            if (st & kHostBit)
                ConnectGpsHost();
            else
                OpenGpsSerial(GpsSettings.GPSserial, GpsSettings.GPSspeed);
        }
        if (st & kLogBit) {
            auto log = std::make_unique<QFile>();
            // On refusal gLog stays null and WriteLogLine drops its lines, while the feeds run on.
            if (OpenPlainFileToAppendNoWait(path, *log)) {
                gLog = std::move(log);
                gLogPath = path;
                // The clamp keeps the value inside one day, since QTime is invalid from 86400
                // seconds on.
                const QTime time = QTime::fromMSecsSinceStartOfDay(
                    int(std::clamp(SecondsSinceMidnight(), 0.0, 86399.999) * 1000));
                const QLocale loc;
                WriteLogLine(QStringLiteral("Стартовий журнал ") + loc.toString(time, QLocale::ShortFormat) +
                             QLatin1Char(' ') + loc.toString(CurrentDate(), QLocale::ShortFormat));
            }
        }
    }
    // Zero clears the due times left from the previous run.
    GpsReplayDue = GpsSendDue = GpsDrawDue = 0;
}

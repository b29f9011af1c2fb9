#include "runtime/download.h"

#include "platform/clock.h"
#include "platform/helpers.h"
#include "platform/writeplace.h"
#include "runtime/operation.h"
#include "runtime/settings_vars.h"
#include "runtime/uitext/uitext.h"

#include <QtDebug>
#include <exception>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>
#include <cmath>
#include "runtime/curlcalls.h"
#include <netinet/in.h>
#include <sys/socket.h>

void* InternetHandle = nullptr;
void* FtpConnection = nullptr;
QString FtpConnectionHost;
bool DownloadedJpeg = false;
bool DownloadedPng = false;
bool DownloadedGif = false;
bool DownloadedZip = false;
int DirectFtpPort = 21;

namespace {
// The program's limits; OVX_DOWNLOAD_LIMITS="<bytes a second>,<window s>" shortens
// them for the tests that run the whole program.
DownloadTimeLimits StartLimits()
{
    DownloadTimeLimits l;
    const QStringList parts = qEnvironmentVariable("OVX_DOWNLOAD_LIMITS").split(QLatin1Char(','));
    if (parts.size() == 2) {
        l.floorBytesPerSecond = parts[0].toLongLong();
        l.floorWindowSeconds = parts[1].toInt();
    }
    return l;
}
}  // namespace

DownloadTimeLimits DownloadLimits = StartLimits();

namespace {

constexpr int kBlockSize = 1024;            // bytes per counted block
constexpr int kFailureWaitMs = 1000;        // how long a failure stays on the status line
constexpr long kConnectTimeoutS = 60;       // connecting, as the platform's default
constexpr const char* kAllowedProtocols = "http,https,ftp";
// A redirect never leads away from the web: an FTP mirror is named directly.
constexpr const char* kRedirectProtocols = "http,https";
constexpr qint64 kMB = 1024 * 1024;
// The anonymous login's password: a neutral text, never a real address.
constexpr const char* kAnonymousLogin = "anonymous:anonymous@";

const QString kConnectFailure = QStringLiteral("*** Не вдалося підключитися до Інтернету ***");
const QString kDownloadStatus = QStringLiteral("Отримання файлу з Інтернету...");
const QString kMapFailure1 = QStringLiteral("Не вдалося отримати зображення карти");
const QString kMapFailure2 = QStringLiteral("Будь ласка, підтвердьте своє підключення до Інтернету");

double g_lastProgress = 0;
bool g_internetHandleProxied = false;   // the kept handle was opened with a proxy
QList<void*> g_busyHandles;    // handles inside curl_easy_perform (nested downloads)
DownloadFailureLog* g_failureLog = nullptr;   // the innermost living log

bool IsBusy(void* h) { return h && g_busyHandles.contains(h); }

// The test-only allow-list: with OVX_LOOPBACK_ONLY set, every connection but one to
// a numeric IPv4 loopback address (127.0.0.1; tests also use 127.0.0.2) is refused
// before it is made, so a mistaken address fails at once.
bool LoopbackOnly() { return qEnvironmentVariableIsSet("OVX_LOOPBACK_ONLY"); }

// The host a request connects to: its proxy's when it goes through one.
QString ConnectionHost(const QByteArray& url, bool viaProxy)
{
    if (viaProxy) {
        QString proxy = InternetSettings.Proxyname;
        if (!proxy.contains(QLatin1String("://")))
            proxy.prepend(QLatin1String("http://"));
        return QUrl(proxy).host();
    }
    return QUrl(QString::fromLatin1(url)).host();
}

// Every socket curl opens (also after a redirect, or for FTP data) passes here.
curl_socket_t OpenAllowedSocket(void*, curlsocktype, struct curl_sockaddr* address)
{
    if (address->family != AF_INET ||
        (ntohl(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr.s_addr) >> 24) != 127)
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

void ServeEvents()
{
    if (OperationHooks.ProcessEvents)
        OperationHooks.ProcessEvents();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Shows text on the status line and leaves it there for a second, serving events.
void ShowFailureOnStatusLine(const QString& text = kConnectFailure)
{
    SetStatus(text);
    ServeEvents();
    const qint64 t0 = MonotonicMs();
    while (MonotonicMs() - t0 < kFailureWaitMs) {
        ServeEvents();
        SleepMs(10);
    }
}

// The extension for the type check: the last four characters, or the last three
// when those four begin with ".", upper-cased.
QString CheckedExtension(const QString& localFile)
{
    QString ext = localFile.right(4);
    if (ext.startsWith('.'))
        ext = ext.mid(1);
    return ext.toUpper();
}

bool IsInternetAddress(const QString& address)
{
    const QString head = address.left(5).toLower();
    return head == QLatin1String("ftp:/") || head == QLatin1String("http:") ||
           head == QLatin1String("https") || head == QLatin1String("smb:/");
}

QString EffectiveUserAgent()
{
    const QString ua = InternetSettings.UserAgent;
    return ua.isEmpty() ? QString::fromLatin1(kDefaultUserAgent) : ua;
}

// Options every transfer handle carries.
void SetCommonOptions(CURL* h)
{
    curlcalls::easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curlcalls::easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curlcalls::easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols);
    curlcalls::easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    curlcalls::easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curlcalls::easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (LoopbackOnly())
        curlcalls::easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenAllowedSocket);
}

// A new internet handle with the user agent and proxy as they are now.
CURL* OpenInternetHandle()
{
    CURL* h = curlcalls::easy_init();
    if (!h)
        return nullptr;
    SetCommonOptions(h);
    curlcalls::easy_setopt(h, CURLOPT_USERAGENT, EffectiveUserAgent().toUtf8().constData());
    if (!InternetSettings.Proxyname.isEmpty())
        curlcalls::easy_setopt(h, CURLOPT_PROXY, InternetSettings.Proxyname.toUtf8().constData());
    curlcalls::easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curlcalls::easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    return h;
}

// A new direct FTP handle: anonymous login, active mode, binary, no proxy.
CURL* OpenFtpHandle()
{
    CURL* h = curlcalls::easy_init();
    if (!h)
        return nullptr;
    SetCommonOptions(h);
    curlcalls::easy_setopt(h, CURLOPT_PROXY, "");
    curlcalls::easy_setopt(h, CURLOPT_USERPWD, kAnonymousLogin);
    curlcalls::easy_setopt(h, CURLOPT_FTPPORT, "-");
    curlcalls::easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    curlcalls::easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    return h;
}

struct Transfer {
    CURL* handle = nullptr;
    QString localFile;
    QString ext;
    QString baseStatus;
    bool quiet = false;
    bool showStatus = false;

    QFile file;
    QString writeError;          // the system's reason of a failed write
    QByteArray pending;          // bytes of the block being filled
    qint64 bytes = 0;            // the byte count
    double progress = 0;         // the progress counter
    double lastDisplay = 0;      // seconds since midnight of the last display
    bool firstBlockDone = false;
    bool answerOne = false;      // an accepted first block
    bool convertPng = false;     // a PNG received for a ".jpg" name

    bool gotData = false;
    bool opened = false;         // the request was answered (FTP: the file was opened)
    bool stopped = false;
    bool typeFailed = false;
    bool writeFailed = false;
    bool httpError = false;
    bool tooLarge = false;       // more bytes came than the cap allows
    qint64 cap = 0;              // the most bytes this download may bring
    qint64 lastEventsMs = 0;
    // The time limits: when the download began, the bytes that came (headers and
    // bodies of every answer), and the window the speed floor is measured over.
    DownloadTimeLimits limits;
    qint64 received = 0;
    qint64 windowStartMs = 0;
    qint64 windowStartBytes = 0;
    QString overTime;            // the limit that ended it
    long httpStatus = 0;         // the server's HTTP status, when it answered one
    QString failure;             // why no file came, for a DownloadFailureLog
};

// The type check of the first block; sets the four flags.
bool CheckFirstBlock(Transfer& t, const QByteArray& block)
{
    const auto b = [&block](int i) { return i < block.size() ? uchar(block[i]) : uchar(0); };
    const int n = int(block.size());
    DownloadedJpeg = n >= 2 && b(0) == 0xFF && b(1) == 0xD8;
    DownloadedPng = n >= 3 && b(0) == 0x89 && b(1) == 'P' && b(2) == 'N';
    DownloadedGif = n >= 3 && b(0) == 'G' && b(1) == 'I' && b(2) == 'F';
    DownloadedZip = n >= 2 && b(0) == 'P' && b(1) == 'K';
    if (t.ext == QLatin1String("GIF"))
        return DownloadedGif;
    if (t.ext == QLatin1String("JPG")) {
        if (DownloadedPng) {
            t.convertPng = true;
            DownloadedPng = false;
            DownloadedJpeg = true;
            return true;
        }
        return DownloadedJpeg;
    }
    if (t.ext == QLatin1String("JPEG"))
        return DownloadedJpeg;
    if (t.ext == QLatin1String("PNG"))
        return DownloadedPng;
    if (t.ext == QLatin1String("ZIP"))
        return DownloadedZip;
    return true;
}

// Opens the file a download writes at localFile, made new where the old one
// was: where it goes is the table's of platform/writeplace.h (never through
// another user's link, never into a FIFO, a socket or a device; the user's own
// link leads to its target), and what comes to the name between the removal
// and the making is never written through (a new file only). False with the
// words or the system's reason in *why.
bool OpenDownloadTarget(QFile& out, const QString& localFile, QString* why)
{
    const WritePlace place = LookAtWritePlace(localFile);
    if (!place.ok()) {
        *why = place.refusal;
        return false;
    }
    QFile::remove(place.path);
    out.setFileName(place.path);
    if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    *why = out.errorString();
    return false;
}

// Removes what a download left at localFile (its file, or the old one): only a
// regular file, never another user's link or anything else that stands there.
void RemoveDownloadTarget(const QString& localFile)
{
    if (const WritePlace place = LookAtWritePlace(localFile); place.ok())
        QFile::remove(place.path);
}

// One counted block: written, checked when first, counted, shown, events served.
// False ends the transfer.
bool TakeBlock(Transfer& t, const char* data, qsizetype n)
{
    if (RunLevel <= 0) {
        t.stopped = true;
        return false;
    }
    if (!t.file.isOpen() && !OpenDownloadTarget(t.file, t.localFile, &t.writeError)) {
        t.writeFailed = true;
        return false;
    }
    if (t.bytes + n > t.cap) {
        t.tooLarge = true;
        return false;
    }
    if (t.file.write(data, n) != n) {
        t.writeFailed = true;
        t.writeError = t.file.errorString();
        return false;
    }
    t.bytes += n;
    if (!t.firstBlockDone) {
        t.firstBlockDone = true;
        if (!CheckFirstBlock(t, QByteArray::fromRawData(data, n))) {
            t.typeFailed = true;
            return false;
        }
        t.answerOne = true;
    }
    if (t.progress < 30)
        t.progress += 1;
    else if (t.progress < 60)
        t.progress += 0.1;
    else if (t.progress < 90)
        t.progress += 0.01;
    else
        t.progress += 0.001;
    g_lastProgress = t.progress;

    const double now = SecondsSinceMidnight();
    if (std::fabs(now - t.lastDisplay) > 1.0) {
        t.lastDisplay = now;
        if (!t.quiet) {
            if (t.showStatus && t.bytes > 1000)
                SetStatus(t.baseStatus + QStringLiteral("  ") +
                          QString::number(qint64(std::floor(double(t.bytes) * 0.001))) +
                          QStringLiteral("k"));
            ShowProgress(float(t.progress));
        }
    }
    ServeEvents();
    t.lastEventsMs = MonotonicMs();
    return true;
}

bool IsHttpStatusError(CURL* h)
{
    const char* scheme = nullptr;
    if (curlcalls::easy_getinfo(h, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme)
        return false;
    if (qstrnicmp(scheme, "http", 4) != 0)
        return false;
    long code = 0;
    curlcalls::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code >= 400;
}

size_t OnData(char* ptr, size_t size, size_t nmemb, void* userdata)
{
    auto& t = *static_cast<Transfer*>(userdata);
    const size_t n = size * nmemb;
    t.received += qint64(n);
    if (!t.gotData) {
        t.gotData = true;
        t.opened = true;
        if (IsHttpStatusError(t.handle)) {
            t.httpError = true;
            return 0;
        }
    }
    size_t used = 0;
    while (used < n) {
        const size_t take = std::min(n - used, size_t(kBlockSize - t.pending.size()));
        t.pending.append(ptr + used, qsizetype(take));
        used += take;
        if (t.pending.size() == kBlockSize) {
            if (!TakeBlock(t, t.pending.constData(), t.pending.size()))
                return 0;
            t.pending.clear();
        }
    }
    return n;
}

// FTP replies that open the data transfer mark the request as answered.
size_t OnHeader(char* buffer, size_t size, size_t nitems, void* userdata)
{
    auto& t = *static_cast<Transfer*>(userdata);
    const size_t n = size * nitems;
    t.received += qint64(n);
    if (n >= 3 && (qstrncmp(buffer, "150", 3) == 0 || qstrncmp(buffer, "125", 3) == 0)) {
        const char* scheme = nullptr;
        if (curlcalls::easy_getinfo(t.handle, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
            qstrnicmp(scheme, "ftp", 3) == 0)
            t.opened = true;
    }
    return n;
}

// Called while curl waits as well as while data flows: honours Stop even when no
// byte arrives, and keeps the windows alive.
int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(userdata);
    const qint64 now = MonotonicMs();
    if (now - t.lastEventsMs >= 50) {
        t.lastEventsMs = now;
        ServeEvents();
    }
    if (RunLevel <= 0) {
        t.stopped = true;
        return 1;
    }
    // The speed floor: never waits for ever on a server that sends next to
    // nothing, and never ends a transfer that keeps moving.
    const DownloadTimeLimits& l = t.limits;
    if (l.floorWindowSeconds > 0 && now - t.windowStartMs >= qint64(l.floorWindowSeconds) * 1000) {
        if (t.received - t.windowStartBytes < l.floorBytesPerSecond * l.floorWindowSeconds) {
            t.overTime = DownloadTooSlowText(l);
            return 1;
        }
        t.windowStartMs = now;
        t.windowStartBytes = t.received;
    }
    return 0;
}

// Errors that happen after the server answered: the request was opened, the read
// failed.
bool IsReadPhaseError(CURLcode rc)
{
    switch (rc) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

// The address as curl takes it: blanks and other characters outside ASCII are
// percent-encoded (existing escapes stay); anything else goes as it stands.
QByteArray RequestUrl(const QString& address)
{
    bool plain = true;
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            plain = false;
    if (plain)
        return address.toLatin1();
    return QUrl(address, QUrl::TolerantMode).toEncoded();
}

// The request of an internet address, with the answer of DownloadFile.
qint16 RunRequest(CURL* h, const QByteArray& url, Transfer& t, bool messageBox, bool viaProxy)
{
    t.handle = h;
    curlcalls::easy_setopt(h, CURLOPT_URL, url.constData());
    curlcalls::easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    curlcalls::easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curlcalls::easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curlcalls::easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curlcalls::easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curlcalls::easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curlcalls::easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    t.lastEventsMs = MonotonicMs();

    CURLcode rc = CURLE_COULDNT_CONNECT;
    char curlWords[CURL_ERROR_SIZE] = {};
    if (!LoopbackOnly() || IsLoopbackHost(ConnectionHost(url, viaProxy))) {
        g_busyHandles.append(h);
        curlcalls::easy_setopt(h, CURLOPT_ERRORBUFFER, curlWords);
        rc = curlcalls::easy_perform(h);
        curlcalls::easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
        g_busyHandles.removeOne(h);
    } else {
        qstrncpy(curlWords, "not a loopback address (OVX_LOOPBACK_ONLY)", sizeof curlWords);
    }
    {
        long code = 0;
        if (curlcalls::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK)
            t.httpStatus = code;
    }
    t.failure = curlWords[0] ? QString::fromLocal8Bit(curlWords) : QStringLiteral("no connection");

    // The last, short block.
    if (rc == CURLE_OK && !t.pending.isEmpty()) {
        if (!TakeBlock(t, t.pending.constData(), t.pending.size()))
            rc = CURLE_WRITE_ERROR;
        t.pending.clear();
    }
    if (rc == CURLE_OK) {
        t.opened = true;
        if (IsHttpStatusError(h))
            t.httpError = true;
    } else if (IsReadPhaseError(rc)) {
        long code = 0;
        curlcalls::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        if (code > 0)
            t.opened = true;
    }
    if (t.file.isOpen()) {
        // Buffered bytes that cannot be written are a write failure too.
        if (!t.file.flush() && !t.writeFailed) {
            t.writeFailed = true;
            t.writeError = t.file.errorString();
        }
        t.file.close();
    }

    const auto removeLocal = [&t] { RemoveDownloadTarget(t.localFile); };
    if (t.stopped || RunLevel <= 0) {
        removeLocal();
        return 2;
    }
    if (!t.overTime.isEmpty()) {
        // Too slow, or too long: shown as a failed read, with the limit as its reason.
        removeLocal();
        t.failure = t.overTime;
        if (messageBox)
            ShowMapDownloadFailure();
        else
            ShowFailureOnStatusLine();
        return 0;
    }
    if (!t.opened) {
        if (messageBox)
            MsgBoxU(kConnectFailure, 16);
        else
            ShowFailureOnStatusLine();
        return 0;
    }
    if (t.httpError || t.typeFailed || t.tooLarge) {
        t.failure = t.httpError    ? QStringLiteral("HTTP %1").arg(t.httpStatus)
                    : t.tooLarge   ? QStringLiteral("more than %1 MB").arg(t.cap / kMB)
                                   : QStringLiteral("the answer is no %1 file").arg(t.ext.toLower());
        removeLocal();
        return 2;
    }
    if (t.writeFailed) {
        // A full disk or a folder that went away: said like a lost connection.
        removeLocal();
        t.failure = WriteFailureText(t.localFile, t.writeError);
        ShowDownloadFailure(t.failure, messageBox);
        return 0;
    }
    if (rc != CURLE_OK) {
        removeLocal();
        if (messageBox)
            ShowMapDownloadFailure();
        else
            ShowFailureOnStatusLine();
        return 0;
    }
    if (t.bytes == 0) {
        t.failure = QStringLiteral("no data received");
        removeLocal();
        return 0;
    }
    if (t.convertPng) {
        DownloadedJpeg = DownloadPngToJpeg ? DownloadPngToJpeg(t.localFile, t.localFile) : false;
        DownloadedPng = false;
    }
    if (RunLevel <= 0) {
        removeLocal();
        return 2;
    }
    return t.answerOne ? 1 : 0;
}

qint16 InternetDownload(const QString& address, Transfer& t, bool messageBox)
{
    const bool directFtp = address.left(1).toLower() == QLatin1String("f") &&
                           ((InternetSettings.ProxyFlag & 2) != 0 || IsWine());
    if (directFtp) {
        const QString rest = address.mid(6);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return 0;   // no file named: no request, no message
        const QString host = rest.left(slash);
        const QString path = rest.mid(slash);
        // A connection to another host is never reused.
        if (FtpConnection && host.compare(FtpConnectionHost, Qt::CaseInsensitive) != 0)
            CloseFtpConnection();
        if (!FtpConnection) {
            FtpConnection = OpenFtpHandle();
            FtpConnectionHost = host;
            OperationHooks.CloseFtpConnection = &CloseFtpConnection;
        }
        if (!FtpConnection || host.isEmpty()) {
            if (messageBox)
                MsgBoxU(kConnectFailure, 16);
            else
                ShowFailureOnStatusLine();
            return 0;
        }
        // The path goes to the server as it stands ("%2F" keeps its leading "/").
        const QByteArray url = "ftp://" + QUrl::toPercentEncoding(host, ":[]") + ':' +
                               QByteArray::number(DirectFtpPort) + "/%2F" +
                               QUrl::toPercentEncoding(path.mid(1), "/");
        CURL* h = static_cast<CURL*>(FtpConnection);
        if (IsBusy(h)) {
            // A download started while another one waits: a handle of its own.
            CURL* own = OpenFtpHandle();
            if (!own)
                return 0;
            const qint16 r = RunRequest(own, url, t, messageBox, false);
            curlcalls::easy_cleanup(own);
            return r;
        }
        return RunRequest(h, url, t, messageBox, false);
    }

    if (!InternetHandle) {
        InternetHandle = OpenInternetHandle();
        g_internetHandleProxied = !InternetSettings.Proxyname.isEmpty();
    }
    if (!InternetHandle) {
        if (messageBox)
            MsgBoxU(kConnectFailure, 16);
        else
            ShowFailureOnStatusLine();
        return 0;
    }
    CURL* h = static_cast<CURL*>(InternetHandle);
    CURL* own = nullptr;
    if (IsBusy(h)) {
        own = OpenInternetHandle();
        if (!own)
            return 0;
        h = own;
    }
    // FTP through the URL opener: passive with bit value 1, else active. An FTP
    // address without its own login logs in anonymously.
    const bool ftp = address.left(4).toLower() == QLatin1String("ftp:");
    curlcalls::easy_setopt(h, CURLOPT_FTPPORT, (InternetSettings.ProxyFlag & 1) ? nullptr : "-");
    const bool ownLogin = QUrl(address).userInfo().size() > 0;
    curlcalls::easy_setopt(h, CURLOPT_USERPWD, (ftp && !ownLogin) ? kAnonymousLogin : nullptr);
    // The kept handle carries the proxy it was opened with; a handle of our own
    // takes the present one.
    const bool viaProxy = own ? !InternetSettings.Proxyname.isEmpty() : g_internetHandleProxied;
    const qint16 r = RunRequest(h, RequestUrl(address), t, messageBox, viaProxy);
    if (own)
        curlcalls::easy_cleanup(own);
    return r;
}

// Copies what is left of the open file in into a new file at to; false with
// the system's reason in why.
bool CopyOpenFile(QFile& in, const QString& to, QString& why)
{
    QFile out;
    if (!OpenDownloadTarget(out, to, &why))
        return false;
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty())
            break;
        if (out.write(block) != block.size()) {
            why = out.errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        why = in.errorString();
        return false;
    }
    if (!out.flush()) {
        why = out.errorString();
        return false;
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        why = out.errorString();
        return false;
    }
    return true;
}

qint16 PathCopy(const QString& address, Transfer& t, bool messageBox)
{
    QString source = address;
    source.replace('\\', '/');
    qint16 answer = 2;
    const QFileInfo fi(source);
    // The source opened without waiting, a plain file only: a named pipe or a
    // device in a folder site is never waited on.
    QFile in;
    if (OpenForRead(in, source)) {
        if (QFileInfo(t.localFile).absoluteFilePath() != fi.absoluteFilePath()) {
            QString why;
            if (!CopyOpenFile(in, t.localFile, why)) {
                // The source is there: the copy could not be written.
                RemoveDownloadTarget(t.localFile);
                if (RunLevel <= 0)
                    return 2;
                t.failure = WriteFailureText(t.localFile, why);
                ShowDownloadFailure(t.failure, messageBox);
                return 0;
            }
        }
        if (FileExists(t.localFile))
            answer = 1;
    }
    if (RunLevel <= 0) {
        if (answer == 1)
            RemoveDownloadTarget(t.localFile);
        answer = 2;
    }
    return answer;
}

} // namespace

bool IsLoopbackHost(const QString& host)
{
    const QStringList parts = host.split('.');
    if (parts.size() != 4 || parts[0] != QLatin1String("127"))
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

qint16 DownloadFile(const QString& address, const QString& localFile, const QString& label,
                    bool messageBoxOnFailure, bool showStatus, bool quiet)
{
    Transfer t;
    t.localFile = localFile;
    t.ext = CheckedExtension(localFile);
    t.cap = DownloadSizeCap(localFile);
    t.quiet = quiet;
    t.showStatus = showStatus;
    t.limits = DownloadLimits;
    t.windowStartMs = MonotonicMs();
    g_lastProgress = 0;

    // 1. Status and progress.
    if (!quiet) {
        if (showStatus) {
            BeginOperation(19);
            t.baseStatus = StatusText + label;
            SetStatus(t.baseStatus);
        }
        OperationProgress.ProgressTotal = 100;
        ShowProgress(0.1f);
    } else if (showStatus) {
        t.baseStatus = StatusText + label;
        SetStatus(t.baseStatus);
    }
    ServeEvents();

    qint16 answer = 0;
    try {
        answer = IsInternetAddress(address) ? InternetDownload(address, t, messageBoxOnFailure)
                                            : PathCopy(address, t, messageBoxOnFailure);
    } catch (const std::exception& e) {
        qWarning("download of %s failed: %s", qPrintable(address), e.what());
        if (t.file.isOpen())
            t.file.close();
    }
    ServeEvents();
    if (answer != 1 && g_failureLog && !t.stopped && RunLevel > 0) {
        if (t.failure.isEmpty())
            t.failure = IsInternetAddress(address) ? QStringLiteral("no connection") : QStringLiteral("not found");
        g_failureLog->failures.append({address, answer, t.httpStatus, t.failure});
    }
    return answer;
}

DownloadFailureLog::DownloadFailureLog() : outer_(g_failureLog) { g_failureLog = this; }

DownloadFailureLog::~DownloadFailureLog() { g_failureLog = outer_; }

qint64 DownloadSizeCap(const QString& localFile)
{
    qint64 cap = 256 * kMB;
    const QString name = localFile.toLower();
    if (name.endsWith(QLatin1String(".hgt.zip")))
        cap = 26 * kMB;   // a 1" SRTM tile zipped (3" ones are under 3 MB)
    else if (name.endsWith(QLatin1String(".zip")))
        cap = 64 * kMB;   // a zipped land-cover tile
    else if (name.endsWith(QLatin1String(".html")) || name.endsWith(QLatin1String(".txt")))
        cap = 1 * kMB;    // a version answer or another short text
    else if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")) ||
             name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".gif")))
        cap = 32 * kMB;   // a map picture
    if (DownloadLimitMB > 0)
        cap = std::max(cap, qint64(DownloadLimitMB) * kMB);
    return cap;
}

QString DownloadTooSlowText(const DownloadTimeLimits& limits)
{
    return QStringLiteral("less than %1 bytes a second for %2 s").arg(limits.floorBytesPerSecond).arg(limits.floorWindowSeconds);
}

void CloseInternet()
{
    if (InternetHandle && !IsBusy(InternetHandle)) {
        curlcalls::easy_cleanup(static_cast<CURL*>(InternetHandle));
        InternetHandle = nullptr;
    }
}

void CloseFtpConnection()
{
    if (FtpConnection && !IsBusy(FtpConnection)) {
        curlcalls::easy_cleanup(static_cast<CURL*>(FtpConnection));
        FtpConnection = nullptr;
        FtpConnectionHost.clear();
    }
}

QString WriteFailureText(const QString& path, const QString& reason)
{
    QString text = QStringLiteral("Не вдалося записати файл: ") + QDir::toNativeSeparators(path);
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
}

void ShowDownloadFailure(const QString& text, bool messageBox)
{
    if (messageBox)
        MsgBoxU(text, 16);
    else
        ShowFailureOnStatusLine(QStringLiteral("*** ") + text + QStringLiteral(" ***"));
}

void ShowMapDownloadFailure()
{
    MsgBoxU(kMapFailure1 + QStringLiteral("\r\n") + kMapFailure2, 48);
}

double LastDownloadProgress()
{
    return g_lastProgress;
}

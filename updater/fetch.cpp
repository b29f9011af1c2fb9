#include "updater/fetch.h"
#include "platform/readbounds.h"

#include "platform/clock.h"
#include "runtime/download.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <cmath>
#include <curl/curl.h>
#include <sys/socket.h>

qint16 TransferState = 0;
QString UpdateSite;

namespace {

constexpr long kConnectTimeoutS = 30;
constexpr long kLowSpeedTimeS = 60;
// Events are served between blocks at most this often: a cancel acts within it,
// and a fast connection is not held to the pace of the event queue.
constexpr qint64 kServeEventsMs = 10;
// What curl hands on at a time.
constexpr long kReceiveBufferBytes = 256 * 1024;

// A loopback host: localhost, ::1 or 127.0.0.0/8.
bool IsLoopbackName(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1") ||
           IsLoopbackHost(host);
}

void ServeEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

struct Fetch {
    QString fileName;
    QFile file;
    CURL* handle = nullptr;
    const std::function<void(const QString&)>* showProgress = nullptr;
    qint64 total = 0;
    qint64 lastShownMs = 0;
    qint64 lastServedMs = -1;
    bool wrote = false;
    bool statusRefused = false;
    bool writeFailed = false;
    bool cancelled = false;
    bool tooLarge = false;
    qint64 cap = 0;
};

bool StatusIsSuccess(CURL* h)
{
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code >= 200 && code < 300;
}

// Hands curl's bytes on in 256-byte blocks; the transfer state is checked before
// each. The blocks go to the file together, written up to the block at hand
// whenever the progress is shown or events are served (and at the end), so that
// what others see of the file is as block by block.
size_t OnData(char* data, size_t size, size_t count, void* user)
{
    auto* f = static_cast<Fetch*>(user);
    const size_t bytes = size * count;
    if (!f->wrote && !f->statusRefused && !StatusIsSuccess(f->handle))
        f->statusRefused = true;
    if (f->statusRefused)
        return CURL_WRITEFUNC_ERROR;
    if (f->total + qint64(bytes) > f->cap) {
        f->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    size_t written = 0;
    auto writeUpTo = [&](size_t end) {
        if (end > written) {
            const qint64 n = qint64(end - written);
            if (f->file.write(data + written, n) != n) {
                f->writeFailed = true;
                return false;
            }
            written = end;
        }
        return true;
    };
    for (size_t done = 0; done < bytes;) {
        if (TransferState != 1) {
            f->cancelled = true;
            writeUpTo(done);
            return CURL_WRITEFUNC_ERROR;
        }
        const size_t n = qMin<size_t>(kFetchBlockBytes, bytes - done);
        done += n;
        f->total += qint64(n);
        const qint64 now = MonotonicMs();
        if (!f->wrote || now - f->lastShownMs > kProgressIntervalMs) {
            f->lastShownMs = now;
            if (!writeUpTo(done))
                return CURL_WRITEFUNC_ERROR;
            if (*f->showProgress)
                (*f->showProgress)(FetchProgressText(f->fileName, f->total));
        }
        f->wrote = true;
        if (f->lastServedMs < 0 || now - f->lastServedMs >= kServeEventsMs) {
            f->lastServedMs = now;
            if (!writeUpTo(done))
                return CURL_WRITEFUNC_ERROR;
            ServeEvents();
        }
    }
    if (!writeUpTo(bytes))
        return CURL_WRITEFUNC_ERROR;
    return bytes;
}

// Between the blocks (also while nothing arrives) the window's events are served,
// so that a cancel stops even a transfer that has not sent a byte yet.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* f = static_cast<Fetch*>(user);
    const qint64 now = MonotonicMs();
    if (f->lastServedMs < 0 || now - f->lastServedMs >= kServeEventsMs) {
        f->lastServedMs = now;
        ServeEvents();
    }
    if (TransferState != 1) {
        f->cancelled = true;
        return 1;
    }
    return 0;
}

curl_socket_t OpenSocket(void*, curlsocktype, struct curl_sockaddr* address)
{
    if (UpdaterSeams.socketOpening)
        UpdaterSeams.socketOpening();
    return ::socket(address->family, address->socktype, address->protocol);
}

} // namespace

QString SiteFileAddress(const QString& site, const QString& fileName)
{
    QString address = site;
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address.prepend(QLatin1String("https://"));
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address + fileName;
}

bool IsAllowedUpdateAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && IsLoopbackName(url.host());
}

QString FetchProgressText(const QString& fileName, qint64 total)
{
    const double k = std::nearbyint(double(total) / 1000.0);   // halves to even
    return fileName + QStringLiteral("\r\n") + QString::number(qint64(k)) + QStringLiteral(" k");
}

qint64 UpdateFileSizeCap(const QString& fileName)
{
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".html")) || name.endsWith(QLatin1String(".sha256")) ||
        name.endsWith(QLatin1String(".txt")))
        return readbound::kUpdateSiteText;   // the same bound reads it back
    return 384 * readbound::kMiB;
}

int FetchSiteFile(const QString& fileName, const QString& localPath,
                  const std::function<void(const QString&)>& showProgress)
{
    return FetchSiteFileOutcome(fileName, localPath, showProgress) == FetchOutcome::Complete ? 1 : 0;
}

FetchOutcome FetchSiteFileOutcome(const QString& fileName, const QString& localPath,
                                  const std::function<void(const QString&)>& showProgress)
{
    TransferState = 1;
    const QString address = SiteFileAddress(UpdateSite, fileName);
    if (!IsAllowedUpdateAddress(address)) {
        TransferState = 0;
        return FetchOutcome::Nothing;
    }
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* h = curlReady ? curl_easy_init() : nullptr;
    if (!h) {
        TransferState = 0;
        return FetchOutcome::Nothing;
    }
    Fetch f;
    f.fileName = fileName;
    f.handle = h;
    f.showProgress = &showProgress;
    f.cap = UpdateFileSizeCap(fileName);

    QFile::remove(localPath);
    f.file.setFileName(localPath);
    FetchOutcome result = FetchOutcome::Nothing;
    // Made new (O_EXCL): whatever came to the name since the removal (a link,
    // a FIFO) is never written through nor waited on.
    if (f.file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QByteArray url = QUrl(address).toEncoded();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, kUpdaterUserAgent);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeS);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &f);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &f);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(f.cap));   // an announced length above the cap
        const CURLcode rc = curl_easy_perform(h);
        const bool flushed = f.file.flush();
        f.file.close();

        if (f.statusRefused || (rc == CURLE_OK && !StatusIsSuccess(h))) {
            QFile::remove(localPath);   // an error page is no file of the site
            result = FetchOutcome::Nothing;
        } else if (f.writeFailed || !flushed) {
            QFile::remove(localPath);
            result = FetchOutcome::Nothing;
        } else if (f.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            QFile::remove(localPath);   // no partial file stays
            result = FetchOutcome::TooLarge;
        } else if (f.cancelled || TransferState == 2) {
            QFile::remove(localPath);
            result = f.wrote ? FetchOutcome::Cancelled : FetchOutcome::Nothing;
        } else if (rc != CURLE_OK) {
            QFile::remove(localPath);   // broken off: no partial file stays
            result = f.wrote ? FetchOutcome::BrokenOff : FetchOutcome::Nothing;
        } else {
            result = f.wrote ? FetchOutcome::Complete : FetchOutcome::Nothing;
        }
    }
    curl_easy_cleanup(h);
    TransferState = 0;
    return result;
}

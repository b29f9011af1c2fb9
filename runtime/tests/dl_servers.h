// Loopback servers for the download, unzip and version-check tests: Python
// scripts of runtime/tests/data started and stopped by the test itself.
#pragma once
#include "testing/testsupport.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace dltest {

// The system interpreter: it carries the FTP server module.
inline QString Python()
{
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

inline QString DataFile(const char* name)
{
    return QStringLiteral(OVX_SOURCE_DIR "/runtime/tests/data/") + QString::fromLatin1(name);
}

// A server script running until the object goes; port() is where it listens.
class ScriptServer : public testsupport::PortProcess {
public:
    ScriptServer(const char* script, const QStringList& args)
        : PortProcess(Python(), QStringList{DataFile(script)} + args)
    {
    }
};

// The HTTP(S) server of http_server.py over root, logging to log.
class HttpServer : public ScriptServer {
public:
    HttpServer(const QString& root, const QString& log, const QStringList& extra = {})
        : ScriptServer("http_server.py", QStringList{"--root", root, "--log", log} + extra), log_(log)
    {
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    QByteArray log() const { return testsupport::readBytes(log_); }

private:
    QString log_;
};

// The anonymous FTP server of ftp_server.py over root, on host:port.
class FtpServer : public ScriptServer {
public:
    FtpServer(const QString& host, int port, const QString& root, const QString& log)
        : ScriptServer("ftp_server.py", QStringList{"--host", host, "--port", QString::number(port),
                                                    "--root", root, "--log", log}),
          log_(log)
    {
    }
    QByteArray log() const { return testsupport::readBytes(log_); }

private:
    QString log_;
};

// A loopback port on which nobody listens.
inline int ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    return port;
}

} // namespace dltest

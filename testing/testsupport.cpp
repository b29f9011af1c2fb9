#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testsupport {

QString scratchDir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QByteArray runProgram(const QString& program, const QStringList& args, int* code, const QByteArray& input)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (code) *code = -1;
        return {};
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

bool haveTool(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

QString localNumber(QString text)
{
    static const QRegularExpression point(QStringLiteral("(?<=\\d)\\.(?=\\d)"));
    return text.replace(point, QLocale().decimalPoint());
}

QStringList localNumbers(QStringList texts)
{
    for (QString& t : texts)
        t = localNumber(t);
    return texts;
}

PortProcess::PortProcess(const QString& program, const QStringList& args)
{
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start(program, args);
    if (!proc_.waitForStarted(10000))
        return;
    // A loaded machine can take many seconds to start an interpreter: wait for the
    // port line up to 30 s, or until the server has ended.
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains('\n') && waited.elapsed() < 30000 && proc_.state() == QProcess::Running) {
        proc_.waitForReadyRead(100);
        out += proc_.readAllStandardOutput();
    }
    if (out.startsWith("PORT "))
        port_ = out.mid(5).trimmed().toInt();
}

PortProcess::~PortProcess()
{
    proc_.kill();
    proc_.waitForFinished(5000);
}

namespace {
const char* const kFileServerScript = R"(
import http.server, socketserver, sys
root, log = sys.argv[1], sys.argv[2]
class H(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        with open(log, 'a') as f:
            f.write(self.path + '\n')
        super().do_GET()
s = socketserver.TCPServer(('127.0.0.1', 0), H)
print('PORT', s.server_address[1], flush=True)
s.serve_forever()
)";
} // namespace

LoopbackFileServer::LoopbackFileServer(const QString& root, const QString& log)
    : PortProcess(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kFileServerScript), root, log})
{
}

} // namespace testsupport

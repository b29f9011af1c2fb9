/*
 * Gives the tests file access, child programs and the texts of widgets. runProgram and PortProcess
 * both start their child through ProgramFor, so a request for python3 goes to one interpreter path
 * looked up once and kept. The string lists gathered by windowTexts and boxTexts have the form
 * oneUserSeparator judges. LoopbackFileServer only supplies a script; PortProcess starts it, reads
 * the port it prints and ends it.
 */
#include "testing/testsupport.h"
#include <QWidget>
#include <QTabWidget>
#include <QListWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QAbstractButton>
#include <QLineEdit>
#include <QLabel>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // The static list owns the folders: each is deleted by its QTemporaryDir's destructor when
    // statics are destroyed at normal exit, so a returned path stays usable for the whole run.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that can't be opened and an empty file both give an empty array.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write or the error value -1 differs from the size and so counts as failure.
    return f.write(data) == data.size();
}

namespace {

// The program started for a name: "python3" is the interpreter itself, asked for
// once, never a version manager's shim in front of it, which starts shells and
// helpers on every run (seconds each on a busy machine).
QString ProgramFor(const QString& program)
{
    if (program != QLatin1String("python3"))
        return program;
    // The lookup runs on the first request only, and its outcome is kept even when it fails; the
    // plain name then serves for the rest of the run.
    static const QString interpreter = [] {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return QStringLiteral("python3");
        const QString path = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        return !path.isEmpty() && QFileInfo(path).isExecutable() ? path : QStringLiteral("python3");
    }();
    return interpreter;
}

}  // namespace

QByteArray runProgram(const QString& program, const QStringList& args, int* code, const QByteArray& input)
{
    QProcess p;
    p.start(ProgramFor(program), args);
    if (!p.waitForStarted(10000)) {
        // -1 stands both for a program that did not start and, below, for one that crashed.
        if (code) *code = -1;
        return {};
    }
    if (!input.isEmpty())
        p.write(input);
    // Closing the channel gives the child end of input; without it a program that reads its input
    // to the end would wait until the timeout.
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
    // The digits are only looked at, not consumed, so neighbouring points are both replaced: with
    // a comma locale "1.2.3" becomes "1,2,3", while the point in "12. " stays.
    static const QRegularExpression point(QStringLiteral("(?<=\\d)\\.(?=\\d)"));
    return text.replace(point, QLocale().decimalPoint());
}

QStringList localNumbers(QStringList texts)
{
    for (QString& t : texts)
        t = localNumber(t);
    return texts;
}

QStringList windowTexts(const QWidget* window)
{
    QStringList texts;
    if (!window)
        return texts;
    texts << window->windowTitle();
    // The search goes through all levels of children, so the line edit inside an editable combo
    // box is met as a widget of its own. Each widget is read by the first branch that fits its
    // type.
    for (const QWidget* w : window->findChildren<const QWidget*>()) {
        if (auto* l = qobject_cast<const QLabel*>(w))
            texts << l->text();
        else if (auto* e = qobject_cast<const QLineEdit*>(w))
            texts << e->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            texts << b->text();
        else if (auto* g = qobject_cast<const QGroupBox*>(w))
            texts << g->title();
        else if (auto* c = qobject_cast<const QComboBox*>(w)) {
            // All items count, not just the current one, so a wrong separator in an unselected
            // entry is found too.
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        } else if (auto* list = qobject_cast<const QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
        } else if (auto* tabs = qobject_cast<const QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        }
    }
    return texts;
}

QStringList boxTexts(const QWidget* window)
{
    QStringList texts;
    if (window)
        for (const QLineEdit* e : window->findChildren<const QLineEdit*>())
            texts << e->text();
    return texts;
}

::testing::AssertionResult oneUserSeparator(const QStringList& texts)
{
    // The match is greedy and takes a whole run: "1.234,5" is one match with two separators and is
    // passed over below, not split into a decimal number and a rest.
    static const QRegularExpression number(QStringLiteral("\\d+(?:[.,]\\d+)+"));
    QStringList points, commas;
    for (const QString& text : texts) {
        for (auto it = number.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString n = m.captured(0);
            const qsizetype seps = n.count(QLatin1Char('.')) + n.count(QLatin1Char(','));
            if (seps != 1)
                continue;
            (n.contains(QLatin1Char('.')) ? points : commas) << n;
        }
    }
    const QString user = QLocale().decimalPoint();
    // With a comma locale the numbers with "." are wrong; with any other separator those with ","
    // are. Texts without decimal numbers succeed with a count of 0.
    const QStringList& wrong = user == QLatin1String(",") ? points : commas;
    if (wrong.isEmpty())
        return ::testing::AssertionSuccess() << points.size() + commas.size() << " numbers with " << user.toStdString();
    return ::testing::AssertionFailure() << "the user's separator is \"" << user.toStdString() << "\"; with \".\": "
                                         << points.join(QLatin1Char(' ')).toStdString() << "; with \",\": "
                                         << commas.join(QLatin1Char(' ')).toStdString();
}

PortProcess::PortProcess(const QString& program, const QStringList& args)
{
    // Error output stays apart, so it can't get in front of the port line and remains readable
    // through errors().
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start(ProgramFor(program), args);
    if (!proc_.waitForStarted(10000))
        return;
    // A loaded machine can take many seconds to start an interpreter: wait for the
    // port line up to 30 s, or until the server has ended.
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    // The line may arrive in pieces, so output is gathered until a newline shows up. The short
    // waits let the loop notice the time limit and a server that has ended.
    while (!out.contains('\n') && waited.elapsed() < 30000 && proc_.state() == QProcess::Running) {
        proc_.waitForReadyRead(100);
        out += proc_.readAllStandardOutput();
    }
    // "PORT 40123" gives 40123. Without that prefix, or with no number after it, the port stays 0
    // and ok() is false.
    if (out.startsWith("PORT "))
        port_ = out.mid(5).trimmed().toInt();
}

PortProcess::~PortProcess()
{
    // The wait after the kill lets the process end before its QProcess member is destroyed.
    proc_.kill();
    proc_.waitForFinished(5000);
}

namespace {
// Port 0 lets the system pick a free port, so servers running side by side don't collide. The
// flush matters because output to a pipe is buffered and the parent waits for that line. A path is
// logged before its answer is sent, so a client that has the answer will find it in the log.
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

// After "-c" and the script text, root and log arrive in the script as sys.argv[1] and
// sys.argv[2].
LoopbackFileServer::LoopbackFileServer(const QString& root, const QString& log)
    : PortProcess(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kFileServerScript), root, log})
{
}

} // namespace testsupport

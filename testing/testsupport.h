// Small helpers for tests: scratch folders and whole-file reads and writes.
#pragma once
#include <QByteArray>
#include <QString>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

class QWidget;

// Readable QString and QByteArray values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << "\" (" << b.toHex(' ').toStdString() << ')';
}

namespace testsupport {
// A fresh empty folder, removed when the test program ends.
QString scratchDir();
QByteArray readBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& data);
// Runs a program (never through a shell) and returns its standard output; exit code in *code.
QByteArray runProgram(const QString& program, const QStringList& args, int* code = nullptr,
                      const QByteArray& input = {});
// True when an outside tool used as an oracle is on PATH.
bool haveTool(const QString& name);
// A text written with "." as the program shows or writes it in the running locale:
// every "." between two digits becomes the locale's decimal separator.
QString localNumber(QString text);
QStringList localNumbers(QStringList texts);

// Every text a window shows: its title, labels, boxes, buttons, check boxes, group
// titles, tab titles and list and combo box items, its hidden children's too.
QStringList windowTexts(const QWidget* window);
// The texts of its text boxes only: the numbers the window writes for the user to
// read and edit, without its fixed captions.
QStringList boxTexts(const QWidget* window);
// One decimal separator in texts, and it is the user's (QLocale()'s): fails naming
// the numbers written with "." and those with ",". A decimal number is digits, one
// separator, digits; dotted runs with more separators (addresses, dates) are no
// decimal number. The tenths of seconds of a coordinate (12'07,1") count too.
::testing::AssertionResult oneUserSeparator(const QStringList& texts);

// A helper process (a small server) that prints "PORT <n>" on its first line once it
// listens on loopback; it is killed when the object goes.
class PortProcess {
public:
    PortProcess(const QString& program, const QStringList& args);
    ~PortProcess();
    PortProcess(const PortProcess&) = delete;
    PortProcess& operator=(const PortProcess&) = delete;
    int port() const { return port_; }
    bool ok() const { return port_ > 0; }
    QByteArray errors() { return proc_.readAllStandardError(); }

private:
    QProcess proc_;
    int port_ = 0;
};

// An HTTP file server on 127.0.0.1 serving root, appending each path asked to log.
class LoopbackFileServer : public PortProcess {
public:
    LoopbackFileServer(const QString& root, const QString& log);
};
}

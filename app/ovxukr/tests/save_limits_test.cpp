// Saves of the project in the program against the limits of the system: a
// file-size limit (ulimit -f) met by a ".net" or a CSV set save, in a program
// started as a shell starts it (the signal at its default action, which ends a
// process), fails the save with the system's reason; the program lives on, the
// old files and the unsaved mark stay.
#include "app/ovxukr/binding.h"
#include "shell/tests/shell_fixture.h"

#include "network/csvset.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "terrain/mapmodel.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SaveLimits : public ShellRun {
protected:
    void SetUp() override
    {
        // As a shell starts the program: the file-size signal ends a process.
        std::signal(SIGXFSZ, SIG_DFL);
        ShellRun::SetUp();
        BindMainProgram();
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(MainForm);
        MapFileName.clear();
        QDir::setCurrent(folder);
    }
    void TearDown() override
    {
        NetModified = false;
        ShellRun::TearDown();
        std::signal(SIGXFSZ, SIG_DFL);
    }
};

// What a child process found, one line each; empty when all was as it should be.
QStringList SaveUnderLimit(const QString& path, const std::vector<QString>& oldFiles)
{
    QStringList faults;
    std::vector<QByteArray> old;
    for (const QString& f : oldFiles)
        old.push_back(testsupport::readBytes(f));
    const QString before = NetFileName;
    NetModified = true;
    ClearPrompts();
    SaveNetFile(path);
    const QString reason = qt_error_string(EFBIG);
    QStringList said;
    for (const PromptRequest& p : AskedPrompts())
        said << p.text;
    // One message: the file, and the system's reason beside it.
    if (said.size() != 1 || !said[0].contains(reason) ||
        !said[0].startsWith(QStringLiteral("Не вдається зберегти ") + path + QStringLiteral("\r\n")))
        faults << QStringLiteral("%1: said [%2]").arg(path, said.join(QStringLiteral(" | ")));
    if (!NetModified || NetFileName != before)
        faults << QStringLiteral("%1: the project's mark or name changed").arg(path);
    for (size_t i = 0; i < oldFiles.size(); ++i)
        if (testsupport::readBytes(oldFiles[i]) != old[i])
            faults << QStringLiteral("%1: changed").arg(oldFiles[i]);
    return faults;
}

}  // namespace

TEST_F(SaveLimits, AFileSizeLimitFailsTheSaveWithItsReasonAndKeepsTheProject)
{
    ASSERT_TRUE(InitNetData(3, 20, 2));
    for (int u = 1; u <= 20; ++u) {
        Units(u).name = FixedText(QStringLiteral("Станція %1").arg(u), kUnitNameLength);
        Units(u).lat = 50 + u * 0.01f;
        Units(u).lon = 30;
        UnitNote(u) = QString(400, QLatin1Char('n'));   // files of 8 KB and more
    }
    const QString net = folder + QStringLiteral("/Межа.net");
    const QString csv = folder + QStringLiteral("/Межа.csv");
    // Old files of the same names, small, that the failed saves must keep.
    ASSERT_TRUE(testsupport::writeBytes(net, "old project"));
    std::vector<QString> setFiles{csv};
    for (const QString& f : CsvDataFileNames(csv))
        setFiles.push_back(f);
    for (const QString& f : setFiles)
        ASSERT_TRUE(testsupport::writeBytes(f, "old member"));
    NetFileName = folder + QStringLiteral("/Відкритий.net");

    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            std::_Exit(2);
        QStringList faults = SaveUnderLimit(net, {net});
        faults << SaveUnderLimit(csv, setFiles);
        std::fprintf(stderr, "%s\n", faults.join(QLatin1Char('\n')).toUtf8().constData());
        std::fflush(nullptr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // No new file of either save is left beside the old ones.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*Межа*")}, QDir::Files | QDir::Hidden).size(), 6)
        << QDir(folder).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
}

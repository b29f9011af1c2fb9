// A program folder and an update site for the updater's tests: the folder holds an
// older program, the site (served from 127.0.0.1 by the test) "version.html", the
// archive made by zip from nested folders and its digest made by sha256sum.
#pragma once
#include "runtime/tests/dl_servers.h"
#include "testing/testsupport.h"

#include "saving/saving.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "platform/tempdir.h"
#include "runtime/programfolder.h"
#include "runtime/unzip.h"
#include "updater/fetch.h"
#include "updater/seams.h"
#include "updater/texts.h"
#include "updater/ui/binding.h"
#include "updater/ui/form1.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace updatertest {

using namespace testsupport;

// Runs a tool in a folder (never through a shell); answers its standard output.
inline QByteArray RunIn(const QString& dir, const QString& program, const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Names, types and modes of everything under dir (find), and the sha256sum of every
// file: equal before and after means nothing changed.
inline QByteArray Listing(const QString& dir)
{
    QByteArray out = RunIn(dir, "find", {".", "-printf", "%P %y %m %l\\n"});
    QList<QByteArray> lines = out.split('\n');
    std::sort(lines.begin(), lines.end());
    QList<QByteArray> sums = RunIn(dir, "find", {".", "-type", "f", "-exec", "sha256sum", "{}", "+"}).split('\n');
    std::sort(sums.begin(), sums.end());
    return lines.join('\n') + "\n--\n" + sums.join('\n');
}

inline void Write(const QString& path, const QByteArray& data, QFileDevice::Permissions perms = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(writeBytes(path, data)) << path.toStdString();
    if (perms)
        QFile::setPermissions(path, perms);
}

inline constexpr QFileDevice::Permissions kExec = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther;

class UpdaterSite : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(haveTool("zip") && haveTool("sha256sum") && haveTool("find"));
        qunsetenv("https_proxy");
        qunsetenv("http_proxy");
        parent = scratchDir();
        program = parent + "/program";
        QDir().mkpath(program);
        Write(program + "/ovxukr", "old main program\n", kExec);
        Write(program + "/readme.txt", "old readme\n");
        Write(program + "/keep.dat", "kept as it is\n");
        // The folder's lock file, as a folder once locked keeps it: open to those
        // who may write the folder, its owner alone.
        Write(program + "/" + kFolderLockName, "", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        root = scratchDir();
        site = root + "/download";
        QDir().mkpath(site);
        Write(site + "/version.html", "11.6.8\r\n");
        // The archive's members in nested folders; the program file is executable.
        src = scratchDir();
        Write(src + "/bin/ovxukr", "new main program\n", kExec);
        Write(src + "/doc/en/readme.txt", "new readme\n");
        Write(src + "/data/ovx.dat", QByteArray(3000, 'd'));
        MakeArchive({"bin", "doc", "data"});
        tempBase = scratchDir();
        SetPrivateTempBase(tempBase);
        RemovePrivateTempDir();
        SetProgramFolder(program);
        SetLaunchRecording(true);
        ClearRecordedLaunches();
        ClearPrompts();
        UnzipPasswordRefused = false;
        BindUpdaterProgram();
    }
    void TearDown() override
    {
        delete form;
        UpdaterSeams = UpdaterSeamSet{};
        SetLaunchRecording(false);
        SetProgramFolder(QString());
        RemovePrivateTempDir();
        SetPrivateTempBase(QString());
    }

    // zip -r of the named entries of src (extra: zip options) into the site, then its
    // digest by sha256sum.
    void MakeArchive(const QStringList& entries, const QStringList& extra = {})
    {
        QFile::remove(site + "/" + kArchive);
        int code = -1;
        RunIn(src, "zip", QStringList{"-q", "-r"} + extra + QStringList{site + "/" + kArchive} + entries, &code);
        ASSERT_EQ(code, 0);
        WriteDigest();
    }
    void WriteDigest()
    {
        int code = -1;
        const QByteArray sum = RunIn(site, "sha256sum", {kArchive}, &code);
        ASSERT_EQ(code, 0);
        Write(site + "/" + kArchive + ".sha256", sum);
    }
    // An archive made by Python's zipfile from (name, data) pairs, with its digest.
    void MakePythonArchive(const QString& script)
    {
        int code = -1;
        RunIn(site, dltest::Python(),
              {"-c", "import zipfile\nz = zipfile.ZipFile('" + QString(kArchive) + "', 'w')\n" + script + "\nz.close()\n"},
              &code);
        ASSERT_EQ(code, 0);
        WriteDigest();
    }

    // The updater started with this site on its command line, run through step 2.
    QString RunUpdate(dltest::HttpServer& http)
    {
        siteAddress = QStringLiteral("http://127.0.0.1:%1/download/").arg(http.port());
        form = OpenUpdaterWindow({"ukr," + siteAddress});
        form->Command2->click();
        form->Command2->click();
        return form->Label1->text();
    }
    QStringList Requests(dltest::HttpServer& http) const
    {
        QStringList out;
        for (const QByteArray& line : http.log().split('\n'))
            if (line.startsWith("GET "))
                out << QString::fromUtf8(line.mid(4));
        return out;
    }
    // Files left in the private temporary folder.
    QStringList TempLeft() const
    {
        QStringList left;
        QDirIterator it(tempBase, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        return left;
    }

    static constexpr const char* kArchive = "ovx1168ukr.zip";
    QString parent, program, root, site, src, tempBase, siteAddress;
    QPointer<UpdaterForm> form;
};

} // namespace updatertest

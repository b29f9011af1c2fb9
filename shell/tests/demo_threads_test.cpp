// The demo job run by the real program with one coverage thread and with eight
// writes the same files byte for byte (the job log aside: it carries the times).
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Runs the demo job in a folder of its own with the given thread count; answers
// the output files by extension, empty when the run failed.
std::map<QString, QByteArray> RunDemo(const QString& tileDir, const QString& threads)
{
    const QString folder = testsupport::scratchDir();
    const QString home = testsupport::scratchDir();
    QFile::copy(QStringLiteral(OVX_PROGRAM_DIR "/ovxukr"), folder + "/ovxukr");
    QFile::setPermissions(folder + "/ovxukr", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::copy(QStringLiteral(OVX_PROGRAM_DIR "/libovxeng32.so"), folder + "/libovxeng32.so");
    QFile::copy(QStringLiteral(OVX_SOURCE_DIR "/examples/demo-job.txt"), folder + "/demo-job.txt");
    QDir().mkpath(folder + "/srtm");
    QFile::copy(tileDir + "/N49E030.hgt", folder + "/srtm/N49E030.hgt");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home);
    env.insert("OVX_START_WAIT_MS", "0");
    env.insert("OVX_COVERAGE_THREADS", threads);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(folder + "/ovxukr", {QStringLiteral("demo-job.txt")});
    std::map<QString, QByteArray> out;
    if (!p.waitForStarted(10000) || !p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return out;
    }
    for (const char* ext : {"png", "dat", "inf", "geo", "kml", "sig"}) {
        const QString name = folder + "/demo-coverage." + QLatin1String(ext);
        if (QFile::exists(name))
            out[QLatin1String(ext)] = testsupport::readBytes(name);
    }
    return out;
}

}  // namespace

TEST(DemoJob, SameOutputsWithOneAndWithEightCoverageThreads)
{
    if (!QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/ovxukr")) ||
        !QFile::exists(QStringLiteral(OVX_PROGRAM_DIR "/libovxeng32.so")))
        GTEST_SKIP() << "program or engine not built";
    const QString tiles = testsupport::scratchDir();
    QProcess make;
    make.start(QStringLiteral("python3"), {QStringLiteral(OVX_SOURCE_DIR "/scripts/make-srtm-tile"), "--tile",
                                           "N49E030", "--out", tiles});
    if (!make.waitForFinished(120000) || make.exitCode() != 0)
        GTEST_SKIP() << "python3 or the tile script missing";
    const auto one = RunDemo(tiles, QStringLiteral("1"));
    const auto eight = RunDemo(tiles, QStringLiteral("8"));
    ASSERT_EQ(one.size(), 6u) << "the one-thread run did not write every file";
    ASSERT_EQ(eight.size(), one.size());
    for (const auto& [ext, bytes] : one)
        EXPECT_TRUE(eight.at(ext) == bytes) << "demo-coverage." << ext.toStdString() << " differs";
}

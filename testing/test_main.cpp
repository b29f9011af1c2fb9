// Shared main of the test programs.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Never a display, never the user's own settings.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::tempPath() + "/ovx-testhome";
    QDir().mkpath(base);
    QTemporaryDir home(base + "/run-XXXXXX");
    if (home.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // The download layer's allow-list: every host but 127.0.0.1 is refused, so a
    // mistaken address fails at once (also in the programs a test starts).
    if (qEnvironmentVariableIsEmpty("OVX_LOOPBACK_ONLY"))
        qputenv("OVX_LOOPBACK_ONLY", "1");

    ::testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;
    if (listing)
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

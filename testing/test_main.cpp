// Shared main of the test programs.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

// "--ovx_env=NAME=VALUE" arguments (the locale and settings folder CTest gives each
// case) are set in the environment before anything reads it, and taken out of argv.
void TakeEnvironmentArguments(int& argc, char** argv)
{
    constexpr const char* kFlag = "--ovx_env=";
    const std::size_t flagLength = std::strlen(kFlag);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* equals = std::strncmp(arg, kFlag, flagLength) == 0 ? std::strchr(arg + flagLength, '=') : nullptr;
        if (equals) {
            const QByteArray name(arg + flagLength, int(equals - arg - flagLength));
            qputenv(name.constData(), QByteArray(equals + 1));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
}

int main(int argc, char** argv)
{
    TakeEnvironmentArguments(argc, argv);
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

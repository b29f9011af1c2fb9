// Stand-ins for the services the project operations use, recording every call.
#pragma once

#include "network/coveragesettings.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

class NetServicesTest : public ::testing::Test {
protected:
    QMap<QString, QString> settings;
    QStringList recent;
    std::vector<std::pair<QString, int>> messages;
    bool ignoreMissingMap = false;   // projects of tests that name a map they do not have
    QString status;
    QStringList ops;             // "begin 3", "end", "map <path>", "picture <path>", "draw 0", "clutter -2", "focus"
    QStringList openPictures;    // what PictureFiles answers
    ScreenMetricsRecord screen;
    QString savedCwd;

    void SetUp() override
    {
        savedCwd = QDir::currentPath();
        NetServices = {};
        NetServices.GetSetting = [this](const QString& k, const QString& d) { return settings.value(k, d); };
        NetServices.SaveSetting = [this](const QString& k, const QString& v) { settings[k] = v; };
        NetServices.AddRecentFile = [this](const QString& p) { recent.prepend(p); };
        NetServices.MsgBox = [this](const QString& t, int s) {
            if (ignoreMissingMap && t.startsWith(QStringLiteral("Карту проекту не знайдено")))
                return 1;
            messages.emplace_back(t, s);
            return 1;
        };
        NetServices.SetStatus = [this](const QString& t) { status = t.trimmed(); };
        NetServices.StatusText = [this] { return status; };
        NetServices.BeginOperation = [this](int c) { ops << QStringLiteral("begin %1").arg(c); };
        NetServices.EndOperation = [this] { ops << QStringLiteral("end"); };
        NetServices.ProcessEvents = [] {};
        NetServices.OpenMapFile = [this](const QString& p) {
            ops << QStringLiteral("map ") + p;
            ops << QStringLiteral("end");
            return false;
        };
        NetServices.OpenPicture = [this](const QString& p) {
            ops << QStringLiteral("picture ") + p;
            openPictures << p;
        };
        NetServices.PictureFiles = [this] { return openPictures; };
        NetServices.DrawNetworks = [this](int m) {
            ops << QStringLiteral("draw %1").arg(m);
            ops << QStringLiteral("end");
        };
        NetServices.FocusFirstPicture = [this] { ops << QStringLiteral("focus"); };
        NetServices.GetClutterHeight = [this](int c) {
            ops << QStringLiteral("clutter %1").arg(c);
            return 0.0f;
        };
        NetServices.ScreenMetrics = [this] { return screen; };
        NetServices.ProgramFolder = [] { return QStringLiteral("/nonexistent-program-folder"); };
        LandHeightFile.clear();
        MapFileName.clear();
        InitNetData(25, 50, 25);
        NetModified = false;
    }

    void TearDown() override
    {
        QDir::setCurrent(savedCwd);
        NetServices = {};
    }

    static QString Script() { return QStringLiteral(OVX_TEST_DATA_DIR "/netfmt.py"); }
    // The system's interpreter when there is one (a wrapper on PATH may start slowly).
    static QString Python()
    {
        return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                      : QStringLiteral("python3");
    }

    // Writes a fixture with the independent writer; empty when python is missing.
    QString MakeFixture(const QString& kind, const QString& name, const QStringList& extra = {})
    {
        const QString out = testsupport::scratchDir() + QLatin1Char('/') + name;
        int code = -1;
        testsupport::runProgram(Python(),
                                QStringList{Script(), QStringLiteral("make"), kind, out} + extra, &code);
        EXPECT_EQ(code, 0) << "fixture " << kind.toStdString();
        return out;
    }

    static QJsonObject RunJson(const QStringList& args)
    {
        int code = -1;
        const QByteArray out = testsupport::runProgram(Python(), QStringList{Script()} + args, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        return QJsonDocument::fromJson(out).object();
    }

    static QJsonObject Parse(const QString& file) { return RunJson({QStringLiteral("parse"), file}); }
    static QJsonObject Model(int nn, int nu, int ns)
    {
        static QMap<QString, QJsonObject> cache;
        const QString key = QStringLiteral("%1 %2 %3").arg(nn).arg(nu).arg(ns);
        if (!cache.contains(key))
            cache[key] = RunJson({QStringLiteral("model"), QString::number(nn), QString::number(nu), QString::number(ns)});
        return cache[key];
    }
};

#define REQUIRE_PYTHON()                                                                                  \
    do {                                                                                                  \
        if (!testsupport::haveTool(QStringLiteral("python3")))                                            \
            GTEST_SKIP() << "python3 is needed for the independent layout oracle";                         \
    } while (0)

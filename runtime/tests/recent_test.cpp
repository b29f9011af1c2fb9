/*
 * Runs the recent-file calls on the global RecentNets list and checks the order, the menu texts
 * and caption handed to a hook, and the round trip through the settings file. The helpers write
 * and read the slots directly, so an expected order is a plain list. The list, hook and settings
 * path outlive a test, so each test refills the list, and the hook and path are cleared after use.
 */
#include "network/settings_vars.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

namespace {
void fill(std::initializer_list<const char*> names)
{
    // Empties the slots past the given names too; more names than slots would write outside the
    // array.
    RecentNets = {};
    int i = 0;
    for (const char* n : names)
        RecentNets[size_t(i++)] = QString::fromUtf8(n);
}
QStringList list()
{
    QStringList l;
    for (const QString& s : RecentNets)
        l << s;
    return l;
}
}  // namespace

TEST(RecentList, AddMovesSameNamedEntryToTheTopKeepingCase)
{
    fill({"/p/a.net", "/p/b.net", "/p/c.net", "/p/d.net", "/p/e.net", "/p/f.net", "/p/g.net", "/p/h.net"});
    // The match ignores case and folder, so D.NET takes the place of /p/d.net, and the trailing
    // space is trimmed in the caller's own string.
    QString path = QStringLiteral("/Other/Dir/D.NET ");
    AddRecentFile(path);
    EXPECT_EQ(path, QStringLiteral("/Other/Dir/D.NET"));
    EXPECT_EQ(list(), (QStringList{"/Other/Dir/D.NET", "/p/a.net", "/p/b.net", "/p/c.net", "/p/e.net",
                                   "/p/f.net", "/p/g.net", "/p/h.net"}));

    QString ninth = QStringLiteral("/p/i.net");
    AddRecentFile(ninth);
    EXPECT_EQ(RecentNets[0], QStringLiteral("/p/i.net"));
    EXPECT_EQ(RecentNets[7], QStringLiteral("/p/g.net"));  // h.net fell out

    const QStringList before = list();
    QString top = QStringLiteral("/p/i.net");
    AddRecentFile(top);
    EXPECT_EQ(list(), before);
}

TEST(RecentList, MenuTextsAndCaptionReachTheWindow)
{
    fill({});
    NetFileName = QStringLiteral("/home/u/Мережа.net");
    QStringList texts;
    QString caption;
    RecentRefreshHook = [&](const QStringList& t, const QString& c) {
        texts = t;
        caption = c;
    };
    for (const char* n : {"/x/one.net", "/x/two.net", "/x/three.net"}) {
        QString p = QString::fromUtf8(n);
        AddRecentFile(p);
    }
    EXPECT_EQ(texts, (QStringList{"&1 three.net", "&2 two.net", "&3 one.net", "", "", "", "", ""}));
    EXPECT_EQ(caption, QString::fromUtf8("../Мережа.net - Orvanta"));
    EXPECT_TRUE(RecentIsCurrent(0, QStringLiteral("/X/THREE.net")));
    EXPECT_FALSE(RecentIsCurrent(1, QStringLiteral("/X/THREE.net")));
    // The lambda refers to this test's locals, so the hook must go before they do.
    RecentRefreshHook = nullptr;
}

TEST(RecentList, StartUpKeepsTheStoredOrderAndDropsMissingFiles)
{
    const QString dir = testsupport::scratchDir();
    SettingsFilePath = dir + QStringLiteral("/ovx.ini");
    for (const char* n : {"a.net", "c.net"})
        testsupport::writeBytes(dir + QLatin1Char('/') + QLatin1String(n), "x");
    SaveIniSetting(QStringLiteral("Previous0"), dir + QStringLiteral("/a.net"));
    // Never created on disk, so the read drops it and c.net moves up to slot 1; the save then
    // blanks Previous2.
    SaveIniSetting(QStringLiteral("Previous1"), dir + QStringLiteral("/gone.net"));
    SaveIniSetting(QStringLiteral("Previous2"), dir + QStringLiteral("/c.net"));
    fill({});
    ReadRecentProjects();
    EXPECT_EQ(list().mid(0, 3), (QStringList{dir + "/a.net", dir + "/c.net", ""}));
    SaveRecentProjects();
    EXPECT_EQ(GetIniSetting(QStringLiteral("Previous1"), QStringLiteral("?")), dir + QStringLiteral("/c.net"));
    EXPECT_EQ(GetIniSetting(QStringLiteral("Previous2"), QStringLiteral("?")), QString());
    SettingsFilePath.clear();
}

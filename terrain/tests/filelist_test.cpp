// The recursive file search over one folder tree: the name rule (a three-character
// extension makes a file, even of a folder or a link), folders searched after their
// parent's listing, depth first, listings sorted without regard to case, names
// beginning with "." and links never entered.
#include "runtime/operation.h"
#include "terrain/filelist.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using testsupport::scratchDir;
using testsupport::writeBytes;

TEST(FileSearch, NameRuleOrderAndLinks)
{
    const QString d = scratchDir();
    for (const char* f : {"b.ntf", "A.NTF", "x.abc/inside.ntf", "a.b/in_ab.ntf", ".hidden/h.ntf",
                          "s1/s2/s3/deep.ntf", "s1/s2/readme", "Z/last.ntf"}) {
        QDir().mkpath(QFileInfo(d + "/" + f).path());
        ASSERT_TRUE(writeBytes(d + "/" + f, "1"));
    }
    // A link looping back to the chart folder, and a link to a folder named like a file.
    ASSERT_TRUE(QFile::link(d, d + "/s1/loop"));
    ASSERT_TRUE(QFile::link(d + "/s1", d + "/link.abc"));
    RunLevel = 10;
    QStringList list;
    ListFilesRecursive(d, list);
    RunLevel = 0;
    EXPECT_EQ(list, (QStringList{"", d + "/A.NTF", d + "/b.ntf", d + "/link.abc", d + "/x.abc",
                                 d + "/a.b/in_ab.ntf", d + "/s1/s2/s3/deep.ntf", d + "/Z/last.ntf"}));
}

TEST(FileSearch, StopEndsTheSearchOfAThousandFiles)
{
    // A chart folder of 1000 files, 40 in the folder itself and the rest in 24
    // subfolders; Стій is pressed while the search lets events run.
    const QString d = scratchDir();
    for (int i = 0; i < 1000; ++i) {
        const QString sub = i < 40 ? QString() : QStringLiteral("/s%1").arg(i / 40, 2, 10, QLatin1Char('0'));
        QDir().mkpath(d + sub);
        ASSERT_TRUE(writeBytes(d + sub + QStringLiteral("/f%1.ntf").arg(i, 4, 10, QLatin1Char('0')), "1"));
    }
    RunLevel = 10;
    int served = 0;
    OperationHooks.ProcessEvents = [&served] {
        if (++served == 3)
            RequestStop();
    };
    QStringList list;
    ListFilesRecursive(d, list);
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_EQ(RunLevel, 0);
    EXPECT_GE(served, 3);
    EXPECT_GT(list.size(), 1);
    EXPECT_LT(list.size(), 1001) << "the search ran to its end";

    // Not stopped: every file, and events served all along.
    RunLevel = 10;
    served = 0;
    OperationHooks.ProcessEvents = [&served] { ++served; };
    ListFilesRecursive(d, list);
    OperationHooks.ProcessEvents = nullptr;
    RunLevel = 0;
    EXPECT_EQ(list.size(), 1001);
    EXPECT_GE(served, 25);
}

}  // namespace

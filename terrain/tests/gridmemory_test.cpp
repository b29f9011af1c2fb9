// A grid the memory cannot hold: refused under an address-space limit (in a
// process of its own), and the grid keeps what it was; a map extraction or a map
// file of a size memory cannot hold says so and keeps the map there was.
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "terrain/mapcommands.h"
#include "terrain/mapmodel.h"
#include "terrain/mapproperties.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

#include "testing/addressspace.h"

namespace {

TEST(GridMemory, AGridTheMemoryCannotHoldIsRefusedAndTheGridStaysAsItWas)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        ElevationGridType grid(300, 200);
        grid(299, 199) = 7;
        if (!testsupport::LimitAddressSpaceTo(kMemoryReserve + (std::size_t(40) << 20)))
            std::_Exit(2);
        int faults = 0;
        // 5000 x 5000 cells: 50 MB, more than the 40 MB above the reserve.
        try {
            grid.Redim(5000, 5000);
            ++faults;
        } catch (const std::bad_alloc&) {
        }
        if (grid.nx() != 300 || grid.ny() != 200 || grid.size() != 60000 || grid(299, 199) != 7)
            ++faults;
        // 3000 x 3000 (18 MB) still comes.
        try {
            grid.Redim(3000, 3000);
        } catch (const std::bad_alloc&) {
            ++faults;
        }
        if (grid.nx() != 3000 || grid(2999, 2999) != 0)
            ++faults;
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// A map file of nx x ny cells whose cells are all 0 (a sparse file: its length is
// that of the whole grid, its disk use a page).
bool WriteMapFile(const QString& path, qint32 nx, qint32 ny)
{
    QByteArray head(96, '\0');
    qToLittleEndian<float>(5000.0f, head.data());
    qToLittleEndian<qint32>(nx, head.data() + 4);
    qToLittleEndian<qint32>(ny, head.data() + 8);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.resize(96 + qint64(nx) * ny * 2);
}

TEST(GridMemory, AMapMemoryCannotHoldIsSaidSoAndThePreviousMapStays)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dir = testsupport::scratchDir();
    // 6000 x 5000 cells: 60 MB, more than the 40 MB above the reserve; 2000 x
    // 1500 (6 MB) fits beside the map there is.
    ASSERT_TRUE(WriteMapFile(dir + "/large.map", 6000, 5000));
    ASSERT_TRUE(WriteMapFile(dir + "/small.map", 2000, 1500));
    const auto child = [&] {
        SettingsFilePath = dir + "/ovx.ini";
        testsupport::writeBytes(SettingsFilePath, "Start\tyes\r\n");
        OperationHooks.ProcessEvents = [] {};
        LandCoverMode = false;
        ElevationGrid.Redim(300, 200);
        ElevationGrid(299, 199) = 7;
        MapRecord = {};
        MapRecord.lat = 48.5f;
        MapRecord.size = 20;
        MapFileName = dir + "/previous.map";
        MapModified = false;
        const auto previousKept = [&] {
            return ElevationGrid.nx() == 300 && ElevationGrid.ny() == 200 && ElevationGrid(299, 199) == 7 &&
                   MapRecord.lat == 48.5f && MapRecord.size == 20 && MapFileName == dir + "/previous.map";
        };
        if (!testsupport::LimitAddressSpaceTo(kMemoryReserve + (std::size_t(40) << 20)))
            std::_Exit(2);
        QStringList faults;
        const auto asked = [] {
            QStringList out;
            for (const PromptRequest& r : AskedPrompts())
                out << QStringLiteral("%1 (%2)").arg(r.text).arg(r.style);
            ClearPrompts();
            return out;
        };
        // The extraction (the map properties' Extract) of a typed size memory cannot hold.
        MapExtractionRequest r;
        r.record.lat = 50;
        r.record.size = 300;
        r.width = 6000;
        r.height = 5000;
        r.rows[0] = {SourceDted, dir + "/dted"};
        QStringList calls;
        MapExtractionSteps steps;
        steps.hideWindow = [&] { calls << "hide"; };
        steps.unloadWindow = [&] { calls << "unload"; };
        steps.drawPicture = [&](const QString&) {
            calls << "draw";
            return ExtractedMapShown::Whole;
        };
        if (MapExtraction(r, steps) != MapExtractionOutcome::NoMemory)
            faults << "extraction outcome";
        if (calls != QStringList{"hide", "unload"})
            faults << "extraction steps: " + calls.join(",");
        if (asked() != QStringList{"Недостатньо пам'яті для сітки висот 6000 x 5000. (48)"})
            faults << "extraction asked";
        if (!previousKept() || MapModified || RunLevel != 0)
            faults << "extraction changed the map";
        if (!PendingMapDraft || PendingMapDraft->width != 6000 || PendingMapDraft->record.lat != 50)
            faults << "typed values not kept";
        // A map file whose grid memory cannot hold.
        if (OpenMapFile(dir + "/large.map"))
            faults << "large map opened";
        if (asked() != QStringList{"Недостатньо пам'яті для сітки висот 6000 x 5000. (48)"})
            faults << "map file asked";
        if (!previousKept())
            faults << "map file changed the map";
        // One that fits opens.
        if (!OpenMapFile(dir + "/small.map") || ElevationGrid.nx() != 2000 || ElevationGrid.ny() != 1500 ||
            ElevationGrid(1999, 1499) != 0 || !asked().isEmpty())
            faults << "small map";
        std::fprintf(stderr, "%s\n", faults.join("; ").toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(faults.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST(GridMemory, AMapIsSavedWithNoCopyOfItInMemory)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dir = testsupport::scratchDir();
    const auto child = [&] {
        // 4000 x 4000 cells (32 MB), with 20 MB above the reserve left: a copy of
        // the map's bytes would not fit, the file is written all the same.
        ElevationGrid.Redim(4000, 4000);
        ElevationGrid(3999, 3999) = -12;
        LandCoverGrid.Redim(1, 1);
        if (!testsupport::LimitAddressSpaceTo(kMemoryReserve + (std::size_t(20) << 20)))
            std::_Exit(2);
        int faults = 0;
        if (!SaveMapFile(dir + "/saved.map") || !AskedPrompts().isEmpty())
            ++faults;
        QFile f(dir + "/saved.map");
        if (!f.open(QIODevice::ReadOnly) || f.size() != 96 + 4000 * 4000 * 2 + 8 + 1)
            ++faults;
        char last[2] = {};
        if (!f.seek(96 + 4000 * 4000 * 2 - 2) || f.read(last, 2) != 2 || qFromLittleEndian<qint16>(last) != -12)
            ++faults;
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

#include "terrain/tilefiles.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>
#include <memory>

namespace {

std::array<std::unique_ptr<QFile>, 4> gFiles;
std::array<qint64, 4> gSizes{};   // length of each open file

bool ValidSlot(int slot) { return slot >= 0 && slot < static_cast<int>(gFiles.size()); }

void Stamp(int slot) { TileFileSlots[static_cast<size_t>(slot)].lastUse = SecondsSinceMidnight(); }

}  // namespace

QFile* TileFile(int slot)
{
    if (!ValidSlot(slot))
        return nullptr;
    QFile* f = gFiles[static_cast<size_t>(slot)].get();
    if (TileFileSlots[static_cast<size_t>(slot)].fileNumber < 1 || !f || !f->isOpen())
        return nullptr;
    return f;
}

void TouchTileFile(int slot)
{
    if (TileFile(slot))
        Stamp(slot);
}

void CloseTileFile(int slot)
{
    if (!ValidSlot(slot))
        return;
    if (auto& f = gFiles[static_cast<size_t>(slot)])
        f->close();
    TileFileSlots[static_cast<size_t>(slot)].fileNumber = 0;
}

bool OpenTileFile(int slot, const QString& path)
{
    if (!ValidSlot(slot))
        return false;
    CloseTileFile(slot);
    auto& f = gFiles[static_cast<size_t>(slot)];
    f = std::make_unique<QFile>(path);
    // Without waiting, a plain file only (a named pipe in a tile folder is never
    // waited on); unbuffered: a lookup reads two small pieces, never a whole buffer.
    if (!OpenPlainFileNoWait(path, *f, nullptr, LinkAtName::Follow, nullptr,
                             QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    gSizes[static_cast<size_t>(slot)] = f->size();
    TileFileSlot& s = TileFileSlots[static_cast<size_t>(slot)];
    s.fileNumber = slot + 1;
    s.path = path;
    s.close = [slot] {
        if (auto& file = gFiles[static_cast<size_t>(slot)])
            file->close();
    };
    Stamp(slot);
    return true;
}

bool ReadTileBytes(int slot, qint64 offset, char* dst, qint64 n)
{
    QFile* f = TileFile(slot);
    if (!f)
        return false;
    if (offset < 0 || n < 0 || offset + n > gSizes[static_cast<size_t>(slot)] || !f->seek(offset))
        return false;
    qint64 done = 0;
    while (done < n) {
        const qint64 got = f->read(dst + done, n - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

QString SrtmFolderOf(const QString& folder)
{
    return FolderOfPath(FolderWithSlash(folder.trimmed()));
}

std::array<TileFileSlot, 4> TileFileSlots;

void CloseAllTileFiles()
{
    for (TileFileSlot& slot : TileFileSlots) {
        if (slot.fileNumber >= 1) {
            try {
                if (slot.close)
                    slot.close();
            } catch (...) {
            }
        }
        slot.fileNumber = 0;
        slot.lastUse = 0;
    }
}

void CloseIdleTileFiles(double now, double idleSeconds)
{
    for (TileFileSlot& slot : TileFileSlots) {
        if (slot.fileNumber >= 1 && std::fabs(now - slot.lastUse) > idleSeconds) {
            try {
                if (slot.close)
                    slot.close();
            } catch (...) {
            }
            slot.fileNumber = 0;
        }
    }
}

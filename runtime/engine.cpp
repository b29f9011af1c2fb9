// The binding of the engine library: loaded by full path from the program folder,
// each export resolved at its first call.
#include "runtime/engine.h"

#include "runtime/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mman.h>

QString EngineFolder;

namespace {
// Whether a library file that did not load failed for want of memory: the
// address space has no room to map it (the loader's reason comes in the user's
// language, so it is only a second sign).
bool LoadFailedForMemory(const QString& path, const QString& reason)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    const size_t bytes = size_t(file.size()) + (size_t(2) << 20);
    void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return errno == ENOMEM;
    munmap(room, bytes);
    static const char* const marks[] = {"failed to map segment", "cannot map zero-fill", "cannot allocate memory",
                                        "out of memory"};
    for (const char* mark : marks)
        if (reason.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return reason.contains(QString::fromLocal8Bit(std::strerror(ENOMEM)), Qt::CaseInsensitive);
}

struct Binding {
    std::unique_ptr<QLibrary> library;
    bool tried = false;                 // a load was attempted (kept until EngineUnload)
    bool lackedMemory = false;          // the load failed for want of memory
    QHash<QByteArray, void*> exports;   // resolved once, null when missing
};
Binding& binding()
{
    static Binding b;
    return b;
}

QLibrary* Library()
{
    Binding& b = binding();
    if (!b.tried) {
        b.tried = true;
        // Only the full path: never the system's library search path.
        auto lib = std::make_unique<QLibrary>(EngineLibraryPath());
        if (lib->load())
            b.library = std::move(lib);
        else
            b.lackedMemory = LoadFailedForMemory(EngineLibraryPath(), lib->errorString());
    }
    return b.library.get();
}
} // namespace

QString EngineLibraryPath()
{
    const QString folder = EngineFolder.isEmpty() ? ProgramFolder() : EngineFolder;
    return QDir(QDir(folder).absolutePath()).filePath(QStringLiteral("libovxeng32.so"));
}

void* EngineExport(const char* name)
{
    Binding& b = binding();
    const QByteArray key(name);
    auto it = b.exports.constFind(key);
    if (it != b.exports.constEnd())
        return it.value();
    QLibrary* lib = Library();
    void* address = lib ? reinterpret_cast<void*>(lib->resolve(name)) : nullptr;
    b.exports.insert(key, address);
    return address;
}

void EngineUnload()
{
    Binding& b = binding();
    b.exports.clear();
    if (b.library)
        b.library->unload();
    b.library.reset();
    b.tried = false;
    b.lackedMemory = false;
}

bool EngineLackedMemory()
{
    Library();
    return binding().lackedMemory;
}

std::int32_t EngineCallback(std::int32_t value)
{
    auto fn = reinterpret_cast<EngineCallbackFn>(EngineExport(kEngineExportCallback));
    return fn ? fn(value) : 0;
}

std::int32_t EngineVersion()
{
    return EngineCallback(0);
}

std::int32_t EngineRegisterProgress(EngineProgressProc proc)
{
    auto fn = reinterpret_cast<EngineSetCallbackFn>(EngineExport(kEngineExportSetCallback));
    return fn ? fn(proc) : 0;
}

bool EngineGetMapStat(const std::int16_t* grid, std::int32_t nx, std::int32_t ny,
                      std::int16_t nodata, float& hmin, float& hmax, float& hmoy)
{
    auto fn = reinterpret_cast<EngineGetMapStatFn>(EngineExport(kEngineExportGetMapStat));
    if (!fn)
        return false;
    fn(grid, nx, ny, nodata, &hmin, &hmax, &hmoy);
    return true;
}

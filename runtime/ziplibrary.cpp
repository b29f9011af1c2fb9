// The zip library opened at its first use, not when the program starts: it and
// the cryptography library under it cost the loader more than the rest of the
// runtime folder, and only an archive to unpack needs them.
//
// Every zip_* function unzip.cpp calls is forwarded here (platform/lazylibrary.h);
// without the library a function answers as for a bad archive (null, -1).
#define ZIP_STATIC
#include <zip.h>
#undef ZIP_STATIC

#include "runtime/ziplibrary.h"

#include "platform/lazylibrary.h"

#include <QtDebug>

#include <dlfcn.h>

#ifndef OVX_ZIP_SONAME
#define OVX_ZIP_SONAME "libzip.so.4"
#endif

#define OVX_ZIP_FUNCTIONS(X)                                                                                   \
    X(zip_discard) X(zip_error_code_zip) X(zip_fclose) X(zip_fdopen) X(zip_file_get_error)                     \
    X(zip_file_get_external_attributes) X(zip_fopen_index) X(zip_fopen_index_encrypted) X(zip_fread)           \
    X(zip_get_num_entries) X(zip_open) X(zip_stat_index) X(zip_stat_init)

namespace {

struct Library {
    bool ok = false;
#define OVX_SLOT(name) decltype(&::name) name = nullptr;
    OVX_ZIP_FUNCTIONS(OVX_SLOT)
#undef OVX_SLOT
};

const Library& Loaded()
{
    static const Library library = [] {
        Library l;
        // OVX_ZIP_LIBRARY names another file of the library (a name that is not
        // there shows the program without it).
        const QByteArray chosen = qgetenv("OVX_ZIP_LIBRARY");
        const char* file = chosen.isEmpty() ? OVX_ZIP_SONAME : chosen.constData();
        void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            qWarning().noquote() << "Archives cannot be unpacked:" << (why ? why : file);
            return l;
        }
        bool all = true;
#define OVX_FIND(name)                                                                                         \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                           \
    all = all && l.name != nullptr;
        OVX_ZIP_FUNCTIONS(OVX_FIND)
#undef OVX_FIND
        if (!all)
            qWarning().noquote() << "Archives cannot be unpacked:" << file << "lacks a function";
        l.ok = all;
        return l;
    }();
    return library;
}

}  // namespace

bool ZipLibraryLoaded() { return Loaded().ok; }

OVX_LAZY_FORWARD(void, zip_discard, (zip_t * archive), (archive), void())
OVX_LAZY_FORWARD(int, zip_error_code_zip, (const zip_error_t* error), (error), ZIP_ER_INTERNAL)
OVX_LAZY_FORWARD(int, zip_fclose, (zip_file_t * file), (file), -1)
OVX_LAZY_FORWARD(zip_t*, zip_fdopen, (int fd, int flags, int* error), (fd, flags, error), nullptr)
OVX_LAZY_FORWARD(zip_error_t*, zip_file_get_error, (zip_file_t * file), (file), nullptr)
OVX_LAZY_FORWARD(int, zip_file_get_external_attributes,
            (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* opsys, zip_uint32_t* attributes),
            (archive, index, flags, opsys, attributes), -1)
OVX_LAZY_FORWARD(zip_file_t*, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
            (archive, index, flags), nullptr)
OVX_LAZY_FORWARD(zip_file_t*, zip_fopen_index_encrypted,
            (zip_t * archive, zip_uint64_t index, zip_flags_t flags, const char* password),
            (archive, index, flags, password), nullptr)
OVX_LAZY_FORWARD(zip_int64_t, zip_fread, (zip_file_t * file, void* buffer, zip_uint64_t bytes), (file, buffer, bytes),
            -1)
OVX_LAZY_FORWARD(zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags), -1)
OVX_LAZY_FORWARD(zip_t*, zip_open, (const char* path, int flags, int* error), (path, flags, error), nullptr)
OVX_LAZY_FORWARD(int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat),
            (archive, index, flags, stat), -1)
OVX_LAZY_FORWARD(void, zip_stat_init, (zip_stat_t * stat), (stat), void())

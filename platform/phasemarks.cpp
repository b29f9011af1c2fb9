#include "platform/phasemarks.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

const char* MarksFile()
{
    static const char* const file = [] {
        const char* f = std::getenv("OVX_PHASE_MARKS");
        return (f != nullptr && *f != '\0') ? f : nullptr;
    }();
    return file;
}

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

}  // namespace

void MarkPhase(const char* phase)
{
    const char* file = MarksFile();
    if (file == nullptr)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (std::FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s %.6f %.6f %.6f %ld\n", phase, double(now.tv_sec) + double(now.tv_nsec) * 1e-9,
                     Seconds(usage.ru_utime), Seconds(usage.ru_stime), long(usage.ru_minflt));
        std::fclose(f);
    }
}

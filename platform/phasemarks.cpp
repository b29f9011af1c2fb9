#include "platform/phasemarks.h"

#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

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

// Six decimals with "." whatever the C library's locale (the program runs in the
// user's, where fprintf would write a decimal comma the reader does not expect).
std::string Fixed6(double v)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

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
        std::fprintf(f, "%s %s %s %s %ld\n", phase,
                     Fixed6(double(now.tv_sec) + double(now.tv_nsec) * 1e-9).c_str(),
                     Fixed6(Seconds(usage.ru_utime)).c_str(), Fixed6(Seconds(usage.ru_stime)).c_str(),
                     long(usage.ru_minflt));
        std::fclose(f);
    }
}

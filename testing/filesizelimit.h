// A file-size limit (as `ulimit -f` sets it) for the scope of a test, put back at
// its end. The signal a write past the limit raises is left as the process has it:
// with its default action it ends the process, as it would end a program that did
// not set FailWritesPastFileSizeLimit (saving/saving.h) at its start. A test of
// a writer under the limit sets that first, as the programs do; a test of the
// program itself runs the write in a child started with the default action.
#pragma once

#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        if (ok_) {
            rlimit lower = previous_;
            lower.rlim_cur = bytes;
            ok_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (ok_)
            ::setrlimit(RLIMIT_FSIZE, &previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    bool ok_ = false;
};

}  // namespace testsupport

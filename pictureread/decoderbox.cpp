#include "pictureread/decoderbox.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A limit set soft and hard at once (never above the hard limit there was).
bool HardLimit(int resource, rlim_t value)
{
    rlimit now{};
    if (getrlimit(resource, &now) != 0)
        return false;
    const rlim_t v = now.rlim_max == RLIM_INFINITY ? value : std::min(value, now.rlim_max);
    const rlimit l{std::min(now.rlim_cur, v), v};
    return setrlimit(resource, &l) == 0;
}

// No capability left, in any of its sets: a decoder started by root may then
// neither raise a hard limit nor pass over a file's rights.
bool DropCapabilities()
{
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    // The bounding set too, while it may still be changed (root): nothing
    // regains a capability from a program's file.
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

// The filter's rules on ctx; false when one could not be added. A call the
// system of this machine does not have is passed over.
class Rules {
public:
    explicit Rules(scmp_filter_ctx ctx) : ctx_(ctx) {}
    bool ok() const { return ok_; }
    void Add(uint32_t action, std::initializer_list<const char*> calls)
    {
        for (const char* call : calls) {
            const int nr = seccomp_syscall_resolve_name(call);
            if (nr >= 0 && seccomp_rule_add(ctx_, action, nr, 0) != 0)
                ok_ = false;
        }
    }
    void Add(uint32_t action, const char* call, scmp_arg_cmp cmp)
    {
        const int nr = seccomp_syscall_resolve_name(call);
        if (nr >= 0 && seccomp_rule_add(ctx_, action, nr, 1, cmp) != 0)
            ok_ = false;
    }

private:
    scmp_filter_ctx ctx_;
    bool ok_ = true;
};

bool LoadFilter()
{
    // What no rule names is refused (EPERM): a reader's harmless question
    // fails and it reads on.
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx)
        return false;
    const uint32_t kill = SCMP_ACT_KILL_PROCESS;
    bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, kill) == 0 &&
              seccomp_attr_set(ctx, SCMP_FLTATR_CTL_NNP, 1) == 0 && seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    Rules rules(ctx);
    // Decoding from the descriptors it holds: reading them, its answer, its
    // memory, its threads' waits and clocks, its own limits and signals.
    rules.Add(SCMP_ACT_ALLOW, {"read", "readv", "pread64", "preadv", "write", "writev", "recvmsg", "close", "lseek",
                               "fstat", "fcntl", "dup", "mmap", "munmap", "mremap", "mprotect", "madvise", "brk",
                               "futex", "poll", "ppoll", "select", "pselect6", "getrusage", "getrlimit", "setrlimit",
                               "clock_gettime", "clock_getres", "gettimeofday", "time", "nanosleep", "clock_nanosleep",
                               "rt_sigprocmask", "rt_sigaction", "rt_sigreturn", "sigaltstack", "restart_syscall",
                               "exit", "exit_group", "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid",
                               "getegid", "sched_getaffinity", "sched_yield", "set_robust_list", "get_robust_list",
                               "set_tid_address", "rseq", "getrandom", "sysinfo", "uname", "membarrier"});
    // Its own file figures only: a name's (a stat of another file) is refused.
    rules.Add(SCMP_ACT_ALLOW, "newfstatat", SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    rules.Add(SCMP_ACT_ALLOW, "statx", SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    // Its own limits (each picture's soft ones; the hard ones only lowered).
    rules.Add(SCMP_ACT_ALLOW, "prlimit64", SCMP_A0(SCMP_CMP_EQ, 0));
    // A thread; a new process ends it. (clone3's flags cannot be seen: it is
    // told missing, and the system library starts a thread with clone.)
    rules.Add(SCMP_ACT_ALLOW, "clone", SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    rules.Add(kill, "clone", SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    rules.Add(SCMP_ACT_ERRNO(ENOSYS), {"clone3"});
    // A signal to itself (an abort); to any other process it ends the decoder.
    const auto self = scmp_datum_t(::getpid());
    for (const char* call : {"kill", "tgkill"}) {
        rules.Add(SCMP_ACT_ALLOW, call, SCMP_A0(SCMP_CMP_EQ, self));
        rules.Add(kill, call, SCMP_A0(SCMP_CMP_NE, self));
    }
    rules.Add(SCMP_ACT_ALLOW, {"tkill"});
    // A file opened for reading is refused (a reader looking for a table of
    // its own reads on without it); one opened to write, create or truncate
    // ends the decoder.
    const scmp_datum_t writes = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
    for (const auto& [call, flagsArg] : {std::pair{"open", 1u}, std::pair{"openat", 2u}}) {
        rules.Add(SCMP_ACT_ERRNO(EACCES), call, scmp_arg_cmp{flagsArg, SCMP_CMP_MASKED_EQ, writes, 0});
        for (const scmp_datum_t bits : {scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR)})
            rules.Add(kill, call, scmp_arg_cmp{flagsArg, SCMP_CMP_MASKED_EQ, O_ACCMODE, bits});
        for (const scmp_datum_t bit : {scmp_datum_t(O_CREAT), scmp_datum_t(O_TRUNC), scmp_datum_t(O_APPEND)})
            rules.Add(kill, call, scmp_arg_cmp{flagsArg, SCMP_CMP_MASKED_EQ, bit, bit});
    }
    // Only a hostile file asks for these.
    rules.Add(kill, {"creat", "openat2", "open_by_handle_at", "name_to_handle_at", "unlink", "unlinkat", "rename",
                     "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "mkdir", "mkdirat", "rmdir",
                     "mknod", "mknodat", "truncate", "ftruncate", "fallocate", "chmod", "fchmod", "fchmodat", "chown",
                     "fchown", "fchownat", "lchown", "utime", "utimes", "utimensat", "futimesat", "setxattr",
                     "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "socket", "socketpair",
                     "connect", "bind", "listen", "accept", "accept4", "sendto", "sendmsg", "sendmmsg", "fork", "vfork",
                     "execve", "execveat", "ptrace", "process_vm_readv", "process_vm_writev", "pidfd_open",
                     "pidfd_getfd", "pidfd_send_signal", "io_uring_setup", "io_uring_enter", "io_uring_register"});
    ok = ok && rules.ok() && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

}  // namespace

bool EnterDecoderBox(size_t addressSpaceNow)
{
    const DecodeLimits bound = DecoderBoxBound();
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const rlim_t usedSeconds = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    constexpr rlim_t kMegabyte = rlim_t(1) << 20;
    const rlim_t addressSpace = (rlim_t(addressSpaceNow) + rlim_t(bound.memoryBytes) + kMegabyte - 1) / kMegabyte * kMegabyte;
    const bool limited = HardLimit(RLIMIT_CORE, 0) && HardLimit(RLIMIT_FSIZE, 0) && HardLimit(RLIMIT_NPROC, 0) &&
                         HardLimit(RLIMIT_NOFILE, kBoxDescriptors) && HardLimit(RLIMIT_LOCKS, 0) &&
                         HardLimit(RLIMIT_MEMLOCK, 0) && HardLimit(RLIMIT_MSGQUEUE, 0) &&
                         HardLimit(RLIMIT_CPU, usedSeconds + rlim_t(bound.cpuSeconds)) &&
                         HardLimit(RLIMIT_AS, addressSpace);
    return limited && DropCapabilities() && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && LoadFilter();
}

#include "pictureread/decoderbox.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <type_traits>
#include <csignal>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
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
    void Add(uint32_t action, const char* call, scmp_arg_cmp cmp, scmp_arg_cmp also)
    {
        const int nr = seccomp_syscall_resolve_name(call);
        if (nr >= 0 && seccomp_rule_add(ctx_, action, nr, 2, cmp, also) != 0)
            ok_ = false;
    }

private:
    scmp_filter_ctx ctx_;
    bool ok_ = true;
};

// A file's figures asked by a name (newfstatat) never reach the system: the
// call is trapped here (SIGSYS, SECCOMP_RET_TRAP) and answered from the
// descriptor alone when it names none (the system library's fstat: an empty
// name with AT_EMPTY_PATH), refused (EACCES) otherwise. The name's pointer
// cannot be read by the filter, and a name beside AT_EMPTY_PATH is still
// looked up from the descriptor (any file's size and times could be learnt).
// Code a file took over that changes this handler gains nothing: the filter
// still lets no named stat through.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kStatsTrapped = true;
constexpr int kSeccompTrapCode = 1;   // si_code of a SIGSYS the filter sent (SYS_SECCOMP)
void AnswerTrappedStat(int, siginfo_t* info, void* context)
{
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    greg_t* regs = uc->uc_mcontext.gregs;
    const long fd = long(regs[REG_RDI]);
    const char* name = reinterpret_cast<const char*>(regs[REG_RSI]);
    const long buffer = long(regs[REG_RDX]);
    const long flags = long(regs[REG_R10]);
    greg_t& result = regs[REG_RAX];
#elif defined(__aarch64__)
    unsigned long long* regs = uc->uc_mcontext.regs;
    const long fd = long(regs[0]);
    const char* name = reinterpret_cast<const char*>(regs[1]);
    const long buffer = long(regs[2]);
    const long flags = long(regs[3]);
    unsigned long long& result = regs[0];
#endif
    if (info->si_code != kSeccompTrapCode || info->si_syscall != SYS_newfstatat) {
        // Not ours to answer: as the system would have ended it.
        ::signal(SIGSYS, SIG_DFL);
        ::raise(SIGSYS);
        return;
    }
    const bool ofDescriptor = (flags & AT_EMPTY_PATH) && name && name[0] == '\0' && fd >= 0;
    result = std::remove_reference_t<decltype(result)>(ofDescriptor ? ::syscall(SYS_fstat, fd, buffer) >= 0 ? 0 : -errno : -EACCES);
}

bool TrapNamedStats()
{
    struct sigaction answer {};
    answer.sa_sigaction = AnswerTrappedStat;
    answer.sa_flags = SA_SIGINFO;
    sigemptyset(&answer.sa_mask);
    return ::sigaction(SIGSYS, &answer, nullptr) == 0;
}
#else
// Elsewhere the system library's fstat asks fstat itself; a named stat is refused.
constexpr bool kStatsTrapped = false;
bool TrapNamedStats() { return true; }
#endif

bool LoadFilter()
{
    // What no rule names is refused (EPERM): a reader's harmless question
    // fails and it reads on.
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx)
        return false;
    const uint32_t kill = SCMP_ACT_KILL_PROCESS;
    // A call of another architecture's numbering (a 32-bit call of x86, or of
    // x32) ends it: only a hostile file asks for one.
    bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, kill) == 0 &&
              seccomp_attr_set(ctx, SCMP_FLTATR_CTL_NNP, 1) == 0 && seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    Rules rules(ctx);
    // What a decode needs once the libraries are open (the decoder's own
    // picture was read before the box), each for what it is:
    rules.Add(SCMP_ACT_ALLOW, {
        // the descriptors it holds: the request socket, the picture's file,
        // its own memory figures (/proc/self/statm, opened before the box);
        // its answer (a large bitmap's rows given to its output pipe as its
        // own pages: vmsplice, which only a pipe takes), and the pictures'
        // messages to /dev/null. (Writing any file ends it: its file-size
        // limit is 0, SIGXFSZ.)
        "read", "readv", "pread64", "preadv", "write", "writev", "vmsplice", "recvmsg", "close", "lseek", "dup",
        "fstat",
        // its memory: the bitmap, the readers' buffers; never executable (below)
        "munmap", "mremap", "madvise", "brk",
        // its threads' waits and clocks: a decoder's threads, the wait for
        // the next request, the processor time it has used
        "futex", "poll", "ppoll", "select", "pselect6", "nanosleep", "clock_nanosleep", "clock_gettime",
        "clock_getres", "gettimeofday", "time", "getrusage", "sched_yield",
        // its own limits (each picture's soft ones; hard ones only lowered)
        "getrlimit", "setrlimit",
        // its own signals: an abort, a limit's signal, the named stat's trap
        "rt_sigprocmask", "rt_sigaction", "rt_sigreturn", "sigaltstack", "restart_syscall",
        // a thread's start and end, and the system library's bookkeeping of them
        "exit", "exit_group", "getpid", "gettid", "set_robust_list", "set_tid_address", "rseq", "membarrier",
        // the questions the libraries ask of the machine (who runs it, its
        // memory, its system, random numbers)
        "getuid", "geteuid", "getgid", "getegid", "getrandom", "sysinfo", "uname"});
    // The processors it may run on: its own (0) only.
    rules.Add(SCMP_ACT_ALLOW, "sched_getaffinity", SCMP_A0(SCMP_CMP_EQ, 0));
    // Its memory, never executable: every library it runs was mapped before
    // the box, and code a file took over would need a mapping it can run.
    for (const auto& [call, protArg] : {std::pair{"mmap", 2u}, std::pair{"mprotect", 2u}, std::pair{"pkey_mprotect", 2u}}) {
        rules.Add(SCMP_ACT_ALLOW, call, scmp_arg_cmp{protArg, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0});
        rules.Add(kill, call, scmp_arg_cmp{protArg, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC});
    }
    // A file's figures by its descriptor only: a named stat is trapped and
    // answered from the descriptor when it names none (AnswerTrappedStat);
    // statx is told missing (the toolkit then asks fstat).
    rules.Add(kStatsTrapped ? SCMP_ACT_TRAP : SCMP_ACT_ERRNO(EACCES), {"newfstatat"});
    rules.Add(SCMP_ACT_ERRNO(ENOSYS), {"statx"});
    // Its own limits (each picture's soft ones; the hard ones only lowered).
    rules.Add(SCMP_ACT_ALLOW, "prlimit64", SCMP_A0(SCMP_CMP_EQ, 0));
    // The descriptor commands a reader uses on what it holds. One that would
    // send a signal to another process (an owner for SIGIO, a signal chosen
    // for it, a lease, a watch on a folder) ends it; the rest is refused (a
    // lock on the user's file, flags changed on an open file the program
    // shares with it).
    constexpr scmp_datum_t kCommand = 0xFFFFFFFF;   // the system reads the command as 32 bits
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_DUPFD, F_DUPFD_CLOEXEC})
        rules.Add(SCMP_ACT_ALLOW, "fcntl", SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)));
    for (const int command : {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY})
        rules.Add(kill, "fcntl", SCMP_A1(SCMP_CMP_MASKED_EQ, kCommand, scmp_datum_t(command)));
    rules.Add(kill, "fcntl", SCMP_A1(SCMP_CMP_MASKED_EQ, kCommand, F_SETFL),
              SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, O_ASYNC));
    // A thread; a new process ends it. (clone3's flags cannot be seen: it is
    // told missing, and the system library starts a thread with clone.)
    rules.Add(SCMP_ACT_ALLOW, "clone", SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    rules.Add(kill, "clone", SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    rules.Add(SCMP_ACT_ERRNO(ENOSYS), {"clone3"});
    // A signal to itself (an abort: its own process, or one of its own threads
    // within it); to any other process or thread it ends the decoder, which
    // its number alone tells (a thread's number is its process's for the
    // first thread; tkill names a thread of any process, and is allowed only
    // for that first one).
    const auto self = scmp_datum_t(::getpid());
    for (const char* call : {"kill", "tgkill", "tkill"}) {
        rules.Add(SCMP_ACT_ALLOW, call, SCMP_A0(SCMP_CMP_EQ, self));
        rules.Add(kill, call, SCMP_A0(SCMP_CMP_NE, self));
    }
    for (const char* call : {"rt_sigqueueinfo", "rt_tgsigqueueinfo"})
        rules.Add(kill, call, SCMP_A0(SCMP_CMP_NE, self));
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
    ok = ok && rules.ok() && TrapNamedStats() && seccomp_load(ctx) == 0;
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

// SPDX-License-Identifier: MIT
// The daemon launcher, with fork, waitpid, execl and pidfile_read
// interposed by this executable: the library's calls reach these first.
// Nothing here touches the real daemon or its pid file. The interposed
// execl reports, from the daemon process, what it was given and which
// descriptors it inherited, through a descriptor above the range that the
// launcher closes.
#include "maildparse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef MAILDPARSE_COVERAGE
// The children end with _exit, which would drop their coverage counts:
// in a coverage build they end through exit instead, which writes them.
constexpr bool kCoverage = true;
#else
constexpr bool kCoverage = false;
#endif

namespace {

constexpr int kReportFd = 1500;

// What the next maild_start is to meet; copied into each child by fork.
struct Script {
    int pidfile_result = 0;
    int fail_fork_call = 0;          // 1: the caller's fork, 2: the child's
    bool kill_intermediate = false;  // the intermediate child dies by SIGKILL
    bool interrupt_first_wait = false;
    int wait_error = 0;              // waitpid fails with this errno
    bool exec_fails = false;         // execl returns, as for a missing program
    bool null_open_fails = false;    // /dev/null cannot be opened
    int fork_calls = 0;
    int wait_calls = 0;
    pid_t child = 0;  // what the caller's fork returned
    pid_t waited = 0; // what the last wait asked for
    std::string pidfile_path;
};

Script script;
pid_t test_process = 0;

void report(const std::string &line) {
    std::string text = line + "\n";
    ssize_t written = write(kReportFd, text.data(), text.size());
    (void)written;
}

// Appends with +=, not "literal" + string: GCC 12 at -O3 reports a false
// -Wrestrict inside libstdc++ for the latter.
void append_to_list(std::string &list, int fd, const char *suffix = "") {
    if (!list.empty())
        list += ',';
    list += std::to_string(fd);
    list += suffix;
}

const char *access_mode(int fd) {
    switch (fcntl(fd, F_GETFL) & O_ACCMODE) {
    case O_RDONLY: return ":r";
    case O_WRONLY: return ":w";
    default: return ":rw";
    }
}

std::string descriptor_report() {
    std::string open_fds, null_fds;
    for (int fd = 0; fd < 2048; ++fd) {
        if (fcntl(fd, F_GETFD) == -1)
            continue;
        append_to_list(open_fds, fd);
        char target[64] = {};
        std::string link = "/proc/self/fd/";
        link += std::to_string(fd);
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strcmp(target, "/dev/null") == 0)
            append_to_list(null_fds, fd, access_mode(fd));
    }
    return "fds=" + open_fds + " null=" + null_fds;
}

void report_if_child_ran_atexit() {
    if (getpid() != test_process && !kCoverage)
        report("atexit ran in pid " + std::to_string(getpid()));
}

} // namespace


extern "C" {

void _exit(int status) {
    static auto real_exit = reinterpret_cast<void (*)(int)>(dlsym(RTLD_NEXT, "_exit"));
    if (kCoverage && getpid() != test_process)
        std::exit(status);
    real_exit(status);
    __builtin_unreachable();
}

int open(const char *path, int flags, ...) {
    static auto real_open = reinterpret_cast<int (*)(const char *, int, ...)>(dlsym(RTLD_NEXT, "open"));
    if (script.null_open_fails && std::strcmp(path, "/dev/null") == 0) {
        errno = ENFILE;
        return -1;
    }
    va_list more;
    va_start(more, flags);
    mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(more, int)) : 0;
    va_end(more);
    return real_open(path, flags, mode);
}

int pidfile_read(const char *path) {
    script.pidfile_path = path;
    return script.pidfile_result;
}

pid_t fork(void) noexcept {
    static auto real_fork = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
    if (++script.fork_calls == script.fail_fork_call) {
        errno = EAGAIN;
        return -1;
    }
    pid_t pid = real_fork();
    if (script.fork_calls == 1 && pid > 0)
        script.child = pid;
    if (pid == 0 && script.fork_calls == 1 && script.kill_intermediate)
        raise(SIGKILL);
    return pid;
}

pid_t waitpid(pid_t pid, int *status, int options) {
    static auto real_waitpid = reinterpret_cast<pid_t (*)(pid_t, int *, int)>(dlsym(RTLD_NEXT, "waitpid"));
    script.waited = pid;
    if (++script.wait_calls == 1 && script.interrupt_first_wait) {
        errno = EINTR;
        return -1;
    }
    if (script.wait_error) {
        real_waitpid(pid, status, options); // collect the child all the same
        errno = script.wait_error;
        return -1;
    }
    return real_waitpid(pid, status, options);
}

int execl(const char *path, const char *arg, ...) noexcept {
    std::string args = arg;
    va_list more;
    va_start(more, arg);
    while (const char *next = va_arg(more, const char *))
        args += std::string("|") + next;
    va_end(more);
    report(std::string("exec path=") + path + " args=" + args + " " + descriptor_report());
    if (script.exec_fails) {
        errno = ENOENT;
        return -1;
    }
    _exit(0);
}

} // extern "C"

namespace {

class Launcher : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test_process = getpid();
        std::atexit(report_if_child_ran_atexit);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur <= rlim_t(kReportFd) && limit.rlim_max > rlim_t(kReportFd)) {
            limit.rlim_cur = rlim_t(kReportFd) + 1;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    void SetUp() override {
        script = Script{};
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(dup2(fds[1], kReportFd), kReportFd) << "cannot open descriptor " << kReportFd;
        close(fds[1]);
        report_read_ = fds[0];
    }

    void TearDown() override {
        if (report_read_ >= 0)
            close(report_read_);
        signal(SIGCHLD, SIG_DFL);
    }

    // Everything the children reported, once all of them have ended.
    std::string reports() {
        close(kReportFd);
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = read(report_read_, buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(n));
        return out;
    }

    static bool no_child_left() {
        script.wait_error = 0;
        script.interrupt_first_wait = false;
        errno = 0;
        return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
    }

    int report_read_ = -1;
};

const char kPlainExec[] = "exec path=/sbin/maild args=maild fds=0,1,2,1500 null=0:rw,1:rw,2:rw\n";
const char kDebugExec[] =
    "exec path=/sbin/maild args=maild|-m|-Derror|-Dinfo|-Dpop3lib fds=0,1,2,1500 null=0:rw,1:rw,2:rw\n";

TEST_F(Launcher, RunningDaemonIsNotStartedAgain) {
    script.pidfile_result = 4242;
    EXPECT_EQ(maild_start(0), 1);
    EXPECT_EQ(script.pidfile_path, "/var/run/maild.pid");
    EXPECT_EQ(script.fork_calls, 0);
    EXPECT_EQ(reports(), "");
}

TEST_F(Launcher, ArgumentListsFollowDebug) {
    struct {
        int debug;
        const char *exec;
    } cases[] = {{0, kPlainExec}, {1, kDebugExec}, {-1, kDebugExec}};
    for (const auto &c : cases) {
        SetUp();
        EXPECT_EQ(maild_start(c.debug), 0) << c.debug;
        EXPECT_EQ(reports(), c.exec) << c.debug;
        EXPECT_EQ(script.waited, script.child) << "the wait must name the launcher's own child";
        EXPECT_TRUE(no_child_left());
        close(report_read_);
        report_read_ = -1;
    }
}

// Descriptors 3 up to 1023 are closed, the bound's edges included; 1024 and
// above are left alone, as the report descriptor 1500 shows too.
TEST_F(Launcher, CallerDescriptorsAreClosedInTheDaemon) {
    // The report's read end leaves descriptor 3 free for the test.
    ASSERT_EQ(dup2(report_read_, 1022), 1022);
    close(report_read_);
    report_read_ = 1022;
    int low = open("/dev/null", O_RDONLY);
    ASSERT_GE(low, 3);
    const int kept[] = {3, 700, 1023, 1024};
    for (int fd : kept) {
        if (fd != low) {
            ASSERT_EQ(dup2(low, fd), fd);
        }
    }
    EXPECT_EQ(maild_start(0), 0);
    EXPECT_EQ(reports(), "exec path=/sbin/maild args=maild fds=0,1,2,1024,1500 null=0:rw,1:rw,2:rw,1024:r\n");
    for (int fd : kept)
        close(fd);
    if (low > 3)
        close(low);
}

struct FailureCase {
    const char *name;
    void (*arrange)();
    int result;
    const char *reports;
};

const FailureCase kFailures[] = {
    {"FirstForkFails", [] { script.fail_fork_call = 1; }, -1, ""},
    // A pid file that cannot be read is no running daemon.
    {"PidFileReadFails", [] { script.pidfile_result = -1; }, 0, kPlainExec},
    {"SecondForkFails", [] { script.fail_fork_call = 2; }, -1, ""},
    {"IntermediateChildKilled", [] { script.kill_intermediate = true; }, -1, ""},
    {"ChildTerminationIgnored", [] { signal(SIGCHLD, SIG_IGN); }, 0, kPlainExec},
    {"WaitInterruptedOnce", [] { script.interrupt_first_wait = true; }, 0, kPlainExec},
    {"WaitFailsOtherwise", [] { script.wait_error = EINVAL; }, -1, kPlainExec},
    // Nobody observes the daemon's own failure.
    {"ProgramCannotBeExecuted", [] { script.exec_fails = true; }, 0, kPlainExec},
    // Without /dev/null the standard descriptors stay closed.
    {"NullDeviceCannotBeOpened", [] { script.null_open_fails = true; }, 0,
     "exec path=/sbin/maild args=maild fds=1500 null=\n"},
};

TEST_F(Launcher, OutcomesOfEachFailure) {
    for (const FailureCase &c : kFailures) {
        SetUp();
        c.arrange();
        EXPECT_EQ(maild_start(0), c.result) << c.name;
        EXPECT_EQ(reports(), c.reports) << c.name; // no atexit line: children end with _exit
        EXPECT_TRUE(no_child_left()) << c.name;
        signal(SIGCHLD, SIG_DFL);
        close(report_read_);
        report_read_ = -1;
    }
}

TEST(TimeBase, ConvertsModulo32Bits) {
    struct {
        uint32_t stamp;
        long long expected;
    } cases[] = {
        {0u, 1136073600LL},
        {1u, 1136073601LL},
        {uint32_t(4294967296LL - 1136073600LL), 0LL},
        {uint32_t(4294967296LL - 1136073600LL - 1), 4294967295LL},
        {4294967295u, 1136073599LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<long long>(maild_time_to_time_t(c.stamp)), c.expected) << c.stamp;
}

} // namespace

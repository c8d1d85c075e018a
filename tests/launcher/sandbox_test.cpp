// SPDX-License-Identifier: MIT
// maild_start on real processes, with nothing interposed. The program runs
// itself again under `unshare -m -p -f --mount-proc`: in the new mount
// namespace a tmpfs hides the directory of /sbin/maild and holds a test
// daemon under that name, and another tmpfs hides /var/run, so neither the
// real daemon nor its pid file is touched. The namespace's first process
// mounts them, runs the tests in a child (the caller, which must not be the
// process that adopts orphans) and reaps what the launcher leaves behind;
// its end ends every process the test started.
//
// Usage: sandbox_tests DAEMON TOOL. Exit 77 (skipped) only where the
// namespaces cannot be made.
#include "maildparse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSkipped = 77;
constexpr char kPidFile[] = "/var/run/maild.pid";
constexpr char kAtexitLog[] = "/var/run/atexit.log";

const char *tool_program = nullptr;
pid_t caller_pid = 0;

using Lines = std::vector<std::string>;

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the test daemon recorded about itself.
struct Record {
    Lines args;
    Lines standard; // "FD TARGET MODE" for 0, 1 and 2
    Lines others;   // "FD TARGET" for every other descriptor
    long ppid = 0;
    long sid = 0;
};

std::string record_file(long daemon) { return read_file("/var/run/maild-" + std::to_string(daemon) + ".record"); }

Record record_of(long daemon) {
    Record record;
    std::istringstream lines(record_file(daemon));
    for (std::string line; std::getline(lines, line);) {
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        std::string key = line.substr(0, space);
        std::string value = line.substr(space + 1);
        if (key == "arg")
            record.args.push_back(value);
        else if (key == "std")
            record.standard.push_back(value);
        else if (key == "fd")
            record.others.push_back(value);
        else if (key == "ppid")
            record.ppid = std::stol(value);
        else if (key == "sid")
            record.sid = std::stol(value);
    }
    return record;
}

long pid_in_pid_file() { return std::atol(read_file(kPidFile).c_str()); }

// A process's parent now, from /proc; the daemon's own record may predate
// the intermediate child's end, which is what hands it to the adopter.
long parent_of(long pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t after_name = stat.rfind(')');
    long parent = 0;
    char state = 0;
    if (after_name != std::string::npos)
        std::sscanf(stat.c_str() + after_name + 1, " %c %ld", &state, &parent);
    return parent;
}

bool eventually(bool (*done)(long), long value) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done(value)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The pid of a daemon other than `previous` once it has written its pid
// file, or 0 after ten seconds.
long wait_for_daemon(long previous) {
    bool published = eventually([](long before) {
        long now = pid_in_pid_file();
        return now > 0 && now != before;
    }, previous);
    return published ? pid_in_pid_file() : 0;
}

// Kills the daemon and waits until the namespace's first process reaped it.
bool kill_daemon(long daemon) {
    if (daemon <= 0 || kill(pid_t(daemon), SIGKILL) != 0)
        return false;
    return eventually([](long pid) { return kill(pid_t(pid), 0) != 0 && errno == ESRCH; }, daemon);
}

const Lines kNullDescriptors = {"0 /dev/null rw", "1 /dev/null rw", "2 /dev/null rw"};
const Lines kPlainArguments = {"maild"};
const Lines kDebugArguments = {"maild", "-m", "-Derror", "-Dinfo", "-Dpop3lib"};

// The command's exit status and standard output.
std::pair<int, std::string> run_tool(const std::vector<const char *> &args) {
    int out[2];
    if (pipe(out) != 0)
        return {-1, "pipe failed"};
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO); // what it says, in the order it says it
        close(out[0]);
        close(out[1]);
        std::vector<const char *> argv = {"maildparse"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(nullptr);
        execv(tool_program, const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(out[1]);
    // Reaches its end only when no process holds the pipe: the daemon must not.
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

void log_atexit_in_a_child() {
    if (getpid() == caller_pid)
        return;
    FILE *log = std::fopen(kAtexitLog, "a");
    if (log) {
        std::fprintf(log, "atexit ran in pid %ld\n", long(getpid()));
        std::fclose(log);
    }
}

class Sandbox : public ::testing::Test {
  protected:
    void SetUp() override { unlink(kPidFile); }
    void TearDown() override {
        if (daemon_ > 0)
            kill_daemon(daemon_);
        unlink(kPidFile);
    }
    // Waits for the next daemon and keeps it, to kill it at the end.
    long next_daemon() {
        long started = wait_for_daemon(daemon_);
        if (started > 0)
            daemon_ = started;
        return started;
    }
    void kill_current() {
        ASSERT_TRUE(kill_daemon(daemon_)) << "daemon " << daemon_ << " did not end";
    }

    long daemon_ = 0;
};

TEST_F(Sandbox, DaemonIsDetachedAndInheritsOnlyNullDescriptors) {
    int held = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(dup2(held, 3), 3); // dup2 clears close-on-exec on the copies
    ASSERT_EQ(dup2(held, 1000), 1000);
    pid_t own = fork();
    if (own == 0)
        _exit(7);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(own), &info, WEXITED | WNOWAIT), 0); // exited, not collected

    ASSERT_EQ(maild_start(0), 0);
    long daemon = next_daemon();
    ASSERT_GT(daemon, 0) << "no pid file from the daemon";
    std::printf("the daemon recorded:\n%s", record_file(daemon).c_str());
    Record record = record_of(daemon);
    EXPECT_EQ(record.args, kPlainArguments);
    EXPECT_EQ(record.standard, kNullDescriptors);
    EXPECT_EQ(record.others, Lines{});
    EXPECT_NE(record.ppid, long(getpid()));
    EXPECT_EQ(parent_of(daemon), 1L) << "an orphan is adopted by the namespace's first process";
    EXPECT_EQ(record.sid, long(getsid(0))) << "the daemon stays in the caller's session";

    int status = 0;
    EXPECT_EQ(waitpid(own, &status, WNOHANG), own) << "the caller's own child was collected";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the intermediate child was left uncollected";
    EXPECT_EQ(read_file(kAtexitLog), "");
    close(held);
    close(3);
    close(1000);
}

TEST_F(Sandbox, RunningDaemonIsFoundAndAStaleOneIsNot) {
    ASSERT_EQ(maild_start(1), 0);
    long first = next_daemon();
    ASSERT_GT(first, 0);
    EXPECT_EQ(record_of(first).args, kDebugArguments);

    EXPECT_EQ(maild_start(0), 1); // through the real pid-file reader
    EXPECT_EQ(pid_in_pid_file(), first);

    kill_current();
    EXPECT_EQ(pid_in_pid_file(), first) << "the pid file is stale now";
    ASSERT_EQ(maild_start(0), 0);
    long second = next_daemon();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(record_of(second).args, kPlainArguments);
    EXPECT_EQ(read_file(kAtexitLog), "");
}

TEST_F(Sandbox, CommandStartsTheDaemonTheSameWay) {
    ASSERT_EQ(run_tool({"start"}), std::make_pair(0, std::string("maild launch requested\n")));
    long first = next_daemon();
    ASSERT_GT(first, 0);
    Record record = record_of(first);
    EXPECT_EQ(record.args, kPlainArguments);
    EXPECT_EQ(record.standard, kNullDescriptors);
    EXPECT_EQ(record.others, Lines{});
    EXPECT_NE(record.ppid, long(getpid()));
    EXPECT_EQ(parent_of(first), 1L);

    EXPECT_EQ(run_tool({"start", "--debug"}),
              std::make_pair(0, std::string("maild is already running; nothing was started\n")));
    kill_current();
    EXPECT_EQ(run_tool({"start", "--debug"}), std::make_pair(0, std::string("maild launch requested\n")));
    long second = next_daemon();
    ASSERT_GT(second, 0);
    EXPECT_EQ(record_of(second).args, kDebugArguments);
    EXPECT_EQ(record_of(second).standard, kNullDescriptors);
}

// A running daemon is running whether or not its program is still there:
// the pid file is asked first, as the library asks it.
TEST_F(Sandbox, CommandAsksThePidFileBeforeTheProgram) {
    ASSERT_EQ(run_tool({"start"}), std::make_pair(0, std::string("maild launch requested\n")));
    ASSERT_GT(next_daemon(), 0);
    const std::string saved = std::string(MAILD_DAEMON_PATH) + ".saved";
    ASSERT_EQ(rename(MAILD_DAEMON_PATH, saved.c_str()), 0);
    EXPECT_EQ(run_tool({"start"}),
              std::make_pair(0, std::string("maild is already running; nothing was started\n")));
    ASSERT_EQ(rename(saved.c_str(), MAILD_DAEMON_PATH), 0);
    kill_current();
}

// A program that cannot be executed is said so, naming why, and the
// library is not asked.
TEST_F(Sandbox, CommandRefusesADaemonThatCannotBeExecuted) {
    const std::string saved = std::string(MAILD_DAEMON_PATH) + ".saved";
    ASSERT_EQ(chmod(MAILD_DAEMON_PATH, 0644), 0);
    EXPECT_EQ(run_tool({"start"}),
              std::make_pair(1, std::string("maildparse: " MAILD_DAEMON_PATH " is not executable; nothing can be launched\n")));
    ASSERT_EQ(chmod(MAILD_DAEMON_PATH, 0755), 0);
    ASSERT_EQ(rename(MAILD_DAEMON_PATH, saved.c_str()), 0);
    EXPECT_EQ(run_tool({"start"}),
              std::make_pair(1, std::string("maildparse: " MAILD_DAEMON_PATH " does not exist; nothing can be launched\n")));
    ASSERT_EQ(mkdir(MAILD_DAEMON_PATH, 0755), 0);
    EXPECT_EQ(run_tool({"start"}),
              std::make_pair(1, std::string("maildparse: " MAILD_DAEMON_PATH " is a directory; nothing can be launched\n")));
    ASSERT_EQ(rmdir(MAILD_DAEMON_PATH), 0);
    ASSERT_EQ(rename(saved.c_str(), MAILD_DAEMON_PATH), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(pid_in_pid_file(), 0) << "a daemon was started";
}

// ---- the sandbox ----

bool copy_program(const char *from, const std::string &to) {
    std::string bytes = read_file(from);
    std::ofstream out(to, std::ios::binary);
    out << bytes;
    out.close();
    return !bytes.empty() && out && chmod(to.c_str(), 0755) == 0;
}

std::string real_directory(const char *path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : path;
}

bool mount_tmpfs(const std::string &directory) {
    if (mount("sandbox", directory.c_str(), "tmpfs", 0, "mode=0755") == 0)
        return true;
    std::fprintf(stderr, "cannot mount a tmpfs on %s: %s\n", directory.c_str(), std::strerror(errno));
    return false;
}

int run_caller(char *program) {
    // A session of its own inside the namespace: the session of a leader
    // outside it reads as 0, which would prove nothing.
    setsid();
    caller_pid = getpid();
    std::atexit(log_atexit_in_a_child);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur <= 1000) {
        limit.rlim_cur = limit.rlim_max > 1024 ? 1024 : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    int argc = 1;
    char *argv[] = {program, nullptr};
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The namespace's first process: mounts, runs the caller, reaps orphans.
int run_first_process(char *program, const char *daemon) {
    std::string daemon_directory = real_directory("/sbin");
    if (!mount_tmpfs(daemon_directory) || !mount_tmpfs(real_directory("/var/run")))
        return 1;
    if (!copy_program(daemon, daemon_directory + "/maild")) {
        std::fprintf(stderr, "cannot install %s as /sbin/maild\n", daemon);
        return 1;
    }
    std::fflush(nullptr);
    pid_t caller = fork();
    if (caller == 0)
        std::exit(run_caller(program));
    for (;;) {
        int status = 0;
        pid_t ended = wait(&status);
        if (ended == caller)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0 && errno != EINTR)
            return 1;
    }
}

// Exit status of the command, 127 when it cannot be run.
int run_command(const std::vector<const char *> &args) {
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::vector<const char *> argv = args;
        argv.push_back(nullptr);
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int enter_sandbox(const char *self, const char *daemon) {
    const std::vector<const char *> unshare = {"unshare", "-m", "-p", "-f", "--mount-proc", "--propagation", "private"};
    std::vector<const char *> probe = unshare;
    probe.push_back("true");
    if (int status = run_command(probe); status != 0) {
        std::printf("skipped: '%s' cannot make mount and pid namespaces here (%s)\n",
                    "unshare -m -p -f --mount-proc",
                    status == 127 ? "no unshare command" : geteuid() != 0 ? "not root" : "refused");
        return kSkipped;
    }
    std::vector<const char *> argv = unshare;
    argv.insert(argv.end(), {self, "--inside", daemon, tool_program, nullptr});
    std::fflush(nullptr);
    execvp("unshare", const_cast<char *const *>(argv.data()));
    std::perror("unshare");
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--inside") == 0) {
        tool_program = argv[3];
        return run_first_process(argv[0], argv[2]);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DAEMON TOOL\n", argv[0]);
        return 2;
    }
    tool_program = argv[2];
    return enter_sandbox(real_directory("/proc/self/exe").c_str(), argv[1]);
}

// SPDX-License-Identifier: MIT
// libmaildparse's daemon launcher, which starts /sbin/maild as a detached
// process unless its pid file names a running one, and the daemon's time
// stamps converted to system time.
#pragma GCC visibility push(default)
#include "maildparse.h"
#pragma GCC visibility pop

#include "firmware_utils.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char kPidFile[] = MAILD_PID_FILE;
constexpr const char kDaemonPath[] = MAILD_DAEMON_PATH;
constexpr int kDescriptorBound = 1024;
constexpr int kChildFailed = 255;

// Runs in the daemon process, between fork and exec: no allocation, no stdio.
[[noreturn]] void exec_daemon(bool debug) {
    char *const end = nullptr;
    if (debug)
        execl(kDaemonPath, "maild", "-m", "-Derror", "-Dinfo", "-Dpop3lib", end);
    else
        execl(kDaemonPath, "maild", end);
    _exit(kChildFailed);
}

// A daemon started with 0 to 2 closed would get its first files there, and
// its diagnostics would overwrite them; /dev/null takes their place. With
// 0 to 2 closed, open gives 0, the lowest free descriptor.
void open_null_descriptors() {
    if (open("/dev/null", O_RDWR) != STDIN_FILENO)
        return;
    dup2(STDIN_FILENO, STDOUT_FILENO);
    dup2(STDIN_FILENO, STDERR_FILENO);
}

// _exit, not exit: this is the caller's process image, whose atexit
// handlers and stdio buffers must not run or flush a second time.
[[noreturn]] void run_intermediate_child(bool debug) {
    for (int fd = 3; fd < kDescriptorBound; ++fd)
        close(fd);
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    open_null_descriptors();
    pid_t daemon = fork();
    if (daemon < 0)
        _exit(kChildFailed);
    if (daemon == 0)
        exec_daemon(debug);
    _exit(0);
}

int wait_for_intermediate_child(pid_t child) {
    for (;;) {
        int status = 0;
        pid_t waited = waitpid(child, &status, 0);
        if (waited == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
        // Without WNOHANG anything but the child is a failure.
        if (errno == EINTR)
            continue; // a signal must not leave the child uncollected
        // ECHILD: the caller ignores SIGCHLD or collected the child itself.
        return errno == ECHILD ? 0 : -1;
    }
}

} // namespace

extern "C" {

int maild_start(int debug) {
    if (pidfile_read(kPidFile) > 0)
        return 1;
    const bool debugging = debug != 0;
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        run_intermediate_child(debugging);
    return wait_for_intermediate_child(child);
}

time_t maild_time_to_time_t(uint32_t stamp) {
    // Wraps modulo 2^32, then widens without sign extension.
    const uint32_t sum = stamp + uint32_t(MAILD_TIME_BASE);
    return time_t(sum);
}

} // extern "C"

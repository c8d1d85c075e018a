// SPDX-License-Identifier: MIT
// `maildparse start`: launches the mail daemon through the library unless
// its pid file names a running one.
#include "commands.h"

#include "firmware_utils.h"
#include "maildparse.h"
#include "messages.h"
#include "status.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

const char kStartUsage[] =
    "usage: maildparse start [--debug]\n"
    "  start the mail daemon " MAILD_DAEMON_PATH " unless its pid file names a\n"
    "  running one; --debug passes the daemon its debugging options.\n"
    "  exit status: 0 running or launch requested, 1 launch failed or not\n"
    "  possible, 2 usage error\n";

namespace {

const char *const kStartOptions[] = {"--debug", "--help"};

// Why the daemon's program cannot be executed, or null when it can.
const char *why_not_executable() {
    struct stat info = {};
    if (stat(MAILD_DAEMON_PATH, &info) != 0)
        return errno == ENOENT ? " does not exist" : " cannot be read";
    if (S_ISDIR(info.st_mode))
        return " is a directory";
    if (!S_ISREG(info.st_mode) || access(MAILD_DAEMON_PATH, X_OK) != 0)
        return " is not executable";
    return nullptr;
}

} // namespace

int command_start(Arguments args, Output &out) {
    bool debug = false;
    while (!args.empty()) {
        View arg = args.take();
        if (is_help(arg)) {
            out.put(kStartUsage);
            return finish_output(out, 0);
        }
        if (arg.size() > 1 && arg[0] == '-' && arg != "--debug")
            return unknown_word("start", "option", arg, kStartOptions, sizeof kStartOptions / sizeof kStartOptions[0]);
        if (arg != "--debug")
            return usage_error("start", "takes no operands");
        debug = true;
    }
    // The pid file first, as the library asks it: a running daemon is
    // running whether or not its program could be launched again.
    int launched = 1;
    if (pidfile_read(MAILD_PID_FILE) <= 0) {
        if (const char *why = why_not_executable()) {
            complain(MAILD_DAEMON_PATH, why, "; nothing can be launched");
            return 1;
        }
        // The library cannot see whether the daemon came up, only that its
        // launch went as far as the exec.
        launched = maild_start(debug ? 1 : 0);
    }
    out.put(launched == 1   ? "maild is already running; nothing was started\n"
            : launched == 0 ? "maild launch requested\n"
                            : "maild could not be launched\n");
    return finish_output(out, launched == -1 ? 1 : 0);
}

} // namespace tool

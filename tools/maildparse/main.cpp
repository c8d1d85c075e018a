// SPDX-License-Identifier: MIT
// maildparse: command-line front end of libmaildparse, for debugging replies
// by hand, in scripts and on a target. This file holds the entry and the
// small commands, `start` and `time`; `parse` has files of its own. Nothing
// but the input and the library allocates, and every write is checked.
#include "firmware_utils.h"
#include "maildparse.h"
#include "options.h"
#include "messages.h"
#include "status.h"
#include "parse.h"
#include "record_fields.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tool {
namespace {

const char kStartUsage[] =
    "usage: maildparse start [--debug]\n"
    "  start the mail daemon " MAILD_DAEMON_PATH " unless its pid file names a\n"
    "  running one; --debug passes the daemon its debugging options.\n"
    "  exit status: 0 running or launch requested, 1 launch failed or not\n"
    "  possible, 2 usage error\n";

const char kTimeUsage[] =
    "usage: maildparse time STAMP\n"
    "  convert a daemon time stamp (0 to 4294967295) to system time and UTC\n";

const char kMainUsage[] =
    "usage: maildparse COMMAND [ARGS]\n"
    "       maildparse --help | --version\n"
    "commands: parse, start, time; 'maildparse COMMAND --help' describes one\n";

bool is_help(View arg) { return arg == "--help" || arg == "-h"; }

const char *const kCommands[] = {"parse", "start", "time", "help", "--help", "--version"};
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

// A daemon time stamp: 1 to 10 digits, at most 2^32 - 1; false otherwise.
bool read_stamp(View text, uint32_t &stamp) {
    unsigned long long value = 0;
    if (!read_digits(text, 10, value) || value > 0xffffffffULL)
        return false;
    stamp = uint32_t(value);
    return true;
}

int command_time(Arguments args, Output &out) {
    if (!args.empty() && is_help(*args.next)) {
        out.put(kTimeUsage);
        return finish_output(out, 0);
    }
    if (args.next + 1 != args.end)
        return usage_error("time", "expects one STAMP");
    uint32_t stamp = 0;
    const View text = args.take();
    if (!read_stamp(text, stamp))
        return usage_error("time", "STAMP must be a number from 0 to 4294967295, not '", echo(text), "'");
    time_t converted = maild_time_to_time_t(stamp);
    char date[48];
    out.number(static_cast<long long>(converted));
    out.put(' ');
    out.put(utc_date(converted, date) ? date : "(out of range)");
    out.put(" UTC\n");
    return finish_output(out, 0);
}

int run(int argc, char **argv) {
    Output out(STDOUT_FILENO);
    if (argc < 2)
        return usage_error("", "no command");
    View command = argv[1];
    Arguments args = {argv + 2, argv + argc};
    if (is_help(command) || command == "help") {
        out.put(kMainUsage);
        out.put(kParseUsage);
        out.put(kStartUsage);
        out.put(kTimeUsage);
        return finish_output(out, 0);
    }
    if (command == "--version") {
        out.put("maildparse " MAILDPARSE_VERSION_TEXT "\n");
        return finish_output(out, 0);
    }
    if (command == "parse")
        return command_parse(args, out);
    if (command == "start")
        return command_start(args, out);
    if (command == "time")
        return command_time(args, out);
    return unknown_word("", "command", command, kCommands, sizeof kCommands / sizeof kCommands[0]);
}

} // namespace
} // namespace tool

int main(int argc, char **argv) {
    // A closed pipe ends the command as it ends the other tools of a
    // pipeline, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    return tool::run(argc, argv);
}

// SPDX-License-Identifier: MIT
// maildparse: command-line front end of libmaildparse, for debugging replies
// by hand, in scripts and on a target. This file holds the entry and the
// table of commands, which drives dispatch, --help and suggestions alike.
// Nothing but the input and the library allocates, and every write is
// checked.
#include "commands.h"
#include "maildparse.h"
#include "messages.h"
#include "status.h"

#include <signal.h>
#include <unistd.h>

namespace tool {
namespace {

const Command kCommands[] = {
    {"parse", command_parse, kParseUsage},
    {"start", command_start, kStartUsage},
    {"time", command_time, kTimeUsage},
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// What stands in a command's place besides the commands: for suggestions.
const char *const kMainWords[] = {"help", "--help", "--version", "-V"};
constexpr size_t kMainWordCount = sizeof kMainWords / sizeof kMainWords[0];

const char kMainUsage[] =
    "usage: maildparse COMMAND [ARGS]\n"
    "       maildparse --help | --version | -V\n";

int print_help(Output &out) {
    out.put(kMainUsage);
    out.put("commands:");
    for (size_t i = 0; i < kCommandCount; ++i) {
        out.put(i ? ", " : " ");
        out.put(kCommands[i].name);
    }
    out.put("; 'maildparse COMMAND --help' describes one\n");
    for (const Command &command : kCommands)
        out.put(command.usage);
    return finish_output(out, 0);
}

int unknown_command(View word) {
    const char *known[kCommandCount + kMainWordCount];
    for (size_t i = 0; i < kCommandCount; ++i)
        known[i] = kCommands[i].name;
    for (size_t i = 0; i < kMainWordCount; ++i)
        known[kCommandCount + i] = kMainWords[i];
    return unknown_word("", "command", word, known, kCommandCount + kMainWordCount);
}

int run(int argc, char **argv) {
    Output out(STDOUT_FILENO);
    if (argc < 2)
        return usage_error("", "no command");
    const View word = argv[1];
    if (is_help(word) || word == "help")
        return print_help(out);
    if (word == "--version" || word == "-V") {
        out.put("maildparse " MAILDPARSE_VERSION_TEXT "\n");
        return finish_output(out, 0);
    }
    for (const Command &command : kCommands)
        if (word == command.name)
            return command.run(Arguments{argv + 2, argv + argc}, out);
    return unknown_command(word);
}

} // namespace
} // namespace tool

int main(int argc, char **argv) {
    // A closed pipe ends the command as it ends the other tools of a
    // pipeline, even when the caller ignored the signal.
    signal(SIGPIPE, SIG_DFL);
    return tool::run(argc, argv);
}

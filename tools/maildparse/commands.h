// SPDX-License-Identifier: MIT
// The command's subcommands: each one's handler and its usage text, which
// the table in main.cpp turns into dispatch, --help and suggestions.
#ifndef MAILDPARSE_TOOL_COMMANDS_H
#define MAILDPARSE_TOOL_COMMANDS_H

#include "options.h"
#include "writer.h"

namespace tool {

// A handler reads its own arguments and returns the exit status.
typedef int (*CommandHandler)(Arguments args, Output &out);

struct Command {
    const char *name;
    CommandHandler run;
    const char *usage;
};

int command_parse(Arguments args, Output &out);
int command_start(Arguments args, Output &out);
int command_time(Arguments args, Output &out);

extern const char kStartUsage[];
extern const char kTimeUsage[];

// "--help" or "-h": each command's own help.
inline bool is_help(text::View arg) { return arg == "--help" || arg == "-h"; }

} // namespace tool

#endif

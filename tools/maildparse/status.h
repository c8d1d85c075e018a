// SPDX-License-Identifier: MIT
// The command's exit statuses.
#ifndef MAILDPARSE_TOOL_STATUS_H
#define MAILDPARSE_TOOL_STATUS_H

#include "writer.h"

namespace tool {

constexpr int kExitUnderstood = 0;
constexpr int kExitNotUnderstood = 1;
constexpr int kExitTrouble = 2; // usage, input or output error
constexpr int kExitDaemonError = 3; // the daemon's error reply, read as one

// What one reply came to, and a capture's replies together; from the
// least to the worst.
enum class Verdict {
    Understood,
    DaemonError, // the daemon's error reply, read as one
    NotUnderstood,
    NotAsAsked, // understood, but not as a whole under --strict, without the --uid mail, or without the --field
};

// The exit status of a verdict.
int exit_status(Verdict verdict);

// A capture's verdict with one more reply's: a reply not understood (or not
// as asked) outweighs the daemon's error reply, which outweighs an understood one.
Verdict worse(Verdict so_far, Verdict reply);

// Finishes standard output; a failed write is an error of the command.
int finish_output(Output &out, int status);

} // namespace tool

#endif

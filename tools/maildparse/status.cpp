// SPDX-License-Identifier: MIT
// The command's exit statuses.
#include "status.h"

#include "messages.h"

#include <string.h>

namespace tool {
int exit_status(Verdict verdict) {
    switch (verdict) {
    case Verdict::Understood: return kExitUnderstood;
    case Verdict::DaemonError: return kExitDaemonError;
    case Verdict::NotUnderstood:
    case Verdict::NotAsAsked: return kExitNotUnderstood;
    }
    return kExitNotUnderstood;
}

Verdict worse(Verdict so_far, Verdict reply) {
    return reply > so_far ? reply : so_far; // the verdicts are declared from the least to the worst
}

int finish_output(Output &out, int status) {
    if (int error = out.finish()) {
        complain("write error: ", strerror(error));
        return kExitTrouble;
    }
    return status;
}

} // namespace tool

// SPDX-License-Identifier: MIT
// The command's one-line messages on standard error, and its suggestions of a near word.
#ifndef MAILDPARSE_TOOL_MESSAGES_H
#define MAILDPARSE_TOOL_MESSAGES_H

#include "writer.h"

#include <stddef.h>

namespace tool {

// A part of a message: the command's own words, or text it echoes (a file
// name, an option, a command, a reply's bytes), which is escaped.
struct Part {
    Part(const char *words) : text(words), echoed(false) {} // NOLINT(google-explicit-constructor)
    Part(View words, bool echoes = false) : text(words), echoed(echoes) {} // NOLINT(google-explicit-constructor)
    View text;
    bool echoed;
};

inline Part echo(View text) { return Part(text, true); }

// One line on standard error, `lead` and the parts; best effort.
void complain_parts(View lead, const Part *parts, size_t count);

// "maildparse: " and the parts, as one line on standard error.
template <typename... Parts> void complain(const Parts &...parts) {
    const Part list[] = {Part(parts)...};
    complain_parts("maildparse: ", list, sizeof...(parts));
}

// A usage error of command ("" for none): one line naming its help.
int usage_error(View command, View problem, Part detail = Part(""), View after = View());

// A usage error for an unknown `what` ("option", "command") of command,
// naming the nearest known one when one is close.
int unknown_word(View command, const char *what, View word, const char *const *known, size_t count);

} // namespace tool

#endif

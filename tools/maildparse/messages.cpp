// SPDX-License-Identifier: MIT
// The command's one-line messages on standard error, and its suggestions of a near word.
#include "messages.h"

#include "escaping.h"
#include "status.h"

#include <stdio.h>
#include <unistd.h>

namespace tool {
namespace {

void put_parts(Output &err, const Part *parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].echoed)
            put_escaped(err, parts[i].text);
        else
            err.put(parts[i].text);
    }
    err.put('\n');
}

} // namespace

void complain_parts(View lead, const Part *parts, size_t count) {
    Output err(STDERR_FILENO, 0); // its small buffer: a message is a line
    err.put(lead);
    put_parts(err, parts, count);
    err.finish();
}

int usage_error(View command, View problem, Part detail, View after) {
    View separator = command.empty() ? "" : ": ";
    View space = command.empty() ? "" : " ";
    complain(command, separator, problem, detail, after, " (try 'maildparse ", command, space, "--help')");
    return kExitTrouble;
}

namespace {

constexpr size_t kLongestWord = 32;

// Edits from a to b, counting a swap of neighbours as one (the optimal
// string alignment distance), in three rows on the stack.
size_t edit_distance(View a, View b) {
    size_t rows[3][kLongestWord + 1] = {};
    size_t *before = rows[0], *last = rows[1], *row = rows[2];
    for (size_t j = 0; j <= b.size(); ++j)
        last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t best = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            best = last[j] + 1 < best ? last[j] + 1 : best;
            best = row[j - 1] + 1 < best ? row[j - 1] + 1 : best;
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && before[j - 2] + 1 < best)
                best = before[j - 2] + 1;
            row[j] = best;
        }
        size_t *oldest = before;
        before = last;
        last = row;
        row = oldest;
    }
    return last[b.size()];
}

// The word of `candidates` (`count` of them) that `word` is most likely a
// misspelling of: at most two edits away (a swap of neighbours is one), and
// nearer than the others; null when none is.
const char *nearest(View word, const char *const *candidates, size_t count) {
    const char *found = nullptr;
    size_t best = 3;
    if (word.size() > kLongestWord)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        View candidate = candidates[i];
        if (candidate.size() > kLongestWord)
            continue;
        size_t distance = edit_distance(word, candidate);
        if (distance < best && distance < candidate.size()) {
            best = distance;
            found = candidates[i];
        }
    }
    return found;
}

} // namespace

int unknown_word(View command, const char *what, View word, const char *const *known, size_t count) {
    char problem[32], after[64] = "'";
    snprintf(problem, sizeof problem, "unknown %s '", what);
    if (const char *suggestion = nearest(word, known, count))
        snprintf(after, sizeof after, "'; did you mean '%s'?", suggestion);
    return usage_error(command, problem, echo(word), after);
}

} // namespace tool

// SPDX-License-Identifier: MIT
// The allocation-failure sweep: fail allocating call 1, 2, ... of a parse
// until a run needs no failure, and compare each outcome with a table.
#pragma once

#include "support.h"

#include <string>
#include <vector>

namespace test {

// The outcome expected when any call from `first` to `last` fails.
struct Outcome {
    unsigned long first;
    unsigned long last;
    std::string expected;
};

struct Sweep {
    const char *name;
    ParseFunction parser;
    std::string reply;
    std::vector<Outcome> transient;
    std::vector<Outcome> persistent;
    bool drops_empty_pieces = false; // run on a platform that drops empty pieces between separators
};

inline std::ostream &operator<<(std::ostream &out, const Sweep &sweep) { return out << sweep.name; }

// Runs the sweep in one mode; the table must name every allocating call.
void sweep_exact(const Sweep &sweep, bool persistent);

// Fails call `n` (and every later one when `persistent`) and returns the
// number of allocating calls that the parse made; the outcome lands in
// *outcome. Checks restoration and leaks as parse_and_describe does.
unsigned long parse_failing(ParseFunction parser, const std::string &reply, unsigned long n, bool persistent,
                            std::string *outcome);

} // namespace test

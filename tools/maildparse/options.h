// SPDX-License-Identifier: MIT
// The options of `maildparse parse`, and the arguments of every command.
#ifndef MAILDPARSE_TOOL_OPTIONS_H
#define MAILDPARSE_TOOL_OPTIONS_H

#include "reply_format.h"
#include "text_view.h"

#include <stddef.h>

namespace tool {

extern const char kParseUsage[];

// A command's arguments, in order.
struct Arguments {
    char **next;
    char **end;

    bool empty() const { return next == end; }
    text::View take() { return *next++; }
};

enum class Capture { None, Null, Lines };

struct ParseOptions {
    bool json = false;
    bool explain = false;
    bool quiet = false;
    bool strict = false;
    bool help = false;
    bool field_line_end = false; // --field ends with a newline: standard output is a terminal
    bool form_forced = false; // --overview or --body; else the reply's keywords choose
    reply_format::ReplyForm form = reply_format::ReplyForm::Overview;
    Capture capture = Capture::None;
    size_t max_size = size_t(64) << 20;
    const char *uid = nullptr;
    const char *field = nullptr;
    const char *path = "-";
};

// Decimal digits only, 1 to `most` of them, into value; false otherwise.
bool read_digits(text::View text, size_t most, unsigned long long &value);

// Reads parse's arguments, options before and after the operand, into o; a
// usage error is reported and returns its exit status, else 0.
int read_parse_options(Arguments args, ParseOptions &o);

} // namespace tool

#endif

// SPDX-License-Identifier: MIT
// `maildparse parse`: one reply or a capture, through the library.
#ifndef MAILDPARSE_TOOL_PARSE_H
#define MAILDPARSE_TOOL_PARSE_H

#include "options.h"
#include "writer.h"

namespace tool {

int command_parse(const Arguments &args, Output &out);

} // namespace tool

#endif

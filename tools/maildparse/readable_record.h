// SPDX-License-Identifier: MIT
// The parsed record as a person reads it.
#ifndef MAILDPARSE_TOOL_READABLE_RECORD_H
#define MAILDPARSE_TOOL_READABLE_RECORD_H

#include "display.h"
#include "writer.h"

#include "maildparse.h"

namespace tool {

void print_readable(Output &out, const maild_polled_acc_content &c, int result, const Display &display);

} // namespace tool

#endif

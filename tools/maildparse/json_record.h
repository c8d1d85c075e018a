// SPDX-License-Identifier: MIT
// The parsed record as one JSON object.
#ifndef MAILDPARSE_TOOL_JSON_RECORD_H
#define MAILDPARSE_TOOL_JSON_RECORD_H

#include "display.h"
#include "writer.h"

#include "explain.h"
#include "maildparse.h"

namespace tool {

// The record, its mails and, when given, the explanation as the member "explain".
void print_json(Output &out, const maild_polled_acc_content &c, int result, const Display &display,
                const explain::Explanation *explanation);

} // namespace tool

#endif

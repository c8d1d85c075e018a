// SPDX-License-Identifier: MIT
// The explanation of a reply as the JSON member "explain".
#ifndef MAILDPARSE_TOOL_JSON_EXPLANATION_H
#define MAILDPARSE_TOOL_JSON_EXPLANATION_H

#include "writer.h"

#include "explain.h"

namespace tool {

// `,"explain":{...}`, after the record's members.
void put_json_explanation(Output &out, const explain::Explanation &e);

} // namespace tool

#endif

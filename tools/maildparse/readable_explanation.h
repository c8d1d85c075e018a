// SPDX-License-Identifier: MIT
// The explanation of a reply as a person reads it, after the readable record.
#ifndef MAILDPARSE_TOOL_READABLE_EXPLANATION_H
#define MAILDPARSE_TOOL_READABLE_EXPLANATION_H

#include "writer.h"

#include "explain.h"

namespace tool {

// The explanation of `reply`, with excerpts of it where a step points.
void print_explanation(Output &out, const explain::Explanation &e, View reply);

} // namespace tool

#endif

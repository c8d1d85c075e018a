// SPDX-License-Identifier: MIT
// What one reply's output shows besides its record.
#ifndef MAILDPARSE_TOOL_DISPLAY_H
#define MAILDPARSE_TOOL_DISPLAY_H

#include "maildparse.h"
#include "reply_format.h"

#include <stdint.h>

namespace tool {

// What one reply's output shows besides the record.
// Filled member by member: a default for each, so that none is left out
// and none can be filled in another's place.
struct Display {
    long reply = 0;                       // its number in a capture; 0 for a single reply
    uint64_t offset = 0;                  // in a capture, the offset of its first byte
    const maild_overview *only = nullptr; // --uid: the one mail shown
    bool filtered = false;                // --uid was given
    bool error_form = false;
    reply_format::ReplyForm form = reply_format::ReplyForm::Overview; // a body's error form always gives 0
    bool partial = false; // not understood as a whole
    bool whole = false;   // read to its end: understood, or an error reply with its account
};

} // namespace tool

#endif

// SPDX-License-Identifier: MIT
// `maildparse time`: a daemon time stamp as system time and as a UTC date.
#include "commands.h"

#include "maildparse.h"
#include "messages.h"
#include "record_fields.h"
#include "status.h"

#include <stdint.h>
#include <time.h>

namespace tool {

const char kTimeUsage[] =
    "usage: maildparse time STAMP\n"
    "  convert a daemon time stamp (0 to 4294967295) to system time and UTC\n";

namespace {

// A daemon time stamp: 1 to 10 digits, at most 2^32 - 1; false otherwise.
bool read_stamp(View text, uint32_t &stamp) {
    unsigned long long value = 0;
    if (!read_digits(text, 10, value) || value > 0xffffffffULL)
        return false;
    stamp = uint32_t(value);
    return true;
}

} // namespace

int command_time(Arguments args, Output &out) {
    if (!args.empty() && is_help(*args.next)) {
        out.put(kTimeUsage);
        return finish_output(out, 0);
    }
    if (args.next + 1 != args.end)
        return usage_error("time", "expects one STAMP");
    uint32_t stamp = 0;
    const View text = args.take();
    if (!read_stamp(text, stamp))
        return usage_error("time", "STAMP must be a number from 0 to 4294967295, not '", echo(text), "'");
    time_t converted = maild_time_to_time_t(stamp);
    char date[48];
    out.number(static_cast<long long>(converted));
    out.put(' ');
    out.put(utc_date(converted, date) ? date : "(out of range)");
    out.put(" UTC\n");
    return finish_output(out, 0);
}

} // namespace tool

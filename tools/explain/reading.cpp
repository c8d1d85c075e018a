// SPDX-License-Identifier: MIT
// The checks of a field and of a number, as the library copies and reads them.
#include "reading.h"

namespace explain {

void check_field(Explanation &e, const Reply &reply, View value) {
    if (!value.empty() && value[value.size() - 1] == '\r')
        read_past(e, kCarriageReturn, reply.at(value) + value.size() - 1, true);
}

void check_number(Explanation &e, const Reply &reply, View value) {
    check_field(e, reply, value);
    size_t i = 0;
    while (i < value.size() && is_space(value[i]))
        ++i;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        ++i;
    while (i < value.size() && is_digit(value[i]))
        ++i;
    if (i < value.size() && !(i + 1 == value.size() && value[i] == '\r'))
        read_past(e, kNumberFollowed, reply.at(value) + i, true);
}

} // namespace explain

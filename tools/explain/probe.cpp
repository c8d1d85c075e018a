// SPDX-License-Identifier: MIT
// The platform's split of an empty piece between separators, asked of the library.
#include "probe.h"

#include "maildparse.h"

namespace explain {

Splitting probe_splitting() {
    char probe[] = "OK\toverview\t\tserver:s,,port:1,user:u\tnumber:0\tnumber_new:0\tnumber_marked:0";
    maild_polled_acc_content content;
    const int result = maild_parse_overview(probe, &content);
    maild_free_polled_acc_content(&content);
    return result == 1 ? Splitting::DropEmptyBetween : Splitting::KeepEmpty;
}

} // namespace explain

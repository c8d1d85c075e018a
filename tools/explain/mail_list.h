// SPDX-License-Identifier: MIT
// The explanation's walk of an overview's mail list, mail by mail and
// field by field, cut at "<_mail>" as the library cuts it.
#ifndef MAILDPARSE_EXPLAIN_MAIL_LIST_H
#define MAILDPARSE_EXPLAIN_MAIL_LIST_H

#include "reading.h"

namespace explain {

// Walks the list section (from its first "<_mail>") to its end or to the
// mail that stops it: the mails taken, where and why it stopped, and what
// was read past or read differently.
void walk_list(Explanation &e, const Reply &reply, View section);

} // namespace explain

#endif

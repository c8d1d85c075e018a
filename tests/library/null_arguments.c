/* SPDX-License-Identifier: MIT */
/* Compiled, not run: each call passes a literal null where the header says
 * a pointer must not be null, and the compiler must warn about every one. */
#include "maildparse.h"

#include <stddef.h>

int main(void) {
    maild_polled_acc_content content;
    maild_overview *head = NULL;
    int result = maild_parse_overview(NULL, &content);
    result += maild_parse_body(NULL, &content);
    result += maild_overview_find(head, NULL) != NULL;
    result += maild_overview_remove(NULL, "uid");
    maild_overview_remove_all(NULL);
    maild_free_polled_acc_content(NULL);
    return result;
}

/* SPDX-License-Identifier: MIT */
/* The public header compiles as C99, and every operation can be called
 * from C. */
#include "maildparse.h"

#include <stdio.h>
#include <string.h>

static int failures;

/* Stands in for the pid-file reader so that maild_start finds the daemon
 * running and starts nothing. */
int pidfile_read(const char *path) {
    (void)path;
    return 1;
}

#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) {                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,         \
                    __LINE__, #condition);                                 \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

int main(void) {
    char reply[] = "OK\toverview\tserver:mx,port:995,user:u1\tnumber:1"
                   "\tnumber_new:0\tnumber_marked:0\tlist:<_mail><_from>a</_from>"
                   "<_subject>s</_subject><_uid>7</_uid><_date_sec>1</_date_sec>"
                   "<_state>read</_state><_attach>no</_attach>";
    char body[] = "OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>9</_uid></_mail>\tbody:hi";
    struct maild_polled_acc_content content;
    maild_overview *found;

    CHECK(maild_parse_overview(reply, &content) == 1);
    CHECK(content.port == 995 && strcmp(content.server, "mx") == 0);
    CHECK(content.number == 1 && content.number_marked == 1);
    found = maild_overview_find(content.overview, "7");
    CHECK(found != NULL && found->state == MAILD_STATE_READ);
    CHECK(maild_overview_remove(&content.overview, "8") == 0);
    CHECK(maild_overview_remove(&content.overview, "7") == 1);
    CHECK(content.overview == NULL);
    maild_overview_remove_all(&content.overview);
    maild_free_polled_acc_content(&content);
    CHECK(content.server == NULL);

    CHECK(maild_parse_body(body, &content) == 1);
    CHECK(strcmp(content.uid, "9") == 0 && strcmp(content.text, "hi") == 0);
    maild_free_polled_acc_content(&content);

    CHECK(maild_start(0) == 1);
    CHECK(maild_time_to_time_t(0) == (time_t)MAILD_TIME_BASE);
    return failures ? 1 : 0;
}

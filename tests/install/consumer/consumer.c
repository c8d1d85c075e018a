/* SPDX-License-Identifier: MIT */
/* A program outside the tree that uses an installed libmaildparse. */
#include <maildparse.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    char reply[] = "OK\toverview\tserver:mx,port:995,user:u1\tnumber:1\tnumber_new:0"
                   "\tnumber_marked:0\tlist:<_mail><_from>a</_from><_subject>s</_subject>"
                   "<_uid>7</_uid><_date_sec>4102444800</_date_sec><_state>read</_state>"
                   "<_attach>yes</_attach>";
    maild_polled_acc_content content;
    int ok = maild_parse_overview(reply, &content) == 1 && content.port == 995 &&
             strcmp(content.user, "u1") == 0 && content.overview != NULL &&
             content.overview->date_sec == 4102444800LL && content.number_marked == 1 &&
             maild_time_to_time_t(0) == (time_t)MAILD_TIME_BASE;
    maild_free_polled_acc_content(&content);
    puts(ok ? "consumer: ok" : "consumer: wrong record");
    return ok ? 0 : 1;
}

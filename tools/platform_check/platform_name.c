/* SPDX-License-Identifier: MIT */
/* Which library was judged, as the loader resolved its functions: a run
 * against the stand-in says nothing of the firmware's own library. */
#define _GNU_SOURCE /* dladdr and RTLD_DEFAULT */

#include "platform_name.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static const char *const kFunctions[] = {"slab_dmalloc",     "slab_dstrdup",           "slab_dstrndup",
                                         "slab_cbcontext_free", "stringlist_split", "stringlist_append_string",
                                         "stringlist_free",  "pidfile_read"};
enum { kFunctionCount = sizeof kFunctions / sizeof kFunctions[0] };

/* The file that holds the definition the library would call, or null. */
static const char *file_of(const char *function) {
    void *address = dlsym(RTLD_DEFAULT, function);
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return NULL;
    return info.dli_fname;
}

static int same_file(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

void describe_platform(char *out, size_t size) {
    const char *files[kFunctionCount], *standin = file_of("standin_reset_calls");
    int one_file = 1;
    for (int i = 0; i < kFunctionCount; ++i) {
        files[i] = file_of(kFunctions[i]);
        one_file = one_file && same_file(files[i], files[0]);
    }
    size_t used = (size_t)snprintf(out, size, "the platform judged: ");
    if (one_file) {
        snprintf(out + used, size - used, "%s (all eight functions)%s", files[0] ? files[0] : "this program itself",
                 same_file(files[0], standin) ? ", the project's stand-in, not a firmware's library: this run says "
                                                "nothing of the firmware's own"
                                              : "");
        return;
    }
    for (int i = 0; i < kFunctionCount && used < size; ++i)
        used += (size_t)snprintf(out + used, size - used, "%s%s from %s%s", i ? "; " : "", kFunctions[i],
                                 files[i] ? files[i] : "this program itself",
                                 same_file(files[i], standin) ? " (the stand-in)" : "");
}

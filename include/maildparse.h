/* SPDX-License-Identifier: MIT */
/*
 * libmaildparse: parses the mail-polling daemon's overview and body replies
 * into plain records, manages the parsed mail list and starts the daemon.
 *
 * Ownership: the caller owns the storage of every maild_polled_acc_content.
 * Every text and every maild_overview entry reachable from a record is a
 * block of the firmware's debug allocator that belongs to the record. It
 * lives until one of the operations below releases it, and is released only
 * through them: never free() or otherwise release one yourself.
 *
 * Pointers: every pointer argument must be valid and not null, except the
 * first entry given to maild_overview_find, which is null for an empty list.
 * GCC and clang warn at compile time where a literal null is passed.
 *
 * Threads: no global state. Calls on different records and reply texts may
 * run at the same time; one record or reply is used by one call at a time.
 */
#ifndef MAILDPARSE_H
#define MAILDPARSE_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAILD_DEFAULT_PORT 110

/* The daemon's program and its pid file, which maild_start uses. */
#define MAILD_DAEMON_PATH "/sbin/maild"
#define MAILD_PID_FILE "/var/run/maild.pid"

/* System time of 2006-01-01 00:00:00 UTC, the zero of daemon time stamps. */
#define MAILD_TIME_BASE 1136073600

#define MAILD_STATE_OTHER 0
#define MAILD_STATE_READ 1
#define MAILD_STATE_INVISIBLE 2

#define MAILD_ATTACH_OTHER 0
#define MAILD_ATTACH_MOSTLIKELY 1
#define MAILD_ATTACH_YES 2

/* date_sec and maild_time_to_time_t carry 64-bit system time. On a 32-bit
 * target build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64, which needs
 * glibc 2.34 or later (musl 1.2 and later always have a 64-bit time_t); the
 * pkg-config file and the CMake package pass both. */
#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert(sizeof(time_t) >= 8, "libmaildparse needs a 64-bit time_t: build with "
              "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64 (glibc 2.34 or later, or musl 1.2)");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(time_t) >= 8, "libmaildparse needs a 64-bit time_t: build with "
               "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64 (glibc 2.34 or later, or musl 1.2)");
#else
/* C99 has no static assertion: a negative array size stops the build, and
 * the type's name says why. */
typedef char maild_needs_64_bit_time_t__build_with_D_TIME_BITS_64[(sizeof(time_t) >= 8) ? 1 : -1];
#endif

/* The pkg-config file and the CMake package name the C library that the
 * library was built for. A program compiled for another one would link and
 * then fail on the device, so it stops here. musl defines no macro of its
 * own: it is the one that is neither glibc nor uClibc-ng. */
#if defined(MAILDPARSE_FOR_MUSL) && (defined(__GLIBC__) || defined(__UCLIBC__))
#error "libmaildparse was built for musl, and this compiler builds for another C library: point it at musl (for gcc, -specs=PATH/musl-gcc.specs)"
#elif defined(MAILDPARSE_FOR_UCLIBC) && !defined(__UCLIBC__)
#error "libmaildparse was built for uClibc-ng, and this compiler builds for another C library: point it at uClibc-ng (for gcc, --sysroot=PATH -specs=PATH/usr/lib/uclibc-gcc.specs)"
#elif defined(MAILDPARSE_FOR_GLIBC) && (!defined(__GLIBC__) || defined(__UCLIBC__))
#error "libmaildparse was built for glibc, and this compiler builds for another C library: use the glibc toolchain it was built with"
#endif

/* Arguments that must not be null, for the compiler to check. */
#if defined(__GNUC__) || defined(__clang__)
#define MAILD_NONNULL(...) __attribute__((nonnull(__VA_ARGS__)))
#else
#define MAILD_NONNULL(...)
#endif

/* One mail of an overview reply, linked in reply order. */
typedef struct maild_overview {
    char *uid;                   /* owned, never null; key of find and remove */
    char *from;                  /* owned, never null; as the daemon wrote it */
    char *subject;               /* owned, never null; as the daemon wrote it */
    int64_t date_sec;            /* system time, as the daemon wrote it */
    int32_t state;               /* MAILD_STATE_* */
    int32_t attach;              /* MAILD_ATTACH_* */
    struct maild_overview *next; /* next entry, or null at the end */
} maild_overview;

/* One parsed reply. Any text may be null when the reply did not fill it. */
typedef struct maild_polled_acc_content {
    char *server;             /* owned: host of the account */
    uint16_t port;            /* preset to MAILD_DEFAULT_PORT by every parse; the low
                                 16 bits of the reply's number */
    char *user;               /* owned: user of the account */
    int32_t number;           /* mails; after a list section, the entries */
    int32_t number_new;       /* new mails, as the daemon counted them */
    int32_t number_marked;    /* after a list section, the read entries */
    maild_overview *overview; /* owned mail list, or null when empty */
    int32_t error;            /* code of an error reply; 0 otherwise */
    char *uid;                /* owned: uid of the mail of a body reply */
    char *text;               /* owned: error message or detail, or a mail's body */
} maild_polled_acc_content;

/*
 * Parsers. Each first clears *content without releasing what it held (so
 * release a record before parsing into it again), presets port to 110 and
 * fills what the reply gives. Whatever the result, the record may hold
 * texts: release it with maild_free_polled_acc_content after every parse.
 * The reply must be writable and NUL-terminated: terminators are written
 * into it while the call runs, and every byte is restored before it returns.
 *
 * maild_parse_overview returns 1 when the reply was understood, else 0:
 *   success form ("OK\toverview\t..."): 1 when the head (account and the
 *     three counters) is whole. A mail list section adds one entry per mail
 *     up to the first malformed one, and number and number_marked are then
 *     recounted from the entries; nothing in the list changes the result.
 *     text is null.
 *   error form ("ERROR\toverview..."): error is the daemon's code, and text
 *     the detail after the account element, or the message when there is no
 *     detail. 1 when the account element is understood; 0 when it is not,
 *     or when there is no "\tserver:" at all (text then stays null).
 */
int maild_parse_overview(char *reply, maild_polled_acc_content *content) MAILD_NONNULL(1, 2);
/*
 * maild_parse_body returns 1 only for the success form ("OK\tbody\tserver"),
 * understood: uid is the mail's uid and text its body, every byte to the end
 * of the reply (null when the body is empty). The error form
 * ("ERROR\tbody\t...") always gives 0: it fills error, text (everything from
 * byte 15 on: the message, the account element and what follows) and the
 * account. Any other reply gives 0 with the record cleared.
 */
int maild_parse_body(char *reply, maild_polled_acc_content *content) MAILD_NONNULL(1, 2);

/* First entry from `first` on whose uid equals `uid` byte for byte, or null.
 * Takes the first entry itself, which may be null for an empty list;
 * changes nothing. */
maild_overview *maild_overview_find(maild_overview *first, const char *uid) MAILD_NONNULL(2);

/* Unlinks and releases the first entry of *head whose uid equals `uid`.
 * Returns 1 when one was removed, 0 when none matched (list unchanged).
 * Changes no counter of the record: number and number_marked stay. */
int maild_overview_remove(maild_overview **head, const char *uid) MAILD_NONNULL(1, 2);

/* Releases every entry of *head and sets *head to null; changes no counter. */
void maild_overview_remove_all(maild_overview **head) MAILD_NONNULL(1);

/* Releases every text and entry of the record and sets those fields to
 * null; the numeric fields keep their values, the storage stays yours. */
void maild_free_polled_acc_content(maild_polled_acc_content *content) MAILD_NONNULL(1);

/*
 * Starts /sbin/maild detached unless /var/run/maild.pid names a running
 * process. A non-zero `debug` passes the daemon its debugging options.
 * Returns 1 when it was already running, 0 when it was launched, -1 when
 * the launch failed. Blocks only until the intermediate child has ended.
 */
int maild_start(int debug);

/* Daemon time stamp (seconds since MAILD_TIME_BASE, modulo 2^32) to system
 * time; the result lies in 0 .. 2^32 - 1. */
time_t maild_time_to_time_t(uint32_t stamp);

#ifdef __cplusplus
}
#endif

#endif /* MAILDPARSE_H */

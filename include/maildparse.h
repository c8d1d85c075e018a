/*
 * libmaildparse: parses the mail-polling daemon's overview and body replies
 * into plain records, manages the parsed mail list and starts the daemon.
 *
 * Ownership: the caller owns the storage of every maild_polled_acc_content.
 * Every text and every maild_overview entry reachable from a record is a
 * block of the firmware's debug allocator that belongs to the record; only
 * the operations below release them.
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

/* System time of 2006-01-01 00:00:00 UTC, the zero of daemon time stamps. */
#define MAILD_TIME_BASE 1136073600

#define MAILD_STATE_OTHER 0
#define MAILD_STATE_READ 1
#define MAILD_STATE_INVISIBLE 2

#define MAILD_ATTACH_OTHER 0
#define MAILD_ATTACH_MOSTLIKELY 1
#define MAILD_ATTACH_YES 2

/* date_sec and maild_time_to_time_t carry 64-bit system time; on 32-bit
 * targets build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64. */
#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert(sizeof(time_t) >= 8, "libmaildparse needs a 64-bit time_t");
#else
typedef char maild_time_t_must_be_64_bits[(sizeof(time_t) >= 8) ? 1 : -1];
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
    uint16_t port;            /* preset to MAILD_DEFAULT_PORT by every parse */
    char *user;               /* owned: user of the account */
    int32_t number;           /* mails; after a list section, the entries */
    int32_t number_new;       /* new mails, as the daemon counted them */
    int32_t number_marked;    /* after a list section, the read entries */
    maild_overview *overview; /* owned mail list, or null when empty */
    int32_t error;            /* code of an error reply; 0 otherwise */
    char *uid;                /* owned: uid of the mail of a body reply */
    char *text;               /* owned: error message, or body of a body reply */
} maild_polled_acc_content;

/*
 * Parsers. Each first clears *content without releasing what it held (so
 * release a record before parsing into it again), presets port to 110 and
 * fills what the reply gives. They return 1 when the reply was understood,
 * 0 otherwise; either way the record may hold texts and must be released
 * with maild_free_polled_acc_content. The reply must be writable and
 * NUL-terminated: terminators are written into it while the call runs, and
 * every byte is restored before it returns.
 */
int maild_parse_overview(char *reply, maild_polled_acc_content *content);
/* Body replies; an error reply fills error, text and the account, gives 0. */
int maild_parse_body(char *reply, maild_polled_acc_content *content);

/* First entry from `first` on whose uid equals `uid` byte for byte, or null.
 * Takes the first entry itself; changes nothing. */
maild_overview *maild_overview_find(maild_overview *first, const char *uid);

/* Unlinks and releases the first entry of *head whose uid equals `uid`.
 * Returns 1 when one was removed, 0 when none matched (list unchanged). */
int maild_overview_remove(maild_overview **head, const char *uid);

/* Releases every entry of *head and sets *head to null. */
void maild_overview_remove_all(maild_overview **head);

/* Releases every text and entry of the record and sets those fields to
 * null; the numeric fields keep their values, the storage stays yours. */
void maild_free_polled_acc_content(maild_polled_acc_content *content);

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

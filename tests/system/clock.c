/* SPDX-License-Identifier: MIT */
/*
 * The booted device's clock: sets the system time from the RTC when the
 * kernel left it behind (Debian's ARM kernels refuse an RTC past 2038), then
 * prints time(NULL). Fails unless that is past 2^31 - 1, as a 2040 clock is.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <time.h>

int main(void) {
    long long rtc = 0;
    FILE *since = fopen("/sys/class/rtc/rtc0/since_epoch", "r");
    if (since) {
        if (fscanf(since, "%lld", &rtc) != 1)
            rtc = 0;
        fclose(since);
    }
    time_t now = time(NULL);
    if (rtc > 0 && (long long)now < rtc - 60) {
        struct timespec set = {0, 0};
        set.tv_sec = (time_t)rtc;
        if (clock_settime(CLOCK_REALTIME, &set) != 0)
            perror("clock_settime");
        now = time(NULL);
    }
    printf("rtc %lld time %lld sizeof(time_t) %u\n", rtc, (long long)now, (unsigned)sizeof now);
    return (long long)now > 2147483647LL ? 0 : 1;
}

/* Dates for std:time: instants are milliseconds since 1970-01-01T00:00:00Z;
 * offsets are minutes east of UTC. A text that names no real date or time
 * is refused, never carried over into a neighbouring day. */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include "vesk_rt.h"

#include <time.h>

#define MS_PER_DAY 86400000LL
/* What __vesk_date_parse_iso answers for a text it refuses: no instant of
 * the years 0000 to 9999 comes near it. */
#define NOT_A_DATE INT64_MIN

static _Thread_local char *held_text;

static int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/* Days since 1970-01-01 of a proleptic Gregorian date, and back. */
static int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

typedef struct {
    int64_t year;
    int month, day, hour, minute, second, ms, weekday, yday;
} civil;

static civil civil_from_ms(int64_t ms) {
    civil c;
    int64_t days = floor_div(ms, MS_PER_DAY);
    int64_t in_day = ms - days * MS_PER_DAY;
    int64_t z = days + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    c.day = (int)(doy - (153 * mp + 2) / 5 + 1);
    c.month = (int)(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2);
    c.hour = (int)(in_day / 3600000);
    c.minute = (int)(in_day / 60000 % 60);
    c.second = (int)(in_day / 1000 % 60);
    c.ms = (int)(in_day % 1000);
    c.weekday = (int)(((days % 7) + 11) % 7); /* 1970-01-01 was a Thursday; 0 is Sunday */
    c.yday = (int)(days - days_from_civil(c.year, 1, 1)) + 1;
    return c;
}

static int leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static int month_days(int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

/* n ASCII digits at *p as a number, moving past them; -1 when they are not
 * all digits. */
static int digits(const char **p, int n) {
    int v = 0;
    for (int k = 0; k < n; k++) {
        char ch = (*p)[k];
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    *p += n;
    return v;
}

/* YYYY-MM-DD, optionally followed by "T" (or one blank) and HH:MM, :SS and
 * a fraction of a second, then "Z" or an offset of +HH:MM, +HHMM or +HH.
 * Without an offset the text is UTC. */
int64_t __vesk_date_parse_iso(const char *text) {
    if (!text) return NOT_A_DATE;
    const char *p = text;
    int y = digits(&p, 4);
    if (y < 0 || *p++ != '-') return NOT_A_DATE;
    int mo = digits(&p, 2);
    if (mo < 1 || mo > 12 || *p++ != '-') return NOT_A_DATE;
    int d = digits(&p, 2);
    if (d < 1 || d > month_days(y, mo)) return NOT_A_DATE;
    int64_t ms = days_from_civil(y, mo, d) * MS_PER_DAY;
    if (*p == '\0') return ms;
    if (*p != 'T' && *p != 't' && *p != ' ') return NOT_A_DATE;
    p++;
    int h = digits(&p, 2);
    if (h < 0 || h > 23 || *p++ != ':') return NOT_A_DATE;
    int mi = digits(&p, 2);
    if (mi < 0 || mi > 59) return NOT_A_DATE;
    int s = 0, frac = 0;
    if (*p == ':') {
        p++;
        s = digits(&p, 2);
        if (s < 0 || s > 59) return NOT_A_DATE;
        if (*p == '.' || *p == ',') {
            p++;
            int n = 0;
            for (; *p >= '0' && *p <= '9'; p++, n++) {
                if (n < 3) frac = frac * 10 + (*p - '0');
            }
            if (n == 0) return NOT_A_DATE;
            for (; n < 3; n++) frac *= 10;
        }
    }
    ms += ((int64_t)h * 3600 + mi * 60 + s) * 1000 + frac;
    if (*p == 'Z' || *p == 'z') {
        p++;
    } else if (*p == '+' || *p == '-') {
        int sign = *p++ == '-' ? -1 : 1;
        int oh = digits(&p, 2), om = 0;
        if (oh < 0 || oh > 23) return NOT_A_DATE;
        if (*p == ':') p++;
        if (*p >= '0' && *p <= '9') {
            om = digits(&p, 2);
            if (om < 0 || om > 59) return NOT_A_DATE;
        }
        ms -= sign * ((int64_t)oh * 60 + om) * 60000;
    }
    return *p == '\0' ? ms : NOT_A_DATE;
}

/* The instant as UTC ISO 8601 text with milliseconds:
 * 2024-02-29T13:05:09.042Z. */
char *__vesk_date_iso(int64_t ms) {
    civil c = civil_from_ms(ms);
    char buf[64];
    snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ", (long long)c.year, c.month, c.day, c.hour,
             c.minute, c.second, c.ms);
    return vesk_held(&held_text, vesk_xstrdup(buf));
}

static struct tm tm_of(int64_t ms) {
    civil c = civil_from_ms(ms);
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = (int)(c.year - 1900);
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    t.tm_wday = c.weekday;
    t.tm_yday = c.yday - 1;
    return t;
}

/* The instant shifted by `offset` minutes, written by strftime's pattern
 * (%Y-%m-%d %H:%M ...). An empty pattern gives the empty text. */
char *__vesk_date_format(int64_t ms, const char *pattern, int32_t offset) {
    if (!pattern || !*pattern) return vesk_held(&held_text, vesk_xstrdup(""));
    struct tm t = tm_of(ms + (int64_t)offset * 60000);
    size_t cap = 64 + strlen(pattern) * 4;
    for (;;) {
        char *buf = (char *)vesk_xmalloc(cap);
        size_t n = strftime(buf, cap, pattern, &t);
        /* 0 is also the length of a pattern that writes nothing ("%p" in
         * some locales): a generous buffer settles it. */
        if (n > 0 || cap > 4096 + strlen(pattern) * 64) {
            buf[n] = '\0';
            return vesk_held(&held_text, buf);
        }
        free(buf);
        cap *= 4;
    }
}

/* One field of the instant seen at `offset` minutes east of UTC: "year",
 * "month" (1-12), "day" (1-31), "hour", "minute", "second", "ms",
 * "weekday" (0 Sunday to 6 Saturday) or "yday" (1-366). */
int64_t __vesk_date_part(int64_t ms, const char *name, int32_t offset) {
    civil c = civil_from_ms(ms + (int64_t)offset * 60000);
    static const char *names[] = {"year", "month", "day", "hour", "minute", "second", "ms", "weekday", "yday"};
    int64_t values[] = {c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms, c.weekday, c.yday};
    for (size_t k = 0; name && k < sizeof names / sizeof names[0]; k++) {
        if (strcmp(name, names[k]) == 0) return values[k];
    }
    vesk_fatal("part: unknown field '%s' (year, month, day, hour, minute, second, ms, weekday or yday)",
               name ? name : "");
}

/* n units later (earlier for a negative n). Months and years keep the day
 * of the month where the target month has it, else take its last day:
 * January 31 plus one month is the end of February. */
int64_t __vesk_date_add(int64_t ms, int64_t n, const char *unit) {
    static const struct {
        const char *name;
        int64_t ms;
    } fixed[] = {{"ms", 1},          {"second", 1000},        {"minute", 60000}, {"hour", 3600000},
                 {"day", MS_PER_DAY}, {"week", 7 * MS_PER_DAY}};
    if (!unit) unit = "";
    size_t len = strlen(unit);
    char base[16];
    if (len > 1 && len < sizeof base && unit[len - 1] == 's' && strcmp(unit, "ms") != 0) len--;
    if (len >= sizeof base) len = sizeof base - 1;
    memcpy(base, unit, len);
    base[len] = '\0';
    for (size_t k = 0; k < sizeof fixed / sizeof fixed[0]; k++) {
        if (strcmp(base, fixed[k].name) == 0) return ms + n * fixed[k].ms;
    }
    int64_t months = strcmp(base, "month") == 0 ? n : strcmp(base, "year") == 0 ? n * 12 : INT64_MIN;
    if (months == INT64_MIN) {
        vesk_fatal("add: unknown unit '%s' (ms, second, minute, hour, day, week, month or year)", unit);
    }
    civil c = civil_from_ms(ms);
    int64_t total = c.year * 12 + (c.month - 1) + months;
    int64_t y = floor_div(total, 12);
    int m = (int)(total - y * 12) + 1;
    int d = c.day > month_days(y, m) ? month_days(y, m) : c.day;
    int64_t in_day = ms - floor_div(ms, MS_PER_DAY) * MS_PER_DAY;
    return days_from_civil(y, m, d) * MS_PER_DAY + in_day;
}

/* Midnight of the instant's day as seen at `offset` minutes east of UTC. */
int64_t __vesk_date_start_of_day(int64_t ms, int32_t offset) {
    int64_t shift = (int64_t)offset * 60000;
    return floor_div(ms + shift, MS_PER_DAY) * MS_PER_DAY - shift;
}

/* The local time zone's offset in minutes east of UTC at the instant. */
int32_t __vesk_date_tz_offset(int64_t ms) {
    time_t secs = (time_t)floor_div(ms, 1000);
    struct tm t;
    if (!localtime_r(&secs, &t)) return 0;
    return (int32_t)(t.tm_gmtoff / 60);
}

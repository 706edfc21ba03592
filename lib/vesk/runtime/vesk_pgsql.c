/* std:vdo's PostgreSQL driver over libpq (the package libpq5), opened at run
 * time. Connection settings go to the library as separate keyword and value
 * lists, never as one conninfo text, so a value holding blanks, quotes or
 * `key=value` pieces stays that value. Statements are sent with their values
 * as parameters; the `?` placeholders std:vdo writes become $1, $2, ...
 *
 * VESK_PGSQL_LIB names another file to open (a test's missing library). */
#define _POSIX_C_SOURCE 200809L
#include "vesk_vdo.h"

#include <pthread.h>

/* These values mirror libpq's enums and the server's built-in type numbers. A column type without
   an OID here is delivered as text. */
#define CONNECTION_OK 0
#define PGRES_COMMAND_OK 1
#define PGRES_TUPLES_OK 2
#define OID_BOOL 16
#define OID_BYTEA 17
#define OID_INT8 20
#define OID_INT2 21
#define OID_INT4 23
#define OID_OID 26
#define OID_FLOAT4 700
#define OID_FLOAT8 701

/* Function pointers filled by load and usable only when loaded is nonzero. Handles and results are
   plain void pointers, so the compiler cannot catch a connection passed where a result belongs. */
static struct {
    void *(*connectdb_params)(const char *const *, const char *const *, int);
    int (*status)(const void *);
    char *(*error_message)(const void *);
    void (*finish)(void *);
    void *(*exec_params)(void *, const char *, int, const unsigned *, const char *const *, const int *, const int *,
                         int);
    int (*result_status)(const void *);
    char *(*result_error_message)(const void *);
    int (*ntuples)(const void *);
    int (*nfields)(const void *);
    char *(*fname)(const void *, int);
    unsigned (*ftype)(const void *, int);
    char *(*getvalue)(const void *, int, int);
    int (*getisnull)(const void *, int, int);
    int (*getlength)(const void *, int, int);
    char *(*cmd_tuples)(void *);
    void (*clear)(void *);
    void *(*set_notice_processor)(void *, void (*)(void *, const char *), void *);
} lib;

static int loaded;
/* Outlives the single load attempt, so each later open can report why the library is unavailable. */
static char load_error[VDO_ERROR_MAX];
static pthread_once_t load_once = PTHREAD_ONCE_INIT;

static void load(void) {
    /* The name on the left is looked up and its address stored in the slot on the right. Calling
       one more libpq function takes a member in lib and a row here, with matching signatures. */
    const vdo_symbol wanted[] = {
        {"PQconnectdbParams", (void **)&lib.connectdb_params},
        {"PQstatus", (void **)&lib.status},
        {"PQerrorMessage", (void **)&lib.error_message},
        {"PQfinish", (void **)&lib.finish},
        {"PQexecParams", (void **)&lib.exec_params},
        {"PQresultStatus", (void **)&lib.result_status},
        {"PQresultErrorMessage", (void **)&lib.result_error_message},
        {"PQntuples", (void **)&lib.ntuples},
        {"PQnfields", (void **)&lib.nfields},
        {"PQfname", (void **)&lib.fname},
        {"PQftype", (void **)&lib.ftype},
        {"PQgetvalue", (void **)&lib.getvalue},
        {"PQgetisnull", (void **)&lib.getisnull},
        {"PQgetlength", (void **)&lib.getlength},
        {"PQcmdTuples", (void **)&lib.cmd_tuples},
        {"PQclear", (void **)&lib.clear},
        {"PQsetNoticeProcessor", (void **)&lib.set_notice_processor},
    };
    loaded = vdo_load_library("VESK_PGSQL_LIB", "libpq.so.5",
                              "libpq for PostgreSQL, which is not installed (Debian package libpq5)",
                              "libpq 9.0 or later is needed", wanted, sizeof wanted / sizeof wanted[0], load_error);
}

/* Notices ("table ... does not exist, skipping") are not the program's
 * output. */
static void quiet(void *arg, const char *message) {
    (void)arg;
    (void)message;
}

/* Returns a ready connection, to be released with __vesk_pgsql_close, or NULL with the reason in
   err. A failed connection is finished here. */
void *__vesk_pgsql_open(const char *host, const char *port, const char *database, const char *user,
                        const char *password, char *err) {
    pthread_once(&load_once, load);
    if (!loaded) {
        vdo_set_error(err, load_error, NULL);
        return NULL;
    }
    /* Room for the five settings, the encoding and the closing NULL, which is 7 of the 8 slots.
       Another setting or two means checking this size. */
    const char *keys[8];
    const char *values[8];
    int n = 0;
    const char *given[][2] = {
        {"host", host}, {"port", port}, {"dbname", database}, {"user", user}, {"password", password}};
    for (size_t k = 0; k < sizeof given / sizeof given[0]; k++) {
        /* An absent or empty setting is left out, so libpq falls back to its own defaults, such as
           the PGHOST environment variable. n moves only for kept entries, which keeps both lists
           in step. */
        if (!given[k][1] || !*given[k][1]) continue;
        keys[n] = given[k][0];
        values[n] = given[k][1];
        n++;
    }
    keys[n] = "client_encoding";
    values[n] = "UTF8";
    n++;
    keys[n] = NULL;
    values[n] = NULL;
    /* The final 0 turns off expansion of dbname. With it on, a database name containing "=" would
       be read as a whole connection string and could override the other settings. */
    void *db = lib.connectdb_params(keys, values, 0);
    if (!db) {
        vdo_set_error(err, "PostgreSQL: out of memory", NULL);
        return NULL;
    }
    /* libpq hands back an object even when connecting failed, so the status decides. Its message
       has to be taken before finish frees it. */
    if (lib.status(db) != CONNECTION_OK) {
        vdo_set_error(err, lib.error_message(db), password);
        vdo_trim_error(err);
        lib.finish(db);
        return NULL;
    }
    /* Without a processor of its own, libpq prints notices to standard error. */
    lib.set_notice_processor(db, quiet, NULL);
    return db;
}

/* The statement with each `?` outside quotes and comments made $n; the
 * number of placeholders in *count. */
static char *numbered(const char *sql, int64_t *count) {
    vesk_text t = {NULL, 0, 0};
    /* Adding nothing gives the buffer its text even when sql is empty; otherwise NULL would be
       returned. */
    vesk_text_add(&t, "", 0);
    int64_t n = 0;
    char quote = 0;
    for (const char *p = sql; *p; p++) {
        /* Only the quote character that opened the section closes it. A doubled quote needs no
           special case: in 'it''s ?' the second quote closes and the third reopens, so the
           question mark is still copied as it is. */
        if (quote) {
            if (*p == quote) quote = 0;
            vesk_text_add(&t, p, 1);
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
            vesk_text_add(&t, p, 1);
        } else if (*p == '?') {
            char num[24];
            /* Each placeholder gets the next number, starting at 1: "a = ? AND b = '?' AND c = ?"
               becomes "a = $1 AND b = '?' AND c = $2", with a count of 2. */
            snprintf(num, sizeof num, "$%lld", (long long)++n);
            vesk_text_str(&t, num);
        } else {
            vesk_text_add(&t, p, 1);
        }
    }
    *count = n;
    return t.text;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Turns the server's text form of one value into a typed cell. The caller has already ruled out
   null, so text holds a real value here. */
static void take_cell(vdo_cell *cell, unsigned type, const char *text, int length) {
    switch (type) {
        case OID_BOOL:
            cell->tag = VDO_INT;
            /* The server writes booleans as "t" and "f", which become 1 and 0. */
            cell->i = text[0] == 't';
            return;
        case OID_INT2:
        case OID_INT4:
        case OID_INT8:
        case OID_OID:
            cell->tag = VDO_INT;
            cell->i = strtoll(text, NULL, 10);
            return;
        case OID_FLOAT4:
        case OID_FLOAT8:
            cell->tag = VDO_FLOAT;
            cell->d = strtod(text, NULL);
            return;
        case OID_BYTEA:
            /* The text form is \x followed by two hex digits a byte. */
            if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
                /* For \xff0a the length is 6, so (6 - 2) / 2 gives 2 bytes. The digit pairs start
                   at offsets 2 and 4 and yield 255 and 10. */
                size_t n = (size_t)(length - 2) / 2;
                cell->tag = VDO_BLOB;
                cell->bytes = (uint8_t *)vesk_array_alloc((int64_t)n, 1);
                for (size_t k = 0; k < n; k++) {
                    int hi = hex_digit(text[2 + 2 * k]), lo = hex_digit(text[3 + 2 * k]);
                    cell->bytes[k] = (uint8_t)((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
                }
                return;
            }
            vdo_cell_blob(cell, text, (size_t)length);
            return;
        /* NUMERIC, dates and the rest keep the server's spelling, so a long decimal loses no
           digits to a double. */
        default: vdo_cell_text(cell, text, (size_t)length);
    }
}

/* Rewrites the placeholders, checks the count, turns the values into libpq's parallel arrays,
   executes and copies the result to out. Returns 0, or -1 with err set. */
int32_t __vesk_pgsql_run(void *db, const char *sql, const vdo_param *const *params, int64_t nparams, vdo_result *out,
                         char *err) {
    int64_t wanted = 0;
    char *text = numbered(sql, &wanted);
    if (wanted != nparams) {
        char why[128];
        snprintf(why, sizeof why, "the statement has %lld placeholders and was given %lld values", (long long)wanted,
                 (long long)nparams);
        vdo_set_error(err, why, NULL);
        free(text);
        return -1;
    }
    /* The protocol carries the number of parameters in 16 bits, so a larger count cannot be sent. */
    if (nparams > 65535) {
        vdo_set_error(err, "more than 65,535 values in one statement", NULL);
        free(text);
        return -1;
    }
    size_t count = (size_t)nparams;
    const char **values = (const char **)vesk_xcalloc(count + 1, sizeof(char *));
    /* Holds only the number texts made here. Text and bytes are borrowed from params, so values
       itself must not be used for freeing. */
    char **owned = (char **)vesk_xcalloc(count + 1, sizeof(char *));
    int *lengths = (int *)vesk_xcalloc(count + 1, sizeof(int));
    int *formats = (int *)vesk_xcalloc(count + 1, sizeof(int));
    /* A type left at 0 lets the server infer it from the statement: the text "5" compared with an
       integer column is read as an integer. */
    unsigned *types = (unsigned *)vesk_xcalloc(count + 1, sizeof(unsigned));
    for (size_t k = 0; k < count; k++) {
        const vdo_param *p = params[k];
        char num[40];
        switch (p ? p->tag : VDO_P_NULL) {
            case VDO_P_BOOL:
            case VDO_P_INT:
            case VDO_P_LONG:
                snprintf(num, sizeof num, "%lld", (long long)p->i);
                owned[k] = vesk_xstrdup(num);
                break;
            case VDO_P_FLOAT:
                /* Seventeen significant digits are enough to bring a double back exactly: 0.1 is
                   sent as 0.10000000000000001 and reads back as the same value. */
                snprintf(num, sizeof num, "%.17g", p->d);
                owned[k] = vesk_xstrdup(num);
                break;
            case VDO_P_TEXT: values[k] = p->s ? p->s : ""; break;
            case VDO_P_BYTES:
                /* Empty bytes still need a pointer, because a NULL value means SQL null. Format 1
                   sends them raw, so the length counts and zero bytes are kept. */
                values[k] = p->b ? (const char *)p->b : "";
                lengths[k] = (int)vesk_array_count(p->b);
                formats[k] = 1;
                types[k] = OID_BYTEA;
                break;
            default: values[k] = NULL;
        }
        if (owned[k]) values[k] = owned[k];
    }
    /* The last 0 asks for results as text, the form take_cell parses. The call has finished with
       its inputs when it returns, so they can be freed before the result is examined. */
    void *res = lib.exec_params(db, text, (int)count, types, values, lengths, formats, 0);
    for (size_t k = 0; k < count; k++) free(owned[k]);
    free(owned);
    free(values);
    free(lengths);
    free(formats);
    free(types);
    free(text);
    /* No result object means memory ran out or the command could not be sent, so the reason is on
       the connection. A statement the server rejected does give a result, with its own message. */
    if (!res) {
        vdo_set_error(err, lib.error_message(db), NULL);
        return -1;
    }
    int status = lib.result_status(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        vdo_set_error(err, lib.result_error_message(res), NULL);
        lib.clear(res);
        return -1;
    }
    int rows = lib.ntuples(res), cols = lib.nfields(res);
    vdo_result_columns(out, cols);
    for (int c = 0; c < cols; c++) vdo_result_name(out, c, lib.fname(res, c));
    for (int r = 0; r < rows; r++) {
        vdo_cell *row = vdo_result_row(out);
        for (int c = 0; c < cols; c++) {
            /* libpq returns an empty string for a null, so without this test a null text would
               look like an empty one. */
            if (lib.getisnull(res, r, c)) continue;
            take_cell(&row[c], lib.ftype(res, c), lib.getvalue(res, r, c), lib.getlength(res, r, c));
        }
    }
    const char *affected = lib.cmd_tuples(res);
    /* The count comes as text owned by res, so it is parsed before clear. An INSERT of three rows
       gives "3"; a CREATE TABLE gives an empty string, taken as 0. */
    out->affected = affected && *affected ? strtoll(affected, NULL, 10) : 0;
    /* No generated id is looked up here; a statement can ask for one with RETURNING and read it as
       a row. */
    out->last_id = 0;
    lib.clear(res);
    return 0;
}

void __vesk_pgsql_close(void *db) {
    if (db && loaded) lib.finish(db);
}

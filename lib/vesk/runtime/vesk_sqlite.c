/* std:vdo's SQLite driver over libsqlite3 (the package libsqlite3-0), opened
 * at run time so that building a program needs no development package. The
 * few library functions it calls are declared here by hand.
 *
 * VESK_SQLITE_LIB names another file to open (a test's missing library). */
#define _POSIX_C_SOURCE 200809L
#include "vesk_vdo.h"

#include <pthread.h>

/* These numbers are fixed parts of SQLite's C interface and must equal those in sqlite3.h, since
   no header is included that could check them. */
#define SQLITE_OK 0
#define SQLITE_ROW 100
#define SQLITE_DONE 101
#define SQLITE_INTEGER 1
#define SQLITE_FLOAT 2
#define SQLITE_TEXT 3
#define SQLITE_BLOB 4
#define SQLITE_OPEN_READWRITE 0x2
#define SQLITE_OPEN_CREATE 0x4
/* Tells SQLite to copy the bound bytes before the bind call returns, so a parameter's memory need
   not outlive bind(). */
#define SQLITE_TRANSIENT ((void (*)(void *)) - 1)
/* How long a statement waits for another process's lock before it fails. */
#define BUSY_MS 5000

/* Filled in by load() and usable only once `loaded` is nonzero. Connections and statements are
   both plain `void *` here, so the compiler catches neither a mixed-up handle nor a signature that
   differs from the library's. */
static struct {
    int (*open_v2)(const char *, void **, int, const char *);
    int (*close_v2)(void *);
    const char *(*errmsg)(void *);
    int (*busy_timeout)(void *, int);
    int (*prepare_v2)(void *, const char *, int, void **, const char **);
    int (*bind_int64)(void *, int, int64_t);
    int (*bind_double)(void *, int, double);
    int (*bind_text)(void *, int, const char *, int, void (*)(void *));
    int (*bind_blob)(void *, int, const void *, int, void (*)(void *));
    int (*bind_null)(void *, int);
    int (*bind_parameter_count)(void *);
    int (*step)(void *);
    int (*column_count)(void *);
    const char *(*column_name)(void *, int);
    int (*column_type)(void *, int);
    int64_t (*column_int64)(void *, int);
    double (*column_double)(void *, int);
    const unsigned char *(*column_text)(void *, int);
    const void *(*column_blob)(void *, int);
    int (*column_bytes)(void *, int);
    int (*finalize)(void *);
    int (*changes)(void *);
    int64_t (*last_insert_rowid)(void *);
    int (*exec)(void *, const char *, void *, void *, char **);
} lib;

/* Written only inside load(), which pthread_once runs a single time. A failed load is therefore
   not tried again: each later open reports the same load_error. */
static int loaded;
static char load_error[VDO_ERROR_MAX];
static pthread_once_t load_once = PTHREAD_ONCE_INIT;

/* Each row ties a library symbol to its slot in `lib`. Calling another SQLite function takes both
   a new field there and a new row here, or the pointer stays null. */
static void load(void) {
    const vdo_symbol wanted[] = {
        {"sqlite3_open_v2", (void **)&lib.open_v2},
        {"sqlite3_close_v2", (void **)&lib.close_v2},
        {"sqlite3_errmsg", (void **)&lib.errmsg},
        {"sqlite3_busy_timeout", (void **)&lib.busy_timeout},
        {"sqlite3_prepare_v2", (void **)&lib.prepare_v2},
        {"sqlite3_bind_int64", (void **)&lib.bind_int64},
        {"sqlite3_bind_double", (void **)&lib.bind_double},
        {"sqlite3_bind_text", (void **)&lib.bind_text},
        {"sqlite3_bind_blob", (void **)&lib.bind_blob},
        {"sqlite3_bind_null", (void **)&lib.bind_null},
        {"sqlite3_bind_parameter_count", (void **)&lib.bind_parameter_count},
        {"sqlite3_step", (void **)&lib.step},
        {"sqlite3_column_count", (void **)&lib.column_count},
        {"sqlite3_column_name", (void **)&lib.column_name},
        {"sqlite3_column_type", (void **)&lib.column_type},
        {"sqlite3_column_int64", (void **)&lib.column_int64},
        {"sqlite3_column_double", (void **)&lib.column_double},
        {"sqlite3_column_text", (void **)&lib.column_text},
        {"sqlite3_column_blob", (void **)&lib.column_blob},
        {"sqlite3_column_bytes", (void **)&lib.column_bytes},
        {"sqlite3_finalize", (void **)&lib.finalize},
        {"sqlite3_changes", (void **)&lib.changes},
        {"sqlite3_last_insert_rowid", (void **)&lib.last_insert_rowid},
        {"sqlite3_exec", (void **)&lib.exec},
    };
    loaded = vdo_load_library("VESK_SQLITE_LIB", "libsqlite3.so.0",
                              "libsqlite3, which is not installed (Debian package libsqlite3-0)",
                              "SQLite 3.7 or later is needed", wanted, sizeof wanted / sizeof wanted[0], load_error);
}

/* Puts the connection's own message in `err`, or `what` when there is no connection. SQLite owns
   the string errmsg returns and may overwrite it on the next call, so this has to run before the
   statement is finalized. */
static void fail(char *err, void *db, const char *what) {
    char text[VDO_ERROR_MAX];
    snprintf(text, sizeof text, "%s", db ? lib.errmsg(db) : what);
    vdo_set_error(err, text, NULL);
}

/* The database file at `path`, made when missing, with foreign keys
 * enforced; NULL with the reason in `err`. */
void *__vesk_sqlite_open(const char *path, char *err) {
    /* Threads that open a database at the same moment wait here until load() has finished, so none
       of them sees a half-filled table. */
    pthread_once(&load_once, load);
    if (!loaded) {
        vdo_set_error(err, load_error, NULL);
        return NULL;
    }
    void *db = NULL;
    int rc = lib.open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL);
    if (rc != SQLITE_OK) {
        char text[VDO_ERROR_MAX];
        /* SQLite usually hands back a connection even when opening fails. It carries the reason
           and still has to be closed, so the message is copied out before close_v2; without a
           connection the fixed text stands in. */
        snprintf(text, sizeof text, "%s: %s", path, db ? lib.errmsg(db) : "cannot open the database");
        vdo_set_error(err, text, NULL);
        if (db) lib.close_v2(db);
        return NULL;
    }
    lib.busy_timeout(db, BUSY_MS);
    char *why = NULL;
    /* SQLite keeps this setting per connection, and it is normally off by default, so it has to be
       switched on at every open. */
    if (lib.exec(db, "PRAGMA foreign_keys = ON", NULL, NULL, &why) != SQLITE_OK) {
        char text[VDO_ERROR_MAX];
        snprintf(text, sizeof text, "%s: %s", path, lib.errmsg(db));
        vdo_set_error(err, text, NULL);
        lib.close_v2(db);
        return NULL;
    }
    return db;
}

/* Binds one parameter at position `at`, counted from 1, and returns an SQLite result code. A null
   `p`, like a tag without a case of its own, becomes SQL NULL. */
static int bind(void *stmt, int at, const vdo_param *p) {
    switch (p ? p->tag : VDO_P_NULL) {
        case VDO_P_BOOL:
        case VDO_P_INT:
        case VDO_P_LONG: return lib.bind_int64(stmt, at, p->i);
        case VDO_P_FLOAT: return lib.bind_double(stmt, at, p->d);
        /* The length -1 makes SQLite read up to the terminating NUL. A null pointer would bind SQL
           NULL, so "" takes its place and the value stays a text. */
        case VDO_P_TEXT: return lib.bind_text(stmt, at, p->s ? p->s : "", -1, SQLITE_TRANSIENT);
        case VDO_P_BYTES: {
            int64_t n = vesk_array_count(p->b);
            /* bind_blob takes its length as an int. The -1 differs from SQLITE_OK, so the caller
               treats an oversized array as a failed bind. */
            if (n > INT32_MAX) return -1;
            return lib.bind_blob(stmt, at, p->b ? (const void *)p->b : "", (int)n, SQLITE_TRANSIENT);
        }
        default: return lib.bind_null(stmt, at);
    }
}

/* Copies the row that step() has just produced. The type is asked for each value, not each column,
   because SQLite lets one column hold an integer in one row and a text in the next. Pointers from
   column_text and column_blob last only until the next step or finalize. */
static void take_row(void *stmt, vdo_result *out) {
    vdo_cell *row = vdo_result_row(out);
    for (int32_t c = 0; c < out->ncols; c++) {
        switch (lib.column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row[c].tag = VDO_INT;
                row[c].i = lib.column_int64(stmt, c);
                break;
            case SQLITE_FLOAT:
                row[c].tag = VDO_FLOAT;
                row[c].d = lib.column_double(stmt, c);
                break;
            case SQLITE_TEXT: {
                const unsigned char *text = lib.column_text(stmt, c);
                /* The byte count is read after column_text, which may convert the value to UTF-8
                   and so change its length. */
                vdo_cell_text(&row[c], (const char *)text, (size_t)lib.column_bytes(stmt, c));
                break;
            }
            case SQLITE_BLOB: {
                const void *data = lib.column_blob(stmt, c);
                vdo_cell_blob(&row[c], data, (size_t)lib.column_bytes(stmt, c));
                break;
            }
            /* SQL NULL: the cell stays as vdo_result_row left it. */
            default: break;
        }
    }
}

/* One statement: `?` placeholders take the parameters in order. A statement
 * given more or fewer parameters than it has placeholders is refused. */
int32_t __vesk_sqlite_run(void *db, const char *sql, const vdo_param *const *params, int64_t nparams, vdo_result *out,
                          char *err) {
    void *stmt = NULL;
    const char *tail = NULL;
    if (lib.prepare_v2(db, sql, -1, &stmt, &tail) != SQLITE_OK) {
        fail(err, db, NULL);
        return -1;
    }
    /* Preparing succeeds but yields no statement when the text holds only blanks or comments. */
    if (!stmt) {
        vdo_set_error(err, "an empty statement", NULL);
        return -1;
    }
    /* prepare_v2 compiles just the first statement and points `tail` at what follows. "SELECT 1; "
       passes, while "SELECT 1; SELECT 2" stops at the second S. A comment after the semicolon is
       refused too. */
    for (const char *p = tail; p && *p; p++) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') {
            lib.finalize(stmt);
            vdo_set_error(err, "one statement at a time: the text goes on after the first one", NULL);
            return -1;
        }
    }
    /* SQLite answers the highest parameter index, so a named placeholder used twice counts once
       and a lone ?5 counts as five. */
    int wanted = lib.bind_parameter_count(stmt);
    if (nparams != wanted) {
        char text[128];
        snprintf(text, sizeof text, "the statement has %d placeholders and was given %lld values", wanted,
                 (long long)nparams);
        lib.finalize(stmt);
        vdo_set_error(err, text, NULL);
        return -1;
    }
    for (int64_t k = 0; k < nparams; k++) {
        /* Placeholders count from 1 and params from 0, so params[0] goes to placeholder 1. */
        if (bind(stmt, (int)k + 1, params[k]) != SQLITE_OK) {
            fail(err, db, NULL);
            lib.finalize(stmt);
            return -1;
        }
    }
    /* The columns are set up before the first step, so a query that matches no rows still reports
       its column names. A statement that returns no data, such as a plain INSERT, has zero
       columns. */
    vdo_result_columns(out, lib.column_count(stmt));
    for (int32_t c = 0; c < out->ncols; c++) vdo_result_name(out, c, lib.column_name(stmt, c));
    int rc;
    while ((rc = lib.step(stmt)) == SQLITE_ROW) take_row(stmt, out);
    /* Anything but SQLITE_DONE is a failure, including a lock still held after BUSY_MS. Rows taken
       before it are already in `out`. */
    if (rc != SQLITE_DONE) {
        fail(err, db, NULL);
        lib.finalize(stmt);
        return -1;
    }
    lib.finalize(stmt);
    /* Both values belong to the connection, not the statement: a SELECT leaves them as earlier
       statements set them. */
    out->affected = lib.changes(db);
    out->last_id = lib.last_insert_rowid(db);
    return 0;
}

void __vesk_sqlite_close(void *db) {
    /* Without a loaded library lib.close_v2 is a null pointer, hence the second test. */
    if (db && loaded) lib.close_v2(db);
}

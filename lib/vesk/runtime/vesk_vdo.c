/* std:vdo's connection: one per process, to the database the settings name,
 * through the driver of its kind. Statements take their values as bound
 * parameters only; identifiers go through quote_ident, which refuses
 * anything but a plain identifier. A result is copied out of the client
 * library whole and lives until __vesk_vdo_result_free.
 *
 * The last operation's error is kept until the next operation, which clears
 * it on success. Texts answered to the program are the runtime's until the
 * thread's next answer (vesk_held); result cells are the result's. */
#define _POSIX_C_SOURCE 200809L
#include "vesk_vdo.h"

#include <pthread.h>

enum { KIND_SQLITE = 1, KIND_PGSQL = 2, KIND_MYSQL = 3 };

static struct {
    int kind;
    void *handle;
    char error[VDO_ERROR_MAX];
    int64_t affected, last_id;
} conn;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static _Thread_local char *held_text;

static int kind_named(const char *driver) {
    if (!driver || !*driver || strcmp(driver, "sqlite") == 0 || strcmp(driver, "sqlite3") == 0) return KIND_SQLITE;
    if (strcmp(driver, "pgsql") == 0 || strcmp(driver, "postgres") == 0 || strcmp(driver, "postgresql") == 0)
        return KIND_PGSQL;
    if (strcmp(driver, "mysql") == 0 || strcmp(driver, "mariadb") == 0) return KIND_MYSQL;
    return 0;
}

/* Opens the process's connection unless it is open already; 1 when it is
 * usable. A failure is kept as the error and the next call tries again. */
int32_t __vesk_vdo_connect(const char *driver, const char *database, const char *host, const char *port,
                           const char *user, const char *password) {
    pthread_mutex_lock(&lock);
    if (conn.handle) {
        pthread_mutex_unlock(&lock);
        return 1;
    }
    int kind = kind_named(driver);
    conn.error[0] = '\0';
    void *handle = NULL;
    if (kind == 0) {
        snprintf(conn.error, sizeof conn.error, "unknown DB_CONNECTION \"%.200s\" (sqlite, pgsql or mysql)", driver);
    } else if (kind == KIND_SQLITE) {
        handle = __vesk_sqlite_open(database && *database ? database : "database/app.db", conn.error);
    } else if (kind == KIND_PGSQL) {
        handle = __vesk_pgsql_open(host, port, database, user, password, conn.error);
    } else {
        handle = __vesk_mariadb_open(host, port, database, user, password, conn.error);
    }
    if (!handle) {
        /* The client libraries do not repeat passwords, but their texts are
         * not ours to trust: a password never reaches an error text. */
        char text[VDO_ERROR_MAX];
        memcpy(text, conn.error, sizeof text);
        vdo_set_error(conn.error, text, password);
        vdo_trim_error(conn.error);
        pthread_mutex_unlock(&lock);
        return 0;
    }
    conn.kind = kind;
    conn.handle = handle;
    pthread_mutex_unlock(&lock);
    return 1;
}

/* Whether the connection is open (without asking the settings again). */
int32_t __vesk_vdo_current(void) {
    pthread_mutex_lock(&lock);
    int32_t open = conn.handle != NULL;
    pthread_mutex_unlock(&lock);
    return open;
}

/* The driver's name: "sqlite", "pgsql" or "mysql"; "" before a connection. */
char *__vesk_vdo_driver(void) {
    static const char *names[] = {"", "sqlite", "pgsql", "mysql"};
    pthread_mutex_lock(&lock);
    const char *name = names[conn.kind];
    pthread_mutex_unlock(&lock);
    return vesk_held(&held_text, vesk_xstrdup(name));
}

char *__vesk_vdo_error(void) {
    pthread_mutex_lock(&lock);
    char *text = vesk_xstrdup(conn.error);
    pthread_mutex_unlock(&lock);
    return vesk_held(&held_text, text);
}

/* An error of the library's own (a refused name, an unknown operator),
 * reported like the database's. */
void __vesk_vdo_fail(const char *text) {
    pthread_mutex_lock(&lock);
    vdo_set_error(conn.error, text, NULL);
    pthread_mutex_unlock(&lock);
}

void __vesk_vdo_close(void) {
    pthread_mutex_lock(&lock);
    if (conn.handle) {
        if (conn.kind == KIND_SQLITE) __vesk_sqlite_close(conn.handle);
        if (conn.kind == KIND_PGSQL) __vesk_pgsql_close(conn.handle);
        if (conn.kind == KIND_MYSQL) __vesk_mariadb_close(conn.handle);
    }
    conn.handle = NULL;
    conn.kind = 0;
    pthread_mutex_unlock(&lock);
}

/* Runs one statement with `params` (an `any[]`) bound to its `?`
 * placeholders; the result, or 0 when it failed (the reason is error()). */
int64_t __vesk_vdo_execute(const char *sql, const void *params) {
    pthread_mutex_lock(&lock);
    if (!conn.handle) {
        if (!conn.error[0]) snprintf(conn.error, sizeof conn.error, "not connected");
        pthread_mutex_unlock(&lock);
        return 0;
    }
    const vdo_param *const *values = (const vdo_param *const *)params;
    int64_t n = vesk_array_count(params);
    vdo_result *r = vdo_result_new();
    char err[VDO_ERROR_MAX] = "";
    int32_t rc;
    if (conn.kind == KIND_SQLITE) {
        rc = __vesk_sqlite_run(conn.handle, sql ? sql : "", values, n, r, err);
    } else if (conn.kind == KIND_PGSQL) {
        rc = __vesk_pgsql_run(conn.handle, sql ? sql : "", values, n, r, err);
    } else {
        rc = __vesk_mariadb_run(conn.handle, sql ? sql : "", values, n, r, err);
    }
    if (rc != 0) {
        vdo_trim_error(err);
        memcpy(conn.error, err, sizeof conn.error);
        if (!conn.error[0]) snprintf(conn.error, sizeof conn.error, "the statement failed");
        pthread_mutex_unlock(&lock);
        vdo_result_free(r);
        return 0;
    }
    conn.error[0] = '\0';
    conn.affected = r->affected;
    conn.last_id = r->last_id;
    pthread_mutex_unlock(&lock);
    return (int64_t)(intptr_t)r;
}

/* Rows the last successful statement changed, and the key it inserted. */
int64_t __vesk_vdo_affected(void) {
    pthread_mutex_lock(&lock);
    int64_t n = conn.affected;
    pthread_mutex_unlock(&lock);
    return n;
}

int64_t __vesk_vdo_last_id(void) {
    pthread_mutex_lock(&lock);
    int64_t n = conn.last_id;
    pthread_mutex_unlock(&lock);
    return n;
}

static vdo_result *result_of(int64_t handle) { return (vdo_result *)(intptr_t)handle; }

static vdo_cell *cell_at(int64_t handle, int64_t row, int32_t col) {
    vdo_result *r = result_of(handle);
    if (!r || row < 0 || row >= r->nrows || col < 0 || col >= r->ncols)
        vesk_fatal("std:vdo: cell (%lld, %d) outside the result", (long long)row, (int)col);
    return &r->cells[row * r->ncols + col];
}

int64_t __vesk_vdo_result_rows(int64_t handle) { return result_of(handle) ? result_of(handle)->nrows : 0; }

int32_t __vesk_vdo_result_ncols(int64_t handle) { return result_of(handle) ? result_of(handle)->ncols : 0; }

/* The name of column `col`; lent by the result. */
char *__vesk_vdo_result_columns(int64_t handle, int32_t col) {
    vdo_result *r = result_of(handle);
    if (!r || col < 0 || col >= r->ncols) vesk_fatal("std:vdo: column %d outside the result", (int)col);
    return r->names[col];
}

int32_t __vesk_vdo_cell_tag(int64_t handle, int64_t row, int32_t col) { return cell_at(handle, row, col)->tag; }

int64_t __vesk_vdo_cell_i64(int64_t handle, int64_t row, int32_t col) {
    vdo_cell *c = cell_at(handle, row, col);
    if (c->tag == VDO_FLOAT) return (int64_t)c->d;
    if (c->tag == VDO_TEXT) return strtoll(c->text, NULL, 10);
    return c->i;
}

double __vesk_vdo_cell_f64(int64_t handle, int64_t row, int32_t col) {
    vdo_cell *c = cell_at(handle, row, col);
    if (c->tag == VDO_INT) return (double)c->i;
    if (c->tag == VDO_TEXT) return strtod(c->text, NULL);
    return c->d;
}

/* A text cell's text, lent by the result; "" for the other kinds. */
char *__vesk_vdo_cell_str(int64_t handle, int64_t row, int32_t col) {
    vdo_cell *c = cell_at(handle, row, col);
    static char empty[1];
    return c->tag == VDO_TEXT ? c->text : empty;
}

/* A blob cell's bytes, lent by the result; an empty array otherwise. */
uint8_t *__vesk_vdo_cell_bytes(int64_t handle, int64_t row, int32_t col) {
    vdo_cell *c = cell_at(handle, row, col);
    if (c->tag != VDO_BLOB) {
        if (c->tag == VDO_TEXT && !c->bytes) {
            size_t n = strlen(c->text);
            c->bytes = (uint8_t *)vesk_array_alloc((int64_t)n, 1);
            memcpy(c->bytes, c->text, n);
        }
        if (!c->bytes) c->bytes = (uint8_t *)vesk_array_alloc(0, 1);
    }
    return c->bytes;
}

void __vesk_vdo_result_free(int64_t handle) { vdo_result_free(result_of(handle)); }

/* Whether the text is a plain identifier: ASCII letters, digits and `_`, not
 * beginning with a digit, at most 63 bytes. */
static int is_identifier(const char *name) {
    size_t n = name ? strlen(name) : 0;
    if (n == 0 || n > 63 || (name[0] >= '0' && name[0] <= '9')) return 0;
    for (size_t k = 0; k < n; k++) {
        char c = name[k];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return 0;
    }
    return 1;
}

/* The identifier quoted for the connection's dialect, or "" with the error
 * set when it is no plain identifier: such a name never reaches SQL. */
char *__vesk_vdo_quote_ident(const char *name) {
    pthread_mutex_lock(&lock);
    if (!is_identifier(name)) {
        snprintf(conn.error, sizeof conn.error, "not a table or column name: \"%.200s\"", name ? name : "");
        pthread_mutex_unlock(&lock);
        return vesk_held(&held_text, vesk_xstrdup(""));
    }
    char q = conn.kind == KIND_MYSQL ? '`' : '"';
    pthread_mutex_unlock(&lock);
    size_t n = strlen(name);
    char *out = (char *)vesk_xmalloc(n + 3);
    out[0] = q;
    memcpy(out + 1, name, n);
    out[n + 1] = q;
    out[n + 2] = '\0';
    return vesk_held(&held_text, out);
}

/* What std:vdo's connection layer (vesk_vdo.c) and its drivers share: the
 * parameters a statement is given, as the program's any-values, and the
 * result a driver fills, every cell copied out of the client library so that
 * a result outlives the statement that made it. Static inline, as vesk_rt.h,
 * so each file compiles on its own. */
#ifndef VESK_VDO_H
#define VESK_VDO_H

#include "vesk_rt.h"

#include <dlfcn.h>

/* The program's any-value record (vesk_any.c): an `any[]` of parameters is an
 * array of pointers to these, a null pointer for null. */
typedef struct {
    int32_t tag;
    int64_t i;
    double d;
    char *s;
    uint8_t *b;
} vdo_param;

enum {
    VDO_P_NULL = 0,
    VDO_P_BOOL = 1,
    VDO_P_INT = 2,
    VDO_P_LONG = 3,
    VDO_P_FLOAT = 4,
    VDO_P_TEXT = 5,
    VDO_P_BYTES = 6
};

/* The kinds of a result cell, as __vesk_vdo_cell_tag answers them. */
enum { VDO_NULL = 0, VDO_INT = 1, VDO_FLOAT = 2, VDO_TEXT = 3, VDO_BLOB = 4 };

typedef struct {
    int32_t tag;
    int64_t i;
    double d;
    /* A text's bytes with a NUL after them, or a blob in the program's byte
     * array layout (count before the data), so it can be lent as it is. */
    char *text;
    uint8_t *bytes;
} vdo_cell;

typedef struct {
    int32_t ncols;
    char **names;
    int64_t nrows, cap;
    vdo_cell *cells; /* nrows * ncols, row by row */
    int64_t affected;
    int64_t last_id;
} vdo_result;

#define VDO_ERROR_MAX 1024

VESK_UNUSED static inline vdo_result *vdo_result_new(void) { return (vdo_result *)vesk_xcalloc(1, sizeof(vdo_result)); }

VESK_UNUSED static inline void vdo_result_free(vdo_result *r) {
    if (!r) return;
    for (int64_t k = 0; k < r->nrows * r->ncols; k++) {
        free(r->cells[k].text);
        if (r->cells[k].bytes) free(vesk_array_header(r->cells[k].bytes));
    }
    for (int32_t c = 0; c < r->ncols; c++) free(r->names[c]);
    free(r->names);
    free(r->cells);
    free(r);
}

/* Sets the columns once, before the first row. */
VESK_UNUSED static inline void vdo_result_columns(vdo_result *r, int32_t ncols) {
    r->ncols = ncols < 0 ? 0 : ncols;
    r->names = (char **)vesk_xcalloc((size_t)r->ncols + 1, sizeof(char *));
}

VESK_UNUSED static inline void vdo_result_name(vdo_result *r, int32_t c, const char *name) {
    free(r->names[c]);
    r->names[c] = vesk_xstrdup(name ? name : "");
}

/* A new row of null cells; answers its first cell. */
VESK_UNUSED static inline vdo_cell *vdo_result_row(vdo_result *r) {
    if (r->nrows == r->cap) {
        int64_t cap = r->cap ? r->cap * 2 : 16;
        size_t bytes = vesk_size_mul_add(vesk_size_mul_add((size_t)cap, (size_t)r->ncols, 0), sizeof(vdo_cell), 0);
        r->cells = (vdo_cell *)vesk_xrealloc(r->cells, bytes);
        r->cap = cap;
    }
    vdo_cell *row = r->cells + r->nrows * r->ncols;
    memset(row, 0, sizeof(vdo_cell) * (size_t)r->ncols);
    r->nrows++;
    return row;
}

VESK_UNUSED static inline void vdo_cell_text(vdo_cell *c, const char *text, size_t n) {
    c->tag = VDO_TEXT;
    c->text = vesk_xstrndup(text ? text : "", text ? n : 0);
}

VESK_UNUSED static inline void vdo_cell_blob(vdo_cell *c, const void *data, size_t n) {
    c->tag = VDO_BLOB;
    c->bytes = (uint8_t *)vesk_array_alloc((int64_t)n, 1);
    if (n) memcpy(c->bytes, data, n);
}

/* The error text into `err`, with the password blanked wherever a client
 * library repeats it: error texts are printed and logged. */
VESK_UNUSED static inline void vdo_set_error(char *err, const char *text, const char *password) {
    snprintf(err, VDO_ERROR_MAX, "%s", text ? text : "");
    size_t n = password ? strlen(password) : 0;
    if (n == 0) return;
    size_t stars = n < 3 ? n : 3;
    char *from = err, *at;
    while ((at = strstr(from, password)) != NULL) {
        memset(at, '*', stars);
        memmove(at + stars, at + n, strlen(at + n) + 1);
        from = at + stars;
    }
}

/* Drops a trailing line break a client library leaves on its messages. */
VESK_UNUSED static inline void vdo_trim_error(char *err) {
    size_t n = strlen(err);
    while (n > 0 && (err[n - 1] == '\n' || err[n - 1] == '\r' || err[n - 1] == ' ')) err[--n] = '\0';
}

/* A driver's client library: the file the variable `env` names, else
 * `file`, and every wanted symbol in it; 1, or 0 with the reason in `err`
 * (`needs` says what is missing and which package brings it, `version` which
 * release has every symbol). */
typedef struct {
    const char *symbol;
    void **slot;
} vdo_symbol;

VESK_UNUSED static inline int vdo_load_library(const char *env, const char *file, const char *needs,
                                               const char *version, const vdo_symbol *wanted, size_t n, char *err) {
    const char *name = getenv(env);
    if (!name || !*name) name = file;
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        snprintf(err, VDO_ERROR_MAX, "std:vdo needs %s: %s", needs, why ? why : name);
        return 0;
    }
    for (size_t k = 0; k < n; k++) {
        *wanted[k].slot = dlsym(handle, wanted[k].symbol);
        if (!*wanted[k].slot) {
            snprintf(err, VDO_ERROR_MAX, "std:vdo: %s lacks %s (%s)", name, wanted[k].symbol, version);
            dlclose(handle);
            return 0;
        }
    }
    return 1;
}

/* The drivers, each over a client library opened at run time. `run`
 * executes one statement with its parameters into `out` (rows, affected
 * count, last id) and answers 0, or -1 with the reason in `err`. */
void *__vesk_sqlite_open(const char *path, char *err);
int32_t __vesk_sqlite_run(void *db, const char *sql, const vdo_param *const *params, int64_t nparams, vdo_result *out,
                          char *err);
void __vesk_sqlite_close(void *db);

void *__vesk_pgsql_open(const char *host, const char *port, const char *database, const char *user,
                        const char *password, char *err);
int32_t __vesk_pgsql_run(void *db, const char *sql, const vdo_param *const *params, int64_t nparams, vdo_result *out,
                         char *err);
void __vesk_pgsql_close(void *db);

void *__vesk_mariadb_open(const char *host, const char *port, const char *database, const char *user,
                          const char *password, char *err);
int32_t __vesk_mariadb_run(void *db, const char *sql, const vdo_param *const *params, int64_t nparams, vdo_result *out,
                           char *err);
void __vesk_mariadb_close(void *db);

#endif

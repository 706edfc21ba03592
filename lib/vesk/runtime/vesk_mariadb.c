/* std:vdo's MariaDB and MySQL driver over libmariadb (the package
 * libmariadb3), opened at run time. Every statement is a prepared one with
 * its values bound, so no value is ever written into SQL text; the few
 * client-library types used are declared here as the library lays them out.
 *
 * VESK_MARIADB_LIB names another file to open (a test's missing library). */
#define _POSIX_C_SOURCE 200809L
#include "vesk_vdo.h"

#include <pthread.h>

/* These numbers are the client library's own column type codes, so they must stay equal to its
   header. They serve both ways: to read the type of a result column and to tell the library what a
   bound buffer holds. */
#define TYPE_TINY 1
#define TYPE_SHORT 2
#define TYPE_LONG 3
#define TYPE_FLOAT 4
#define TYPE_DOUBLE 5
#define TYPE_NULL 6
#define TYPE_LONGLONG 8
#define TYPE_INT24 9
#define TYPE_YEAR 13
#define TYPE_BIT 16
#define TYPE_TINY_BLOB 249
#define TYPE_BLOB 252
#define TYPE_STRING 254
/* Character set number 63 marks binary data. BLOB and TEXT columns share type codes, so this
   number is what tells them apart in is_blob_type. */
#define BINARY_CHARSET 63
#define NO_DATA 100
/* A fetch status and not a failure: at least one value did not fit its buffer. take_rows expects
   it for values longer than FIRST_READ. */
#define DATA_TRUNCATED 101
/* With this flag an UPDATE reports the rows it matched, not the rows it changed. Setting 3 rows to
   the values they already hold gives 3, where the default gives 0. */
#define CLIENT_FOUND_ROWS 2
#define ER_UNSUPPORTED_PS 1295
/* A column's first fetch reads up to this many bytes; longer values are
 * fetched again whole. */
#define FIRST_READ 256

/* The library's MYSQL_BIND. */
typedef struct {
    /* For a parameter the library reads the value's length through this pointer; for a result
       column it writes the full length there, even when the buffer took only a part. */
    unsigned long *length;
    char *is_null;
    void *buffer;
    char *error;
    unsigned char *row_ptr;
    void *store_param_func;
    void *fetch_result;
    void *skip_result;
    /* The room in buffer for a text or blob result. Integers and doubles have a fixed size, so
       their binds leave it 0. */
    unsigned long buffer_length;
    unsigned long offset;
    unsigned long length_value;
    unsigned int flags;
    unsigned int pack_length;
    int buffer_type;
    char error_value;
    char is_unsigned;
    char long_data_used;
    char is_null_value;
    void *extension;
} bind_t;

/* The head of the library's MYSQL_FIELD, up to its type. */
typedef struct {
    /* Only name, charsetnr and type are read here. The other members keep those three at the right
       offsets, so none may be dropped or reordered. Leaving out the tail is harmless because the
       library allocates the fields and this code reaches them one pointer at a time. */
    char *name, *org_name, *table, *org_table, *db, *catalog, *def;
    unsigned long length, max_length;
    unsigned int name_length, org_name_length, table_length, org_table_length, db_length, catalog_length, def_length;
    unsigned int flags, decimals, charsetnr;
    int type;
} field_t;

/* The entry points, filled in by load. They may be called only once loaded is nonzero; until then
   they can be null. Being static, this table is separate from any other driver's lib. */
static struct {
    void *(*init)(void *);
    void *(*real_connect)(void *, const char *, const char *, const char *, const char *, unsigned, const char *,
                          unsigned long);
    const char *(*error)(void *);
    unsigned (*err_no)(void *);
    void (*close)(void *);
    int (*set_character_set)(void *, const char *);
    int (*real_query)(void *, const char *, unsigned long);
    void *(*store_result)(void *);
    unsigned long long (*affected_rows)(void *);
    unsigned long long (*insert_id)(void *);
    void *(*stmt_init)(void *);
    int (*stmt_prepare)(void *, const char *, unsigned long);
    unsigned long (*stmt_param_count)(void *);
    char (*stmt_bind_param)(void *, bind_t *);
    int (*stmt_execute)(void *);
    void *(*stmt_result_metadata)(void *);
    char (*stmt_bind_result)(void *, bind_t *);
    int (*stmt_store_result)(void *);
    int (*stmt_fetch)(void *);
    int (*stmt_fetch_column)(void *, bind_t *, unsigned, unsigned long);
    unsigned long long (*stmt_affected_rows)(void *);
    unsigned long long (*stmt_insert_id)(void *);
    const char *(*stmt_error)(void *);
    unsigned (*stmt_errno)(void *);
    char (*stmt_close)(void *);
    unsigned (*num_fields)(void *);
    field_t *(*fetch_field_direct)(void *, unsigned);
    void (*free_result)(void *);
} lib;

/* Written once inside load and read after pthread_once has returned, which orders the two between
   threads. */
static int loaded;
/* Kept for the life of the process, so each later open reports the same reason without trying the
   library again. */
static char load_error[VDO_ERROR_MAX];
static pthread_once_t load_once = PTHREAD_ONCE_INIT;

static void load(void) {
    /* Each row pairs an exported name with the slot that receives its address. A new library call
       needs both a member in lib and a row here, and the member's signature must match the
       library's, since the cast hides a mismatch from the compiler. */
    const vdo_symbol wanted[] = {
        {"mysql_init", (void **)&lib.init},
        {"mysql_real_connect", (void **)&lib.real_connect},
        {"mysql_error", (void **)&lib.error},
        {"mysql_errno", (void **)&lib.err_no},
        {"mysql_close", (void **)&lib.close},
        {"mysql_set_character_set", (void **)&lib.set_character_set},
        {"mysql_real_query", (void **)&lib.real_query},
        {"mysql_store_result", (void **)&lib.store_result},
        {"mysql_affected_rows", (void **)&lib.affected_rows},
        {"mysql_insert_id", (void **)&lib.insert_id},
        {"mysql_stmt_init", (void **)&lib.stmt_init},
        {"mysql_stmt_prepare", (void **)&lib.stmt_prepare},
        {"mysql_stmt_param_count", (void **)&lib.stmt_param_count},
        {"mysql_stmt_bind_param", (void **)&lib.stmt_bind_param},
        {"mysql_stmt_execute", (void **)&lib.stmt_execute},
        {"mysql_stmt_result_metadata", (void **)&lib.stmt_result_metadata},
        {"mysql_stmt_bind_result", (void **)&lib.stmt_bind_result},
        {"mysql_stmt_store_result", (void **)&lib.stmt_store_result},
        {"mysql_stmt_fetch", (void **)&lib.stmt_fetch},
        {"mysql_stmt_fetch_column", (void **)&lib.stmt_fetch_column},
        {"mysql_stmt_affected_rows", (void **)&lib.stmt_affected_rows},
        {"mysql_stmt_insert_id", (void **)&lib.stmt_insert_id},
        {"mysql_stmt_error", (void **)&lib.stmt_error},
        {"mysql_stmt_errno", (void **)&lib.stmt_errno},
        {"mysql_stmt_close", (void **)&lib.stmt_close},
        {"mysql_num_fields", (void **)&lib.num_fields},
        {"mysql_fetch_field_direct", (void **)&lib.fetch_field_direct},
        {"mysql_free_result", (void **)&lib.free_result},
    };
    loaded = vdo_load_library("VESK_MARIADB_LIB", "libmariadb.so.3",
                              "libmariadb for MariaDB and MySQL, which is not installed (Debian package libmariadb3)",
                              "MariaDB Connector/C 3 is needed", wanted, sizeof wanted / sizeof wanted[0], load_error);
}

/* Returns a connected handle for the caller to pass to __vesk_mariadb_close, or NULL with the
   reason in err. Once init has succeeded, each failing path closes the handle itself. */
void *__vesk_mariadb_open(const char *host, const char *port, const char *database, const char *user,
                          const char *password, char *err) {
    pthread_once(&load_once, load);
    if (!loaded) {
        vdo_set_error(err, load_error, NULL);
        return NULL;
    }
    void *db = lib.init(NULL);
    if (!db) {
        vdo_set_error(err, "MariaDB: out of memory", NULL);
        return NULL;
    }
    char *end = NULL;
    /* A missing or empty port becomes 0, which makes the library use its default port. */
    long number = port && *port ? strtol(port, &end, 10) : 0;
    /* The whole text must be a number from 1 to 65535. "3306x" stops at the x and is refused, and
       so are "0" and "70000". end is set only when strtol ran, so the test for a non-empty port
       has to come before *end. */
    if (port && *port && (*end != '\0' || number <= 0 || number > 65535)) {
        char text[128];
        snprintf(text, sizeof text, "DB_PORT is not a port number: \"%.40s\"", port);
        vdo_set_error(err, text, NULL);
        lib.close(db);
        return NULL;
    }
    /* Given no host, the library would try a local socket, so an absent host is turned into a TCP
       address. A host of "localhost" is passed on unchanged. */
    const char *h = host && *host ? host : "127.0.0.1";
    if (!lib.real_connect(db, h, user && *user ? user : NULL, password, database && *database ? database : NULL,
                          (unsigned)number, NULL, CLIENT_FOUND_ROWS)) {
        /* The message belongs to the handle, so it is taken before close. A handle whose connect
           failed still has to be closed. */
        vdo_set_error(err, lib.error(db), password);
        lib.close(db);
        return NULL;
    }
    /* Four-byte UTF-8 for both directions, so characters beyond three bytes, such as emoji,
       survive. A connection that cannot switch is given up instead of being returned with another
       encoding. */
    if (lib.set_character_set(db, "utf8mb4") != 0) {
        vdo_set_error(err, lib.error(db), password);
        lib.close(db);
        return NULL;
    }
    return db;
}

/* The column types fetched as a 64-bit integer, whatever their width on the server. DECIMAL is not
   among them and so arrives as text with its digits intact. */
static int is_integer_type(int type) {
    return type == TYPE_TINY || type == TYPE_SHORT || type == TYPE_LONG || type == TYPE_LONGLONG ||
           type == TYPE_INT24 || type == TYPE_YEAR;
}

static int is_blob_type(const field_t *f) {
    /* Both tests are needed. VARCHAR and VARBINARY share code 253 and differ only in character
       set, while dates and numbers also report the binary set but lie outside 249 to 254 and stay
       text. BIT has a code of its own, hence the extra case. */
    return f->charsetnr == BINARY_CHARSET &&
           ((f->type >= TYPE_TINY_BLOB && f->type <= TYPE_STRING) || f->type == TYPE_BIT);
}

/* A statement the binary protocol does not take (some administrative
 * ones), run as text: only without values, which then need no binding. */
static int run_text(void *db, const char *sql, vdo_result *out, char *err) {
    if (lib.real_query(db, sql, (unsigned long)strlen(sql)) != 0) {
        vdo_set_error(err, lib.error(db), NULL);
        return -1;
    }
    void *res = lib.store_result(db);
    vdo_result_columns(out, 0);
    /* Rows that come back this way are dropped and the result is reported with no columns. The set
       still has to be taken off the connection, or the next command would be refused as out of
       sync. */
    if (res) lib.free_result(res);
    out->affected = (int64_t)lib.affected_rows(db);
    out->last_id = (int64_t)lib.insert_id(db);
    return 0;
}

static int stmt_fail(void *stmt, char *err) {
    /* The error text lives in the statement, so it is taken before the statement is closed. The
       caller must not touch stmt afterwards. */
    vdo_set_error(err, lib.stmt_error(stmt), NULL);
    lib.stmt_close(stmt);
    return -1;
}

/* Binds the values: integers as 64-bit, floats as doubles, texts and bytes
 * with their lengths, null as null. */
static bind_t *bind_values(const vdo_param *const *params, int64_t nparams, int64_t *ints, double *reals,
                           unsigned long *lengths) {
    /* The binds point into ints, reals, lengths and the parameters' own memory, so those must
       outlive the execute call. The extra element keeps the allocation from being empty when there
       are no values, and zeroing leaves unused members null. */
    bind_t *binds = (bind_t *)vesk_xcalloc((size_t)nparams + 1, sizeof(bind_t));
    for (int64_t k = 0; k < nparams; k++) {
        const vdo_param *p = params[k];
        bind_t *b = &binds[k];
        switch (p ? p->tag : VDO_P_NULL) {
            case VDO_P_BOOL:
            case VDO_P_INT:
            case VDO_P_LONG:
                ints[k] = p->i;
                b->buffer_type = TYPE_LONGLONG;
                b->buffer = &ints[k];
                break;
            case VDO_P_FLOAT:
                reals[k] = p->d;
                b->buffer_type = TYPE_DOUBLE;
                b->buffer = &reals[k];
                break;
            case VDO_P_TEXT:
                b->buffer_type = TYPE_STRING;
                /* A text without a pointer is sent as an empty string, not as SQL null; only a
                   null parameter or another tag becomes null. */
                b->buffer = p->s ? p->s : (char *)"";
                lengths[k] = (unsigned long)strlen((const char *)b->buffer);
                b->buffer_length = lengths[k];
                b->length = &lengths[k];
                break;
            case VDO_P_BYTES:
                b->buffer_type = TYPE_BLOB;
                b->buffer = p->b ? (void *)p->b : (void *)"";
                lengths[k] = (unsigned long)vesk_array_count(p->b);
                b->buffer_length = lengths[k];
                b->length = &lengths[k];
                break;
            default: b->buffer_type = TYPE_NULL;
        }
    }
    return binds;
}

/* Landing place for one result column, reused for each row. The library writes into it through the
   pointers set up in take_rows, so the array must not move while rows are fetched. */
typedef struct {
    int kind; /* VDO_INT, VDO_FLOAT, VDO_TEXT or VDO_BLOB */
    int64_t i;
    double d;
    char first[FIRST_READ];
    unsigned long length;
    char is_null;
    char error;
} column_t;

/* Describes each column, binds it to a column_t by kind, then copies row after row into out.
   Returns 0, or -1 with err set; rows added before a failure stay in out. The caller keeps
   ownership of stmt and meta. */
static int take_rows(void *stmt, void *meta, vdo_result *out, char *err) {
    unsigned ncols = lib.num_fields(meta);
    vdo_result_columns(out, (int32_t)ncols);
    column_t *cols = (column_t *)vesk_xcalloc((size_t)ncols + 1, sizeof(column_t));
    bind_t *binds = (bind_t *)vesk_xcalloc((size_t)ncols + 1, sizeof(bind_t));
    for (unsigned c = 0; c < ncols; c++) {
        field_t *f = lib.fetch_field_direct(meta, c);
        vdo_result_name(out, (int32_t)c, f->name);
        bind_t *b = &binds[c];
        b->is_null = &cols[c].is_null;
        b->error = &cols[c].error;
        b->length = &cols[c].length;
        if (is_integer_type(f->type)) {
            cols[c].kind = VDO_INT;
            b->buffer_type = TYPE_LONGLONG;
            b->buffer = &cols[c].i;
        } else if (f->type == TYPE_FLOAT || f->type == TYPE_DOUBLE) {
            cols[c].kind = VDO_FLOAT;
            b->buffer_type = TYPE_DOUBLE;
            b->buffer = &cols[c].d;
        } else {
            cols[c].kind = is_blob_type(f) ? VDO_BLOB : VDO_TEXT;
            b->buffer_type = cols[c].kind == VDO_BLOB ? TYPE_BLOB : TYPE_STRING;
            b->buffer = cols[c].first;
            b->buffer_length = FIRST_READ;
        }
    }
    int rc = -1;
    /* Storing brings the whole result set to the client before the first fetch, so the fetches
       below read from memory and the connection has no rows left waiting. */
    if (lib.stmt_bind_result(stmt, binds) != 0 || lib.stmt_store_result(stmt) != 0) {
        vdo_set_error(err, lib.stmt_error(stmt), NULL);
        goto done;
    }
    for (;;) {
        int status = lib.stmt_fetch(stmt);
        if (status == NO_DATA) break;
        /* Truncation is let through because the length check further down finds the long values
           and reads them again. */
        if (status != 0 && status != DATA_TRUNCATED) {
            vdo_set_error(err, lib.stmt_error(stmt), NULL);
            goto done;
        }
        vdo_cell *row = vdo_result_row(out);
        for (unsigned c = 0; c < ncols; c++) {
            column_t *col = &cols[c];
            /* Checked first because the buffers are shared between rows and may still hold the
               previous row's value. */
            if (col->is_null) continue;
            if (col->kind == VDO_INT) {
                row[c].tag = VDO_INT;
                row[c].i = col->i;
                continue;
            }
            if (col->kind == VDO_FLOAT) {
                row[c].tag = VDO_FLOAT;
                row[c].d = col->d;
                continue;
            }
            /* This is the full length of the value. With 256 bytes or fewer, first already holds
               it whole. With 1000 bytes, first holds the start only, so 1000 bytes are allocated
               and the column is read again from offset 0. */
            size_t n = col->length;
            char *whole = col->first;
            char *big = NULL;
            if (n > FIRST_READ) {
                big = (char *)vesk_xmalloc(n);
                /* A copy, so the original bind keeps pointing at first for the rows to come. */
                bind_t again = binds[c];
                unsigned long got = 0;
                again.buffer = big;
                again.buffer_length = (unsigned long)n;
                again.length = &got;
                if (lib.stmt_fetch_column(stmt, &again, c, 0) != 0) {
                    free(big);
                    vdo_set_error(err, lib.stmt_error(stmt), NULL);
                    goto done;
                }
                whole = big;
            }
            if (col->kind == VDO_BLOB) {
                vdo_cell_blob(&row[c], whole, n);
            } else {
                vdo_cell_text(&row[c], whole, n);
            }
            free(big);
        }
    }
    /* Reached only after NO_DATA. The error paths jump past it with rc still -1, and both ways
       free the arrays. */
    rc = 0;
done:
    free(binds);
    free(cols);
    return rc;
}

/* Prepares, checks the value count, binds, executes and collects the result, all on a statement
   that lives for this call only. Returns 0, or -1 with err set. */
int32_t __vesk_mariadb_run(void *db, const char *sql, const vdo_param *const *params, int64_t nparams, vdo_result *out,
                           char *err) {
    void *stmt = lib.stmt_init(db);
    if (!stmt) {
        vdo_set_error(err, lib.error(db), NULL);
        return -1;
    }
    if (lib.stmt_prepare(stmt, sql, (unsigned long)strlen(sql)) != 0) {
        /* The error number is read before the statement is closed. With values present there is no
           fallback, since plain text has no place to bind them. */
        if (lib.stmt_errno(stmt) == ER_UNSUPPORTED_PS && nparams == 0) {
            lib.stmt_close(stmt);
            return run_text(db, sql, out, err);
        }
        return stmt_fail(stmt, err);
    }
    int64_t wanted = (int64_t)lib.stmt_param_count(stmt);
    /* The library reads one bind per placeholder without knowing the array's size, so too few
       values would make it read past the end. */
    if (wanted != nparams) {
        char why[128];
        snprintf(why, sizeof why, "the statement has %lld placeholders and was given %lld values", (long long)wanted,
                 (long long)nparams);
        vdo_set_error(err, why, NULL);
        lib.stmt_close(stmt);
        return -1;
    }
    size_t count = (size_t)nparams + 1;
    int64_t *ints = (int64_t *)vesk_xcalloc(count, sizeof(int64_t));
    double *reals = (double *)vesk_xcalloc(count, sizeof(double));
    unsigned long *lengths = (unsigned long *)vesk_xcalloc(count, sizeof(unsigned long));
    bind_t *binds = bind_values(params, nparams, ints, reals, lengths);
    int rc = 0;
    if ((nparams > 0 && lib.stmt_bind_param(stmt, binds) != 0) || lib.stmt_execute(stmt) != 0) {
        vdo_set_error(err, lib.stmt_error(stmt), NULL);
        rc = -1;
    }
    if (rc == 0) {
        void *meta = lib.stmt_result_metadata(stmt);
        if (meta) {
            /* The metadata is a result of its own and is freed apart from the statement, whether
               or not the rows were read. */
            rc = take_rows(stmt, meta, out, err);
            lib.free_result(meta);
        } else {
            vdo_result_columns(out, 0);
        }
        /* Read after take_rows, because for a query this is the number of rows stored on the
           client. It must also come before the statement is closed. */
        out->affected = (int64_t)lib.stmt_affected_rows(stmt);
        out->last_id = (int64_t)lib.stmt_insert_id(stmt);
    }
    free(binds);
    free(ints);
    free(reals);
    free(lengths);
    lib.stmt_close(stmt);
    return rc;
}

void __vesk_mariadb_close(void *db) {
    /* A null handle is accepted, so a caller may close after a failed open. */
    if (db && loaded) lib.close(db);
}

/* Maps keyed by strings, in three kinds: string values (ss), 32-bit integer
 * values (si) and pointer values (sp). The map keeps its own copy of every key
 * and, for ss, of every value; an sp map owns the pointers handed to it and
 * releases them with its value release function (free unless the map was made
 * with another one). Keys and values come back in insertion order: entries
 * live in one dense array, deleted ones are marked dead and squeezed out when
 * they make up half of it; an open-addressing index of entry positions finds
 * a key. A null map reads as empty. */
#include "vesk_rt.h"

typedef void (*vesk_map_drop_fn)(void *);

void __vesk_gen_free(void *ptr);

enum { KIND_SS = 0, KIND_SI = 1, KIND_SP = 2 };

typedef struct MapEntry {
    char *key; /* NULL for a dead entry */
    uint64_t hash;
    union {
        char *s;
        int32_t i;
        void *p;
    } value;
} MapEntry;

typedef struct VeskMap {
    int32_t kind;
    /* Values are generation-tracked struct copies: `drop` releases what
     * their fields own and the generation allocator frees the struct. */
    int32_t gen_values;
    vesk_map_drop_fn drop;
    MapEntry *entries;
    int64_t used; /* entries in use, dead ones included */
    int64_t live;
    int64_t entry_cap;
    int64_t *index; /* entry position, or -1 for an empty slot */
    uint64_t index_cap; /* a power of two */
} VeskMap;

static uint64_t hash_key(const char *key) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char *p = (const unsigned char *)key; *p; p++) {
        h ^= *p;
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

static VeskMap *map_new(int32_t kind, vesk_map_drop_fn drop) {
    VeskMap *m = (VeskMap *)vesk_xcalloc(1, sizeof *m);
    m->kind = kind;
    m->drop = drop;
    return m;
}

static VeskMap *map_of(void *map, int32_t kind, const char *op) {
    VeskMap *m = (VeskMap *)map;
    if (m && m->kind != kind) vesk_fatal("%s on a map of another kind", op);
    return m;
}

static void release_value(VeskMap *m, MapEntry *e) {
    switch (m->kind) {
        case KIND_SS: free(e->value.s); break;
        case KIND_SI: break;
        case KIND_SP:
            if (e->value.p && m->gen_values) {
                if (m->drop) m->drop(e->value.p);
                __vesk_gen_free(e->value.p);
            } else if (e->value.p) {
                if (m->drop) {
                    m->drop(e->value.p);
                } else {
                    free(e->value.p);
                }
            }
            break;
    }
}

/* Builds the index anew for at least `want` entries, squeezing out dead ones. */
static void rebuild(VeskMap *m, int64_t want) {
    int64_t w = 0;
    for (int64_t r = 0; r < m->used; r++) {
        if (m->entries[r].key) m->entries[w++] = m->entries[r];
    }
    m->used = w;
    uint64_t cap = 8;
    while (cap < (uint64_t)want * 2) {
        if (cap > (UINT64_MAX >> 2)) vesk_oom();
        cap <<= 1;
    }
    int64_t *index = (int64_t *)vesk_xmalloc(vesk_size_mul_add(cap, sizeof(int64_t), 0));
    for (uint64_t i = 0; i < cap; i++) index[i] = -1;
    for (int64_t k = 0; k < m->used; k++) {
        uint64_t s = m->entries[k].hash & (cap - 1);
        while (index[s] >= 0) s = (s + 1) & (cap - 1);
        index[s] = k;
    }
    free(m->index);
    m->index = index;
    m->index_cap = cap;
}

/* The index slot holding the live entry of the key, or the empty slot where
 * it would go. */
static uint64_t probe(const VeskMap *m, const char *key, uint64_t hash, int *found) {
    uint64_t s = hash & (m->index_cap - 1);
    for (;;) {
        int64_t k = m->index[s];
        if (k < 0) {
            *found = 0;
            return s;
        }
        const MapEntry *e = &m->entries[k];
        if (e->key && e->hash == hash && strcmp(e->key, key) == 0) {
            *found = 1;
            return s;
        }
        s = (s + 1) & (m->index_cap - 1);
    }
}

static MapEntry *find(const VeskMap *m, const char *key) {
    if (!m || !key || m->live == 0) return NULL;
    int found = 0;
    uint64_t s = probe(m, key, hash_key(key), &found);
    return found ? &m->entries[m->index[s]] : NULL;
}

/* The entry of the key, made (with a zero value) when it is missing. */
static MapEntry *find_or_add(VeskMap *m, const char *key, int *fresh) {
    if (!key) vesk_fatal("a map key is null");
    uint64_t hash = hash_key(key);
    if (m->index_cap == 0 || (uint64_t)(m->used + 1) * 2 > m->index_cap) rebuild(m, m->live + 1);
    int found = 0;
    uint64_t s = probe(m, key, hash, &found);
    if (found) {
        *fresh = 0;
        return &m->entries[m->index[s]];
    }
    if (m->used == m->entry_cap) {
        int64_t cap = m->entry_cap ? m->entry_cap * 2 : 8;
        m->entries = (MapEntry *)vesk_xrealloc(m->entries, vesk_size_mul_add((size_t)cap, sizeof(MapEntry), 0));
        m->entry_cap = cap;
    }
    MapEntry *e = &m->entries[m->used];
    e->key = vesk_xstrdup(key);
    e->hash = hash;
    memset(&e->value, 0, sizeof e->value);
    m->index[s] = m->used;
    m->used++;
    m->live++;
    *fresh = 1;
    return e;
}

static void map_delete(VeskMap *m, const char *key) {
    MapEntry *e = find(m, key);
    if (!e) return;
    release_value(m, e);
    free(e->key);
    e->key = NULL;
    m->live--;
    /* The index slot keeps pointing at the dead entry, so probes run past it;
     * squeezing rebuilds the index once dead entries are half of them. */
    if (m->used >= 16 && m->live * 2 < m->used) rebuild(m, m->live);
}

static void map_free(VeskMap *m) {
    if (!m) return;
    for (int64_t k = 0; k < m->used; k++) {
        MapEntry *e = &m->entries[k];
        if (!e->key) continue;
        release_value(m, e);
        free(e->key);
    }
    free(m->entries);
    free(m->index);
    free(m);
}

static int64_t map_len(const VeskMap *m) { return m ? m->live : 0; }

/* A new string array (each key copied) in insertion order. */
static void *map_keys(const VeskMap *m) {
    char **out = (char **)vesk_array_alloc(map_len(m), sizeof(char *));
    int64_t w = 0;
    for (int64_t k = 0; m && k < m->used; k++) {
        if (m->entries[k].key) out[w++] = vesk_xstrdup(m->entries[k].key);
    }
    return out;
}

/* ---- string values ---- */

/* A map in its printed form, {"key": value, ...} in insertion order:
 * strings quoted, ints as numbers, pointer values through `value_text`
 * (given the address of the value, its owned result released here). */
char *__vesk_map_to_s(void *map, void *value_text) {
    const VeskMap *m = (const VeskMap *)map;
    char *(*text_fn)(void *) = NULL;
    memcpy(&text_fn, &value_text, sizeof text_fn);
    vesk_text t = {NULL, 0, 0};
    vesk_text_add(&t, "{", 1);
    int first = 1;
    for (int64_t i = 0; m && i < m->used; i++) {
        MapEntry *e = &m->entries[i];
        if (!e->key) continue;
        if (!first) vesk_text_add(&t, ", ", 2);
        first = 0;
        vesk_text_quoted(&t, e->key);
        vesk_text_add(&t, ": ", 2);
        char buf[32];
        switch (m->kind) {
            case KIND_SS: vesk_text_quoted(&t, e->value.s ? e->value.s : ""); break;
            case KIND_SI:
                snprintf(buf, sizeof buf, "%d", (int)e->value.i);
                vesk_text_str(&t, buf);
                break;
            default: {
                char *one = text_fn ? text_fn(&e->value.p) : NULL;
                vesk_text_str(&t, one ? one : "null");
                free(one);
                break;
            }
        }
    }
    vesk_text_add(&t, "}", 1);
    return t.text;
}

void *__vesk_map_ss_new(void) { return map_new(KIND_SS, NULL); }

void __vesk_map_ss_set(void *map, const char *key, const char *value) {
    VeskMap *m = map_of(map, KIND_SS, "set");
    if (!m) vesk_fatal("set on a null map");
    char *copy = value ? vesk_xstrdup(value) : NULL;
    int fresh = 0;
    MapEntry *e = find_or_add(m, key, &fresh);
    if (!fresh) free(e->value.s);
    e->value.s = copy;
}

/* Lends the stored string; null for a missing key. */
const char *__vesk_map_ss_get(void *map, const char *key) {
    MapEntry *e = find(map_of(map, KIND_SS, "get"), key);
    return e ? e->value.s : NULL;
}

int32_t __vesk_map_ss_has(void *map, const char *key) { return find(map_of(map, KIND_SS, "has"), key) != NULL; }

int64_t __vesk_map_ss_len(void *map) { return map_len(map_of(map, KIND_SS, "len")); }

void __vesk_map_ss_delete(void *map, const char *key) { map_delete(map_of(map, KIND_SS, "delete"), key); }

void *__vesk_map_ss_keys(void *map) { return map_keys(map_of(map, KIND_SS, "keys")); }

/* A new string array of copies of the values. */
void *__vesk_map_ss_values(void *map) {
    VeskMap *m = map_of(map, KIND_SS, "values");
    char **out = (char **)vesk_array_alloc(map_len(m), sizeof(char *));
    int64_t w = 0;
    for (int64_t k = 0; m && k < m->used; k++) {
        if (!m->entries[k].key) continue;
        const char *v = m->entries[k].value.s;
        out[w++] = v ? vesk_xstrdup(v) : NULL;
    }
    return out;
}

void __vesk_map_ss_free(void *map) { map_free(map_of(map, KIND_SS, "free")); }

/* ---- integer values ---- */

void *__vesk_map_si_new(void) { return map_new(KIND_SI, NULL); }

void __vesk_map_si_set(void *map, const char *key, int32_t value) {
    VeskMap *m = map_of(map, KIND_SI, "set");
    if (!m) vesk_fatal("set on a null map");
    int fresh = 0;
    find_or_add(m, key, &fresh)->value.i = value;
}

/* 0 for a missing key. */
int32_t __vesk_map_si_get(void *map, const char *key) {
    MapEntry *e = find(map_of(map, KIND_SI, "get"), key);
    return e ? e->value.i : 0;
}

int32_t __vesk_map_si_has(void *map, const char *key) { return find(map_of(map, KIND_SI, "has"), key) != NULL; }

int64_t __vesk_map_si_len(void *map) { return map_len(map_of(map, KIND_SI, "len")); }

void __vesk_map_si_delete(void *map, const char *key) { map_delete(map_of(map, KIND_SI, "delete"), key); }

void *__vesk_map_si_keys(void *map) { return map_keys(map_of(map, KIND_SI, "keys")); }

/* A new i32 array of the values. */
void *__vesk_map_si_values(void *map) {
    VeskMap *m = map_of(map, KIND_SI, "values");
    int32_t *out = (int32_t *)vesk_array_alloc(map_len(m), sizeof(int32_t));
    int64_t w = 0;
    for (int64_t k = 0; m && k < m->used; k++) {
        if (m->entries[k].key) out[w++] = m->entries[k].value.i;
    }
    return out;
}

void __vesk_map_si_free(void *map) { map_free(map_of(map, KIND_SI, "free")); }

/* ---- pointer values ---- */

/* Values are released with `drop` (free when it is null). */
void *__vesk_map_sp_new_with(vesk_map_drop_fn drop) { return map_new(KIND_SP, drop); }

void *__vesk_map_sp_new(void) { return map_new(KIND_SP, NULL); }

/* A map of struct values: each value is a heap copy from the generation
 * allocator, released by the struct's `drop` and then freed. */
void *__vesk_map_sp_new_structs(void *drop) {
    vesk_map_drop_fn drop_fn;
    memcpy(&drop_fn, &drop, sizeof drop_fn); /* function address passed as ptr */
    VeskMap *m = map_new(KIND_SP, drop_fn);
    m->gen_values = 1;
    return m;
}

/* The map takes the value over; the one it replaces is released. */
void __vesk_map_sp_set(void *map, const char *key, void *value) {
    VeskMap *m = map_of(map, KIND_SP, "set");
    if (!m) vesk_fatal("set on a null map");
    int fresh = 0;
    MapEntry *e = find_or_add(m, key, &fresh);
    if (!fresh && e->value.p != value) release_value(m, e);
    e->value.p = value;
}

/* Lends the stored pointer; null for a missing key. */
void *__vesk_map_sp_get(void *map, const char *key) {
    MapEntry *e = find(map_of(map, KIND_SP, "get"), key);
    return e ? e->value.p : NULL;
}

/* A read that needs a value: a missing key ends the program rather than
 * handing out a null struct. */
void *__vesk_map_sp_get_present(void *map, const char *key) {
    MapEntry *e = find(map_of(map, KIND_SP, "get"), key);
    if (!e) vesk_fatal("key \"%s\" is not in the map", key ? key : "");
    return e->value.p;
}

int32_t __vesk_map_sp_has(void *map, const char *key) { return find(map_of(map, KIND_SP, "has"), key) != NULL; }

int64_t __vesk_map_sp_len(void *map) { return map_len(map_of(map, KIND_SP, "len")); }

void __vesk_map_sp_delete(void *map, const char *key) { map_delete(map_of(map, KIND_SP, "delete"), key); }

void *__vesk_map_sp_keys(void *map) { return map_keys(map_of(map, KIND_SP, "keys")); }

/* A new array of the stored pointers, which stay the map's: releasing the
 * array must not release them. */
void *__vesk_map_sp_values(void *map) {
    VeskMap *m = map_of(map, KIND_SP, "values");
    void **out = (void **)vesk_array_alloc(map_len(m), sizeof(void *));
    int64_t w = 0;
    for (int64_t k = 0; m && k < m->used; k++) {
        if (m->entries[k].key) out[w++] = m->entries[k].value.p;
    }
    return out;
}

/* A new array of the values held in the stored boxes (each box begins with
 * its value, `elem_size` bytes), which stay the map's: releasing the array
 * must not release them. */
void *__vesk_map_box_values(void *map, int64_t elem_size) {
    VeskMap *m = map_of(map, KIND_SP, "values");
    if (elem_size <= 0) vesk_fatal("values of a map of boxes without an element size");
    char *out = (char *)vesk_array_alloc(map_len(m), (size_t)elem_size);
    int64_t w = 0;
    for (int64_t k = 0; m && k < m->used; k++) {
        if (!m->entries[k].key) continue;
        memcpy(out + (size_t)w * (size_t)elem_size, m->entries[k].value.p, (size_t)elem_size);
        w++;
    }
    return out;
}

void __vesk_map_sp_free(void *map) { map_free(map_of(map, KIND_SP, "free")); }

/* ---- copies (a closure keeps its own copy of a captured map) ---- */

typedef void *(*vesk_map_clone_fn)(const void *);

/* A new map of the same kind and release function with the same entries in
 * the same order; ss values are copied, sp values cloned with `clone`. */
static void *map_dup(VeskMap *m, vesk_map_clone_fn clone) {
    if (!m) return NULL;
    VeskMap *d = map_new(m->kind, m->drop);
    /* Values made by the generation allocator are released by it too. */
    d->gen_values = m->gen_values;
    for (int64_t k = 0; k < m->used; k++) {
        const MapEntry *e = &m->entries[k];
        if (!e->key) continue;
        int fresh = 0;
        MapEntry *n = find_or_add(d, e->key, &fresh);
        switch (m->kind) {
            case KIND_SS: n->value.s = e->value.s ? vesk_xstrdup(e->value.s) : NULL; break;
            case KIND_SI: n->value.i = e->value.i; break;
            case KIND_SP: n->value.p = e->value.p ? clone(e->value.p) : NULL; break;
        }
    }
    return d;
}

void *__vesk_map_ss_dup(void *map) { return map_dup(map_of(map, KIND_SS, "copy"), NULL); }

void *__vesk_map_si_dup(void *map) { return map_dup(map_of(map, KIND_SI, "copy"), NULL); }

/* `clone` is a function address passed as a pointer; it must copy one value
 * so that the map's release function can release the copy. */
void *__vesk_map_sp_dup_with(void *map, void *clone) {
    if (!clone) vesk_fatal("copy of a map without a value copy function");
    vesk_map_clone_fn clone_fn;
    memcpy(&clone_fn, &clone, sizeof clone_fn);
    return map_dup(map_of(map, KIND_SP, "copy"), clone_fn);
}

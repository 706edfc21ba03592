/* JSON values: a reader and a writer of RFC 8259 text and the tree that
 * generated code builds, reads and edits through handles.
 *
 * A handle points at one node. The null pointer is the JSON null, so a
 * document that does not parse reads as null and every function accepts it.
 * Nodes are counted: every handle the program holds and the link from a
 * node's container (its parent) is one reference each. Every function that
 * returns a Json value hands the caller a reference of its own (a child read
 * with get or at included, and the container that set and push answer),
 * which the caller gives back with __vesk_json_free. A child the program
 * still holds outlives its container: releasing the container only detaches
 * it.
 *
 * A node belongs to at most one container. set and push keep the value they
 * are given and leave the caller's reference with the caller: a free root is
 * linked in as it is (one reference more), while a node that already has a
 * parent, or an ancestor of the container, is deep-copied, so the values
 * always form trees and no cycle is printed.
 *
 * Nesting is bounded (VESK_JSON_MAX_DEPTH) when reading and when building,
 * so the recursive walks here never exhaust the stack. */
#if !defined(__wasm__)
#include <errno.h>
#endif
#include "vesk_rt.h"

#define VESK_JSON_MAX_DEPTH 512

enum { J_NULL = 0, J_BOOL = 1, J_NUMBER = 2, J_STRING = 3, J_ARRAY = 4, J_OBJECT = 5 };

typedef struct JText {
  char* bytes; /* NUL-terminated; may hold NULs from \u0000 */
  size_t len;
} JText;

typedef struct VeskJson VeskJson;

struct VeskJson {
  int64_t refs; /* atomic: handles may be released from other threads */
  int32_t kind;
  uint32_t height; /* levels of containers at and below this node (an upper bound after replacements) */
  VeskJson* parent;
  double num;
  int32_t truth;
  JText str;
  /* arrays and objects */
  VeskJson** items;
  JText* keys; /* objects only, parallel to items */
  size_t len;
  size_t cap;
  uint32_t* index; /* objects with many keys: open addressing over positions + 1 */
  size_t index_cap;
};

static VeskJson* new_node(int32_t kind) {
  VeskJson* j = (VeskJson*)vesk_xcalloc(1, sizeof(VeskJson));
  j->refs = 1;
  j->kind = kind;
  j->height = (kind == J_ARRAY || kind == J_OBJECT) ? 1 : 0;
  return j;
}

static VeskJson* retain(VeskJson* j) {
  if (j) __atomic_fetch_add(&j->refs, 1, __ATOMIC_RELAXED);
  return j;
}

/* Drops one reference; the last one frees the node and gives up its links
 * to its children, which survive while the program holds them (then as
 * roots). Depth is bounded, so the recursion is too. */
static void release(VeskJson* j) {
  if (!j) return;
  int64_t before = __atomic_fetch_sub(&j->refs, 1, __ATOMIC_ACQ_REL);
  if (before > 1) return;
  if (before < 1) vesk_fatal("json value released more often than it was held");
  for (size_t i = 0; i < j->len; i++) {
    if (j->items[i]) {
      j->items[i]->parent = NULL;
      release(j->items[i]);
    }
    if (j->keys) free(j->keys[i].bytes);
  }
  free(j->items);
  free(j->keys);
  free(j->index);
  free(j->str.bytes);
  free(j);
}

/* ---- UTF-8 ---- */

/* The length of the well-formed UTF-8 sequence at p (at most n bytes
 * available), or 0 when it is not one (overlong forms, surrogates and code
 * points past U+10FFFF are not). */
static size_t utf8_sequence(const unsigned char* p, size_t n) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

static size_t utf8_put(char* out, uint32_t cp) {
  if (cp < 0x80) {
    out[0] = (char)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (char)(0xC0 | (cp >> 6));
    out[1] = (char)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (char)(0xE0 | (cp >> 12));
    out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (cp >> 18));
  out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (char)(0x80 | (cp & 0x3F));
  return 4;
}

/* ---- growable text ---- */

typedef struct Buf {
  char* data;
  size_t len;
  size_t cap;
} Buf;

static void buf_reserve(Buf* b, size_t extra) {
  if (extra <= b->cap - b->len) return;
  size_t need = vesk_size_mul_add(1, b->len, extra);
  size_t cap = b->cap ? b->cap : 64;
  while (cap < need) cap = cap > SIZE_MAX / 2 ? need : cap * 2;
  b->data = (char*)vesk_xrealloc(b->data, cap);
  b->cap = cap;
}

static void buf_put(Buf* b, const char* s, size_t n) {
  buf_reserve(b, n);
  memcpy(b->data + b->len, s, n);
  b->len += n;
}

static void buf_char(Buf* b, char c) {
  buf_reserve(b, 1);
  b->data[b->len++] = c;
}

/* The text, NUL-terminated, owned by the caller. */
static char* buf_finish(Buf* b) {
  buf_char(b, '\0');
  return b->data;
}

/* ---- object keys ---- */

static uint64_t key_hash(const char* s, size_t n) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < n; i++) {
    h ^= (unsigned char)s[i];
    h *= 1099511628211ULL;
  }
  return h;
}

static void index_insert(VeskJson* o, size_t pos) {
  size_t mask = o->index_cap - 1;
  size_t at = (size_t)key_hash(o->keys[pos].bytes, o->keys[pos].len) & mask;
  while (o->index[at]) at = (at + 1) & mask;
  o->index[at] = (uint32_t)(pos + 1);
}

/* Objects past a few keys get a hash index, so that reading a document with
 * a large object stays linear. */
static void index_rebuild(VeskJson* o) {
  if (o->len < 16) return;
  free(o->index);
  o->index = NULL;
  o->index_cap = 0;
  if (o->len >= UINT32_MAX / 4) return; /* positions must fit the index: searched linearly */
  size_t cap = 64;
  while (cap < o->len * 4) cap *= 2;
  o->index = (uint32_t*)vesk_xcalloc(cap, sizeof(uint32_t));
  o->index_cap = cap;
  for (size_t i = 0; i < o->len; i++) index_insert(o, i);
}

/* The position of the key in the object, or -1. */
static int64_t key_position(const VeskJson* o, const char* s, size_t n) {
  if (o->index) {
    size_t mask = o->index_cap - 1;
    for (size_t at = (size_t)key_hash(s, n) & mask; o->index[at]; at = (at + 1) & mask) {
      size_t pos = o->index[at] - 1;
      if (o->keys[pos].len == n && memcmp(o->keys[pos].bytes, s, n) == 0) return (int64_t)pos;
    }
    return -1;
  }
  for (size_t i = 0; i < o->len; i++) {
    if (o->keys[i].len == n && memcmp(o->keys[i].bytes, s, n) == 0) return (int64_t)i;
  }
  return -1;
}

static void grow_items(VeskJson* c) {
  if (c->len < c->cap) return;
  size_t cap = c->cap ? c->cap * 2 : 4;
  c->items = (VeskJson**)vesk_xrealloc(c->items, vesk_size_mul_add(cap, sizeof(VeskJson*), 0));
  if (c->kind == J_OBJECT) c->keys = (JText*)vesk_xrealloc(c->keys, vesk_size_mul_add(cap, sizeof(JText), 0));
  c->cap = cap;
}

/* Appends, or replaces the value of an existing key (which keeps its place).
 * Takes the key's bytes and the container's reference to value. A replaced
 * value is detached and its link released: a handle the program still holds
 * keeps it alive. */
static void object_put(VeskJson* o, JText key, VeskJson* value) {
  int64_t at = key_position(o, key.bytes, key.len);
  if (at >= 0) {
    free(key.bytes);
    VeskJson* old = o->items[at];
    o->items[at] = value;
    if (old) {
      old->parent = NULL;
      release(old);
    }
    return;
  }
  grow_items(o);
  o->keys[o->len] = key;
  o->items[o->len] = value;
  o->len++;
  if (o->index && o->len * 2 < o->index_cap) {
    index_insert(o, o->len - 1);
  } else {
    index_rebuild(o);
  }
}

static void array_put(VeskJson* a, VeskJson* value) {
  grow_items(a);
  a->items[a->len++] = value;
}

/* ---- reader ---- */

typedef struct Reader {
  const unsigned char* p;
  const unsigned char* end;
  const unsigned char* start;
  char* err;
  size_t err_size;
  int failed;
} Reader;

static void fail_at(Reader* r, const unsigned char* at, const char* what) {
  if (r->failed) return;
  r->failed = 1;
  if (r->err && r->err_size) snprintf(r->err, r->err_size, "%s at byte %lld", what, (long long)(at - r->start));
}

static void skip_ws(Reader* r) {
  while (r->p < r->end && (*r->p == ' ' || *r->p == '\t' || *r->p == '\n' || *r->p == '\r')) r->p++;
}

static int hex4(const unsigned char* p, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    unsigned char c = p[i];
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= (uint32_t)(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= (uint32_t)(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v |= (uint32_t)(c - 'A' + 10);
    } else {
      return 0;
    }
  }
  *out = v;
  return 1;
}

/* A string after its opening quote; its decoded bytes in out. */
static int read_string(Reader* r, JText* out) {
  const unsigned char* p = r->p;
  /* The decoded text is never longer than the source. */
  const unsigned char* q = p;
  while (q < r->end && *q != '"') q += (*q == '\\' && q + 1 < r->end) ? 2 : 1;
  if (q >= r->end) {
    fail_at(r, r->p - 1, "unterminated string");
    return 0;
  }
  char* text = (char*)vesk_xmalloc((size_t)(q - p) + 1);
  size_t n = 0;
  while (*p != '"') {
    unsigned char c = *p;
    if (c < 0x20) {
      fail_at(r, p, "control character in a string");
      free(text);
      return 0;
    }
    if (c == '\\') {
      unsigned char e = p[1];
      const char* simple = NULL;
      switch (e) {
        case '"': simple = "\""; break;
        case '\\': simple = "\\"; break;
        case '/': simple = "/"; break;
        case 'b': simple = "\b"; break;
        case 'f': simple = "\f"; break;
        case 'n': simple = "\n"; break;
        case 'r': simple = "\r"; break;
        case 't': simple = "\t"; break;
        case 'u': break;
        default:
          fail_at(r, p, "invalid escape in a string");
          free(text);
          return 0;
      }
      if (simple) {
        text[n++] = simple[0];
        p += 2;
        continue;
      }
      uint32_t cp;
      if (r->end - p < 6 || !hex4(p + 2, &cp)) {
        fail_at(r, p, "invalid \\u escape");
        free(text);
        return 0;
      }
      if (cp >= 0xDC00 && cp <= 0xDFFF) {
        fail_at(r, p, "lone low surrogate");
        free(text);
        return 0;
      }
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        uint32_t low;
        if (r->end - p < 12 || p[6] != '\\' || p[7] != 'u' || !hex4(p + 8, &low) || low < 0xDC00 || low > 0xDFFF) {
          fail_at(r, p, "lone high surrogate");
          free(text);
          return 0;
        }
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
      }
      /* Six escape bytes (twelve for a pair) become at most four. */
      n += utf8_put(text + n, cp);
      p += 6;
      continue;
    }
    size_t len = utf8_sequence(p, (size_t)(r->end - p));
    if (!len) {
      fail_at(r, p, "invalid UTF-8 in a string");
      free(text);
      return 0;
    }
    memcpy(text + n, p, len);
    n += len;
    p += len;
  }
  text[n] = '\0';
  r->p = p + 1;
  out->bytes = text;
  out->len = n;
  return 1;
}

static int is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

static VeskJson* read_number(Reader* r) {
  const unsigned char *s = r->p, *p = r->p;
  int negative = 0;
  if (p < r->end && *p == '-') {
    negative = 1;
    p++;
  }
  if (p >= r->end || !is_digit(*p)) {
    fail_at(r, s, "invalid number");
    return NULL;
  }
  uint64_t mantissa = 0;
  int digits = 0;
  if (*p == '0') {
    p++;
    digits = 1;
  } else {
    while (p < r->end && is_digit(*p)) {
      if (digits < 19) mantissa = mantissa * 10 + (uint64_t)(*p - '0');
      digits++;
      p++;
    }
  }
  int plain = 1;
  if (p < r->end && *p == '.') {
    plain = 0;
    p++;
    if (p >= r->end || !is_digit(*p)) {
      fail_at(r, s, "invalid number");
      return NULL;
    }
    while (p < r->end && is_digit(*p)) p++;
  }
  if (p < r->end && (*p == 'e' || *p == 'E')) {
    plain = 0;
    p++;
    if (p < r->end && (*p == '+' || *p == '-')) p++;
    if (p >= r->end || !is_digit(*p)) {
      fail_at(r, s, "invalid number");
      return NULL;
    }
    while (p < r->end && is_digit(*p)) p++;
  }
  VeskJson* j = new_node(J_NUMBER);
  r->p = p;
  if (plain && digits <= 15) {
    /* Exact in a double: no rounding to do. */
    j->num = negative ? -(double)mantissa : (double)mantissa;
    return j;
  }
#if defined(__wasm__)
  /* No strtod without a C library: digits accumulated, then scaled. */
  double v = 0;
  int scale = 0;
  const unsigned char* q = s + negative;
  for (; q < p && is_digit(*q); q++) v = v * 10 + (*q - '0');
  if (q < p && *q == '.') {
    for (q++; q < p && is_digit(*q); q++, scale--) v = v * 10 + (*q - '0');
  }
  if (q < p) {
    q++;
    int sign = 1, e = 0;
    if (*q == '+' || *q == '-') sign = *q++ == '-' ? -1 : 1;
    for (; q < p; q++) e = e < 100000 ? e * 10 + (*q - '0') : e;
    scale += sign * e;
  }
  for (; scale > 0 && v <= 1.7976931348623157e308; scale--) v *= 10;
  for (; scale < 0 && v != 0; scale++) v /= 10;
  j->num = negative ? -v : v;
#else
  /* strtod reads exactly the checked span from a NUL-terminated copy. */
  char small[64];
  size_t n = (size_t)(p - s);
  char* copy = n < sizeof small ? small : (char*)vesk_xmalloc(n + 1);
  memcpy(copy, s, n);
  copy[n] = '\0';
  errno = 0;
  j->num = strtod(copy, NULL);
  int range = errno == ERANGE;
  if (copy != small) free(copy);
  if (range && (j->num > 1.0 || j->num < -1.0)) {
    release(j);
    fail_at(r, s, "number out of range");
    return NULL;
  }
#endif
  return j;
}

static int literal(Reader* r, const char* word, size_t n) {
  if ((size_t)(r->end - r->p) < n || memcmp(r->p, word, n) != 0) return 0;
  r->p += n;
  return 1;
}

static VeskJson* read_value(Reader* r, uint32_t depth);

static VeskJson* read_container(Reader* r, uint32_t depth, int object) {
  const unsigned char* open = r->p;
  if (depth >= VESK_JSON_MAX_DEPTH) {
    fail_at(r, open, "nesting deeper than 512 levels");
    return NULL;
  }
  r->p++;
  VeskJson* c = new_node(object ? J_OBJECT : J_ARRAY);
  char close = object ? '}' : ']';
  skip_ws(r);
  if (r->p < r->end && *r->p == close) {
    r->p++;
    return c;
  }
  for (;;) {
    JText key = {NULL, 0};
    if (object) {
      skip_ws(r);
      if (r->p >= r->end || *r->p != '"') {
        fail_at(r, r->p, "expected a string key");
        break;
      }
      r->p++;
      if (!read_string(r, &key)) break;
      skip_ws(r);
      if (r->p >= r->end || *r->p != ':') {
        free(key.bytes);
        fail_at(r, r->p, "expected ':'");
        break;
      }
      r->p++;
    }
    VeskJson* v = read_value(r, depth + 1);
    if (r->failed) {
      free(key.bytes);
      break;
    }
    if (v) {
      v->parent = c;
      if (v->height + 1 > c->height) c->height = v->height + 1;
    }
    if (object) {
      /* A repeated key keeps its first place and takes the last value. */
      object_put(c, key, v);
    } else {
      array_put(c, v);
    }
    skip_ws(r);
    if (r->p < r->end && *r->p == ',') {
      r->p++;
      continue;
    }
    if (r->p < r->end && *r->p == close) {
      r->p++;
      return c;
    }
    fail_at(r, r->p, object ? "expected ',' or '}'" : "expected ',' or ']'");
    break;
  }
  release(c);
  return NULL;
}

/* A value, or NULL: the JSON null, or a failure (r->failed). */
static VeskJson* read_value(Reader* r, uint32_t depth) {
  skip_ws(r);
  if (r->p >= r->end) {
    fail_at(r, r->p, "unexpected end of input");
    return NULL;
  }
  switch (*r->p) {
    case '{': return read_container(r, depth, 1);
    case '[': return read_container(r, depth, 0);
    case '"': {
      r->p++;
      JText t;
      if (!read_string(r, &t)) return NULL;
      VeskJson* j = new_node(J_STRING);
      j->str = t;
      return j;
    }
    case 't':
    case 'f': {
      int value = *r->p == 't';
      if (!literal(r, value ? "true" : "false", value ? 4 : 5)) break;
      VeskJson* j = new_node(J_BOOL);
      j->truth = value;
      return j;
    }
    case 'n':
      if (literal(r, "null", 4)) return NULL;
      break;
    default:
      if (*r->p == '-' || is_digit(*r->p)) return read_number(r);
      break;
  }
  fail_at(r, r->p, "unexpected character");
  return NULL;
}

/* Reads one document of n bytes. On failure returns NULL, sets *ok to 0 and
 * writes the reason (with its byte offset) into err when given. A document
 * that is the literal null also gives NULL, with *ok set to 1. */
void* vesk_json_parse_report(const char* text, size_t n, int* ok, char* err, size_t err_size) {
  Reader r = {(const unsigned char*)text, (const unsigned char*)text + n, (const unsigned char*)text, err, err_size, 0};
  if (err && err_size) err[0] = '\0';
  VeskJson* v = NULL;
  if (!text) {
    fail_at(&r, r.p, "no text");
  } else {
    v = read_value(&r, 0);
    if (!r.failed) {
      skip_ws(&r);
      if (r.p != r.end) {
        fail_at(&r, r.p, "text after the value");
        release(v);
        v = NULL;
      }
    }
  }
  if (ok) *ok = !r.failed;
  return v;
}

void* __vesk_json_parse(const char* text) {
  if (!text) return NULL;
  return vesk_json_parse_report(text, strlen(text), NULL, NULL, 0);
}

/* ---- writer ---- */

static void write_string(Buf* b, const char* s, size_t n) {
  static const char hex[] = "0123456789abcdef";
  buf_char(b, '"');
  size_t run = 0; /* bytes copied as they are, flushed in one piece */
  for (size_t i = 0; i < n;) {
    unsigned char c = (unsigned char)s[i];
    const char* esc = NULL;
    char u[6];
    size_t seq = 1;
    if (c == '"') {
      esc = "\\\"";
    } else if (c == '\\') {
      esc = "\\\\";
    } else if (c == '\n') {
      esc = "\\n";
    } else if (c == '\r') {
      esc = "\\r";
    } else if (c == '\t') {
      esc = "\\t";
    } else if (c == '\b') {
      esc = "\\b";
    } else if (c == '\f') {
      esc = "\\f";
    } else if (c < 0x20) {
      memcpy(u, "\\u00", 4);
      u[4] = hex[c >> 4];
      u[5] = hex[c & 15];
    } else if (c >= 0x80) {
      seq = utf8_sequence((const unsigned char*)s + i, n - i);
      if (!seq) {
        /* Text that is not UTF-8 (from the program) still gives valid JSON. */
        esc = "\\ufffd";
        seq = 1;
      }
    }
    if (!esc && c >= 0x20) {
      run += seq;
      i += seq;
      continue;
    }
    buf_put(b, s + i - run, run);
    run = 0;
    if (esc) {
      buf_put(b, esc, strlen(esc));
    } else {
      buf_put(b, u, 6);
    }
    i += seq;
  }
  buf_put(b, s + n - run, run);
  buf_char(b, '"');
}

/* The shortest of 15, 16 or 17 significant digits that reads back as the
 * same double (a 15-digit form has no trailing zeros, so a shorter decimal
 * that reads back is found too); -0 keeps its sign. Numbers that are not
 * finite have no JSON form and are written as null. */
static void write_number(Buf* b, double d) {
  char text[32];
  if (d != d || d > 1.7976931348623157e308 || d < -1.7976931348623157e308) {
    buf_put(b, "null", 4);
    return;
  }
  if (d == 0) {
    if (__builtin_signbit(d)) {
      buf_put(b, "-0", 2);
    } else {
      buf_char(b, '0');
    }
    return;
  }
  int n = 0;
#if defined(__wasm__)
  n = snprintf(text, sizeof text, "%.17g", d);
#else
  /* A subnormal holds fewer digits: its shortest form may be far shorter. */
  double magnitude = d < 0 ? -d : d;
  for (int precision = magnitude < 2.2250738585072014e-308 ? 1 : 15; precision <= 17; precision++) {
    n = snprintf(text, sizeof text, "%.*g", precision, d);
    if (precision == 17 || strtod(text, NULL) == d) break;
  }
#endif
  buf_put(b, text, (size_t)n);
}

static void write_value(Buf* b, const VeskJson* j) {
  if (!j) {
    buf_put(b, "null", 4);
    return;
  }
  switch (j->kind) {
    case J_BOOL:
      if (j->truth) {
        buf_put(b, "true", 4);
      } else {
        buf_put(b, "false", 5);
      }
      return;
    case J_NUMBER: write_number(b, j->num); return;
    case J_STRING: write_string(b, j->str.bytes, j->str.len); return;
    case J_ARRAY:
    case J_OBJECT: {
      int object = j->kind == J_OBJECT;
      buf_char(b, object ? '{' : '[');
      for (size_t i = 0; i < j->len; i++) {
        if (i) buf_char(b, ',');
        if (object) {
          write_string(b, j->keys[i].bytes, j->keys[i].len);
          buf_char(b, ':');
        }
        write_value(b, j->items[i]);
      }
      buf_char(b, object ? '}' : ']');
      return;
    }
    default: buf_put(b, "null", 4); return;
  }
}

/* The compact text of the value; the caller owns it. */
char* __vesk_json_stringify(void* value) {
  Buf b = {NULL, 0, 0};
  write_value(&b, (const VeskJson*)value);
  return buf_finish(&b);
}

/* ---- building ---- */

void* __vesk_json_object(void) { return new_node(J_OBJECT); }

void* __vesk_json_array(void) { return new_node(J_ARRAY); }

void* __vesk_json_str(const char* text) {
  if (!text) return NULL;
  VeskJson* j = new_node(J_STRING);
  j->str.len = strlen(text);
  j->str.bytes = vesk_xstrndup(text, j->str.len);
  return j;
}

void* __vesk_json_num(double number) {
  VeskJson* j = new_node(J_NUMBER);
  j->num = number;
  return j;
}

void* __vesk_json_bool(int64_t flag) {
  VeskJson* j = new_node(J_BOOL);
  j->truth = flag != 0;
  return j;
}

static VeskJson* deep_copy(const VeskJson* j) {
  if (!j) return NULL;
  VeskJson* c = new_node(j->kind);
  c->height = j->height;
  c->num = j->num;
  c->truth = j->truth;
  if (j->kind == J_STRING) {
    c->str.len = j->str.len;
    c->str.bytes = (char*)vesk_xmalloc(j->str.len + 1);
    memcpy(c->str.bytes, j->str.bytes, j->str.len + 1);
  }
  if (j->len) {
    c->cap = j->len;
    c->items = (VeskJson**)vesk_xmalloc(vesk_size_mul_add(j->len, sizeof(VeskJson*), 0));
    if (j->keys) c->keys = (JText*)vesk_xmalloc(vesk_size_mul_add(j->len, sizeof(JText), 0));
    for (size_t i = 0; i < j->len; i++) {
      c->items[i] = deep_copy(j->items[i]);
      if (c->items[i]) c->items[i]->parent = c;
      if (j->keys) {
        c->keys[i].len = j->keys[i].len;
        c->keys[i].bytes = (char*)vesk_xmalloc(j->keys[i].len + 1);
        memcpy(c->keys[i].bytes, j->keys[i].bytes, j->keys[i].len + 1);
      }
      c->len = i + 1;
    }
    if (c->kind == J_OBJECT) index_rebuild(c);
  }
  return c;
}

/* The node to attach under container, with the reference the container
 * holds: the value itself, retained, when it is a free root, else a copy, so
 * that every node keeps one parent and no container ends up inside itself.
 * The caller's own reference to value is left to it. Ends the program when
 * the result would nest deeper than the reader accepts. */
static VeskJson* adopt(VeskJson* container, VeskJson* value, const char* what) {
  uint32_t depth = 0;
  int ancestor = 0;
  for (VeskJson* up = container; up; up = up->parent) {
    if (up == value) ancestor = 1;
    depth++;
  }
  uint32_t height = value ? value->height : 0;
  if (depth + height > VESK_JSON_MAX_DEPTH) vesk_fatal("json %s: nesting deeper than 512 levels", what);
  if (!value) return NULL;
  value = (ancestor || value->parent) ? deep_copy(value) : retain(value);
  value->parent = container;
  /* Heights only grow here; a replaced child leaves an upper bound. */
  uint32_t h = value->height + 1;
  for (VeskJson* up = container; up && up->height < h; up = up->parent, h++) up->height = h;
  return value;
}

static const char* kind_name(const VeskJson* j) {
  static const char* names[] = {"null", "bool", "number", "string", "array", "object"};
  return names[j ? j->kind : J_NULL];
}

/* set and push answer the container, with a reference of the caller's own,
 * so that calls chain on a container that no variable holds. */
void* __vesk_json_set(void* object, const char* key, void* value) {
  VeskJson* o = (VeskJson*)object;
  if (!o || o->kind != J_OBJECT)
    vesk_fatal("json set of \"%s\" on a value that is %s, not an object", key ? key : "", kind_name(o));
  if (!key) vesk_fatal("json set with a null key");
  size_t n = strlen(key);
  JText k = {vesk_xstrndup(key, n), n};
  object_put(o, k, adopt(o, (VeskJson*)value, "set"));
  return retain(o);
}

void* __vesk_json_push(void* array, void* value) {
  VeskJson* a = (VeskJson*)array;
  if (!a || a->kind != J_ARRAY) vesk_fatal("json push on a value that is %s, not an array", kind_name(a));
  array_put(a, adopt(a, (VeskJson*)value, "push"));
  return retain(a);
}

/* One more reference to the value, for a second holder (a variable given a
 * handle that another one keeps). */
void* __vesk_json_retain(void* value) { return retain((VeskJson*)value); }

/* Gives back one reference the program holds. A node inside a container
 * stays there: the container holds a reference of its own. */
void __vesk_json_free(void* value) { release((VeskJson*)value); }

/* An enum record carrying a Json payload holds a reference of its own, so
 * the handle it was made from stays its holder's. */
void* __vesk_enum_json(int32_t tag, void* payload) {
  return vesk_enum_holding(tag, retain((VeskJson*)payload), __vesk_json_retain, __vesk_json_free);
}

/* ---- reading ---- */

/* The value under key in an object; null for a missing key or a non-object.
 * The caller holds a reference of its own: the handle stays valid after its
 * container is released or its key replaced. */
void* __vesk_json_get(void* value, const char* key) {
  const VeskJson* o = (const VeskJson*)value;
  if (!o || o->kind != J_OBJECT || !key) return NULL;
  int64_t at = key_position(o, key, strlen(key));
  return at < 0 ? NULL : retain(o->items[at]);
}

/* Element i of an array, or the value at position i of an object; null out
 * of range. Held by the caller, like the answer of get. */
void* __vesk_json_at(void* value, int64_t index) {
  const VeskJson* c = (const VeskJson*)value;
  if (!c || (c->kind != J_ARRAY && c->kind != J_OBJECT)) return NULL;
  if (index < 0 || (uint64_t)index >= c->len) return NULL;
  return retain(c->items[index]);
}

/* Elements of an array, keys of an object, bytes of a string; 0 otherwise. */
int64_t __vesk_json_len(void* value) {
  const VeskJson* j = (const VeskJson*)value;
  if (!j) return 0;
  if (j->kind == J_ARRAY || j->kind == J_OBJECT) return (int64_t)j->len;
  if (j->kind == J_STRING) return (int64_t)j->str.len;
  return 0;
}

/* The key at position i of an object, as a new string; "" out of range or
 * for anything else. */
char* __vesk_json_key_at(void* value, int64_t index) {
  const VeskJson* o = (const VeskJson*)value;
  if (!o || o->kind != J_OBJECT || index < 0 || (uint64_t)index >= o->len) return vesk_xstrdup("");
  return vesk_xstrndup(o->keys[index].bytes, o->keys[index].len);
}

/* 0 null, 1 bool, 2 number, 3 string, 4 array, 5 object. */
int64_t __vesk_json_kind(void* value) {
  const VeskJson* j = (const VeskJson*)value;
  return j ? j->kind : J_NULL;
}

/* A string's text; the JSON text of any other value. The caller owns it. */
char* __vesk_json_text(void* value) {
  const VeskJson* j = (const VeskJson*)value;
  if (j && j->kind == J_STRING) return vesk_xstrndup(j->str.bytes, j->str.len);
  return __vesk_json_stringify(value);
}

/* A number's value; 1 or 0 for a bool; 0 for anything else. */
double __vesk_json_number(void* value) {
  const VeskJson* j = (const VeskJson*)value;
  if (!j) return 0;
  if (j->kind == J_NUMBER) return j->num;
  if (j->kind == J_BOOL) return j->truth;
  return 0;
}

/* A bool's value; for the others: non-zero numbers, non-empty strings,
 * arrays and objects are true, null is false. */
int64_t __vesk_json_truth(void* value) {
  const VeskJson* j = (const VeskJson*)value;
  if (!j) return 0;
  switch (j->kind) {
    case J_BOOL: return j->truth;
    case J_NUMBER: return j->num != 0;
    case J_STRING: return j->str.len != 0;
    default: return j->len != 0;
  }
}

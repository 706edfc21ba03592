/* Utility classes ("bg-emerald-500 px-4 rounded-lg") turned into what the UI
 * runtime applies: CSS rules for a widget, Pango span attributes for a label's
 * text, and the box orientation a class list asks for. Unknown classes are
 * ignored here; the compiler's class check warns about them. Names given with
 * define_color (the app's [ui.colors]) count as colours like the palette's. */
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vesk_rt.h"

/* ---- a growing text ---- */

typedef struct {
    /* Null until the first tw_put, then a heap block that ends in a zero byte after each tw_put,
       so it can be read as a C string. */
    char *data;
    /* len leaves out the ending zero byte and cap counts it, so len + 1 <= cap holds once data
       exists. */
    size_t len, cap;
} TwText;

/* Appends s. A TwText set to all zeros is a valid empty text, because the first call allocates
   through a realloc of null. Even an empty s makes data non-null. */
static void tw_put(TwText *t, const char *s) {
    size_t n = strlen(s);
    if (t->len + n + 1 > t->cap) {
        /* Capacity starts at 64 and doubles until text and zero byte fit: 70 characters put into
           an empty text need 71 bytes, so cap goes from 64 to 128. Doubling keeps a long run of
           small appends cheap. */
        size_t cap = t->cap ? t->cap : 64;
        while (cap < t->len + n + 1) cap *= 2;
        t->data = vesk_xrealloc(t->data, cap);
        t->cap = cap;
    }
    /* The n + 1 bytes include the zero byte of s, which overwrites the old end and keeps data
       terminated. */
    memcpy(t->data + t->len, s, n + 1);
    t->len += n;
}

/* Hands the buffer over to the caller, who frees it. The TwText still points to it and must not be
   used or freed afterwards. A text that was never written gives a heap copy of "", so the caller
   can treat both cases alike. */
static char *tw_take(TwText *t) {
    if (!t->data) return vesk_xstrdup("");
    return t->data;
}

/* ---- colours ---- */

static const char *const kShades[] = {"50", "100", "200", "300", "400", "500", "600", "700", "800", "900", "950"};
/* Must equal the number of entries in kShades: tw_colour uses one index for both kShades and a
   family's hex row. */
#define TW_SHADES 11

/* One palette family. hex[i] is the colour for kShades[i], so the order of a row matters: in the
   emerald row, index 5 is shade "500" and gives "#10b981". */
typedef struct {
    const char *name;
    const char *hex[TW_SHADES];
} TwFamily;

static const TwFamily kPalette[] = {
    {"slate", {"#f8fafc", "#f1f5f9", "#e2e8f0", "#cbd5e1", "#94a3b8", "#64748b", "#475569", "#334155", "#1e293b", "#0f172a", "#020617"}},
    {"gray", {"#f9fafb", "#f3f4f6", "#e5e7eb", "#d1d5db", "#9ca3af", "#6b7280", "#4b5563", "#374151", "#1f2937", "#111827", "#030712"}},
    {"zinc", {"#fafafa", "#f4f4f5", "#e4e4e7", "#d4d4d8", "#a1a1aa", "#71717a", "#52525b", "#3f3f46", "#27272a", "#18181b", "#09090b"}},
    {"neutral", {"#fafafa", "#f5f5f5", "#e5e5e5", "#d4d4d4", "#a3a3a3", "#737373", "#525252", "#404040", "#262626", "#171717", "#0a0a0a"}},
    {"stone", {"#fafaf9", "#f5f5f4", "#e7e5e4", "#d6d3d1", "#a8a29e", "#78716c", "#57534e", "#44403c", "#292524", "#1c1917", "#0c0a09"}},
    {"red", {"#fef2f2", "#fee2e2", "#fecaca", "#fca5a5", "#f87171", "#ef4444", "#dc2626", "#b91c1c", "#991b1b", "#7f1d1d", "#450a0a"}},
    {"orange", {"#fff7ed", "#ffedd5", "#fed7aa", "#fdba74", "#fb923c", "#f97316", "#ea580c", "#c2410c", "#9a3412", "#7c2d12", "#431407"}},
    {"amber", {"#fffbeb", "#fef3c7", "#fde68a", "#fcd34d", "#fbbf24", "#f59e0b", "#d97706", "#b45309", "#92400e", "#78350f", "#451a03"}},
    {"yellow", {"#fefce8", "#fef9c3", "#fef08a", "#fde047", "#facc15", "#eab308", "#ca8a04", "#a16207", "#854d0e", "#713f12", "#422006"}},
    {"lime", {"#f7fee7", "#ecfccb", "#d9f99d", "#bef264", "#a3e635", "#84cc16", "#65a30d", "#4d7c0f", "#3f6212", "#365314", "#1a2e05"}},
    {"green", {"#f0fdf4", "#dcfce7", "#bbf7d0", "#86efac", "#4ade80", "#22c55e", "#16a34a", "#15803d", "#166534", "#14532d", "#052e16"}},
    {"emerald", {"#ecfdf5", "#d1fae5", "#a7f3d0", "#6ee7b7", "#34d399", "#10b981", "#059669", "#047857", "#065f46", "#064e3b", "#022c22"}},
    {"teal", {"#f0fdfa", "#ccfbf1", "#99f6e4", "#5eead4", "#2dd4bf", "#14b8a6", "#0d9488", "#0f766e", "#115e59", "#134e4a", "#042f2e"}},
    {"cyan", {"#ecfeff", "#cffafe", "#a5f3fc", "#67e8f9", "#22d3ee", "#06b6d4", "#0891b2", "#0e7490", "#155e75", "#164e63", "#083344"}},
    {"sky", {"#f0f9ff", "#e0f2fe", "#bae6fd", "#7dd3fc", "#38bdf8", "#0ea5e9", "#0284c7", "#0369a1", "#075985", "#0c4a6e", "#082f49"}},
    {"blue", {"#eff6ff", "#dbeafe", "#bfdbfe", "#93c5fd", "#60a5fa", "#3b82f6", "#2563eb", "#1d4ed8", "#1e40af", "#1e3a8a", "#172554"}},
    {"indigo", {"#eef2ff", "#e0e7ff", "#c7d2fe", "#a5b4fc", "#818cf8", "#6366f1", "#4f46e5", "#4338ca", "#3730a3", "#312e81", "#1e1b4b"}},
    {"violet", {"#f5f3ff", "#ede9fe", "#ddd6fe", "#c4b5fd", "#a78bfa", "#8b5cf6", "#7c3aed", "#6d28d9", "#5b21b6", "#4c1d95", "#2e1065"}},
    {"purple", {"#faf5ff", "#f3e8ff", "#e9d5ff", "#d8b4fe", "#c084fc", "#a855f7", "#9333ea", "#7e22ce", "#6b21a8", "#581c87", "#3b0764"}},
    {"fuchsia", {"#fdf4ff", "#fae8ff", "#f5d0fe", "#f0abfc", "#e879f9", "#d946ef", "#c026d3", "#a21caf", "#86198f", "#701a75", "#4a044e"}},
    {"pink", {"#fdf2f8", "#fce7f3", "#fbcfe8", "#f9a8d4", "#f472b6", "#ec4899", "#db2777", "#be185d", "#9d174d", "#831843", "#500724"}},
    {"rose", {"#fff1f2", "#ffe4e6", "#fecdd3", "#fda4af", "#fb7185", "#f43f5e", "#e11d48", "#be123c", "#9f1239", "#881337", "#4c0519"}},
};

/* The app's own colours, set once at start-up from [ui.colors]. The UI runs
 * on one thread, and the list only grows. */
typedef struct {
    /* Room for 47 characters and the zero byte; __vesk_ui_define_color turns longer names away
       instead of cutting them. */
    char name[48];
    char value[32];
} TwNamed;

#define TW_MAX_NAMED 64
static TwNamed tw_named[TW_MAX_NAMED];
static int tw_named_count;

/* A colour value as CSS accepts it: "#" and 3, 4, 6 or 8 hex digits. Anything
 * else (a value that could close the rule) is refused. */
static int tw_is_hex_colour(const char *v) {
    if (!v || v[0] != '#') return 0;
    size_t n = strlen(v + 1);
    if (n != 3 && n != 4 && n != 6 && n != 8) return 0;
    for (size_t i = 1; i <= n; ++i) {
        if (!isxdigit((unsigned char)v[i])) return 0;
    }
    return 1;
}

/* Limits names to what a class list can carry: white space would split the class in tw_each, and a
   colon would be taken for a variant prefix. The empty name is refused too. The cast is needed
   because isalnum is undefined for negative char values. */
static int tw_is_name(const char *s) {
    if (!*s) return 0;
    for (; *s; ++s) {
        if (!isalnum((unsigned char)*s) && *s != '-' && *s != '_') return 0;
    }
    return 1;
}

void __vesk_ui_define_color(const char *name, const char *value) {
    /* A bad name or value is dropped without a message. The length tests use >= so that the zero
       byte still fits, which the strcpy calls below rely on. */
    if (!name || !value || !tw_is_name(name) || strlen(name) >= sizeof tw_named[0].name) return;
    if (!tw_is_hex_colour(value) || strlen(value) >= sizeof tw_named[0].value) return;
    /* Defining a name again replaces its value in place and takes no new slot. This search comes
       before the test for a full table, so known names can still be changed when all 64 slots are
       in use. */
    for (int i = 0; i < tw_named_count; ++i) {
        if (strcmp(tw_named[i].name, name) == 0) {
            strcpy(tw_named[i].value, value);
            return;
        }
    }
    if (tw_named_count == TW_MAX_NAMED) return;
    strcpy(tw_named[tw_named_count].name, name);
    strcpy(tw_named[tw_named_count].value, value);
    ++tw_named_count;
}

/* "emerald-500", "white", "[#ff0000]", a defined name; copies the CSS colour
 * into out (at least 32 bytes). */
static int tw_colour(const char *spec, char *out) {
    /* The fixed names come first, so a defined colour called "white", "black" or "transparent" has
       no effect. "transparent" is the one result that does not start with '#', which tw_pass_pango
       checks for. */
    if (strcmp(spec, "white") == 0) return strcpy(out, "#ffffff"), 1;
    if (strcmp(spec, "black") == 0) return strcpy(out, "#000000"), 1;
    if (strcmp(spec, "transparent") == 0) return strcpy(out, "transparent"), 1;
    size_t n = strlen(spec);
    /* The brackets are stripped into a local buffer before the hex test: "[#ff0000]" has n = 9, so
       7 characters are copied. The bound n - 2 < 32 leaves room for the zero byte. */
    if (n > 2 && spec[0] == '[' && spec[n - 1] == ']' && n - 2 < 32) {
        char inner[32];
        memcpy(inner, spec + 1, n - 2);
        inner[n - 2] = '\0';
        if (!tw_is_hex_colour(inner)) return 0;
        strcpy(out, inner);
        return 1;
    }
    /* Defined names are looked up before the palette, so an app that defines "blue-500" replaces
       the palette's own colour. */
    for (int i = 0; i < tw_named_count; ++i) {
        if (strcmp(tw_named[i].name, spec) == 0) return strcpy(out, tw_named[i].value), 1;
    }
    /* The last dash parts family from shade, as in "emerald" and "500". A name without a dash
       cannot be a palette colour. */
    const char *dash = strrchr(spec, '-');
    if (!dash) return 0;
    size_t family = (size_t)(dash - spec);
    for (size_t f = 0; f < sizeof kPalette / sizeof kPalette[0]; ++f) {
        /* The length is compared as well as the characters, because strncmp alone would let
           "gre-500" match "green". */
        if (strlen(kPalette[f].name) != family || strncmp(kPalette[f].name, spec, family) != 0) continue;
        for (int s = 0; s < TW_SHADES; ++s) {
            if (strcmp(kShades[s], dash + 1) == 0) return strcpy(out, kPalette[f].hex[s]), 1;
        }
    }
    return 0;
}

/* ---- sizes ---- */

/* A spacing step in pixels: "4" is 16px, "0.5" 2px, "px" 1px, "[12px]" 12. */
static int tw_spacing(const char *s, int *px) {
    if (strcmp(s, "px") == 0) return *px = 1, 1;
    size_t n = strlen(s);
    /* At least five characters, so that "[1px]" is the shortest form and "[px]" without a number
       is refused. */
    if (n > 4 && s[0] == '[' && strcmp(s + n - 3, "px]") == 0) {
        char *end = NULL;
        long v = strtol(s + 1, &end, 10);
        /* The number must end exactly where "px]" begins, which refuses "[1.5px]". A value too
           large for long comes back from strtol as LONG_MAX and fails the upper bound. */
        if (end != s + n - 3 || v < 0 || v > 4096) return 0;
        return *px = (int)v, 1;
    }
    /* strtod would also take a sign, leading blanks, "inf" and "nan"; asking for a digit first
       keeps those out. */
    if (!isdigit((unsigned char)s[0])) return 0;
    char *end = NULL;
    double v = strtod(s, &end);
    /* 1024 steps are 4096px, the same ceiling as the bracket form. The conversion that follows
       cuts off fractions: "0.3" is 1.2 and becomes 1px. */
    if (*end != '\0' || v < 0 || v > 1024) return 0;
    *px = (int)(v * 4.0);
    return 1;
}

/* The two tables are read with one index, so an entry must be added to both at the same place.
   When nothing matches, px is left unset and must not be read. */
static int tw_text_size(const char *s, int *px) {
    static const char *const names[] = {"xs", "sm", "base", "lg", "xl", "2xl", "3xl", "4xl", "5xl", "6xl", "7xl", "8xl", "9xl"};
    static const int sizes[] = {12, 14, 16, 18, 20, 24, 30, 36, 48, 60, 72, 96, 128};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        if (strcmp(names[i], s) == 0) return *px = sizes[i], 1;
    }
    return 0;
}

/* The weight follows from the position in the list: "bold" is at index 6 and gives 700. Zero means
   no such weight, so callers use the result as a condition too. */
static int tw_weight(const char *s) {
    static const char *const names[] = {"thin", "extralight", "light", "normal", "medium", "semibold", "bold", "extrabold", "black"};
    for (int i = 0; i < 9; ++i) {
        if (strcmp(names[i], s) == 0) return (i + 1) * 100;
    }
    return 0;
}

/* rest is what follows "rounded", dash included: plain "rounded" leaves "" and gives 4px,
   "rounded-lg" gives 8px. Other endings, such as "-t-lg", match nothing. */
static int tw_radius(const char *rest, int *px) {
    static const char *const names[] = {"", "-none", "-sm", "-md", "-lg", "-xl", "-2xl", "-3xl", "-full"};
    static const int sizes[] = {4, 0, 2, 6, 8, 12, 16, 24, 9999};
    for (int i = 0; i < 9; ++i) {
        if (strcmp(names[i], rest) == 0) return *px = sizes[i], 1;
    }
    return 0;
}

/* ---- one class into declarations ---- */

static void tw_decl(TwText *t, const char *property, const char *value) {
    tw_put(t, property);
    tw_put(t, ": ");
    tw_put(t, value);
    tw_put(t, "; ");
}

static void tw_px(TwText *t, const char *property, int px) {
    char v[32];
    snprintf(v, sizeof v, "%dpx", px);
    tw_decl(t, property, v);
}

static int starts(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

/* Box sides of a padding or margin class: "p-", "px-", "pt-" ... */
static int tw_sides(TwText *t, const char *cls, char letter, const char *property) {
    if (cls[0] != letter) return 0;
    static const char *const axes = "xytrbl";
    char axis = 0;
    const char *value;
    if (cls[1] == '-') {
        value = cls + 2;
    } else if (cls[1] && strchr(axes, cls[1]) && cls[2] == '-') {
        axis = cls[1];
        value = cls + 3;
    } else {
        return 0;
    }
    int px;
    /* Nothing has been written yet, so a value such as "auto" leaves t untouched and the caller
       can go on trying. */
    if (!tw_spacing(value, &px)) return 0;
    char name[32];
    const char *sides[4] = {NULL, NULL, NULL, NULL};
    switch (axis) {
        case 0: sides[0] = "top", sides[1] = "right", sides[2] = "bottom", sides[3] = "left"; break;
        case 'x': sides[0] = "left", sides[1] = "right"; break;
        case 'y': sides[0] = "top", sides[1] = "bottom"; break;
        case 't': sides[0] = "top"; break;
        case 'r': sides[0] = "right"; break;
        case 'b': sides[0] = "bottom"; break;
        case 'l': sides[0] = "left"; break;
        default: return 0;
    }
    /* sides is filled from the front, so the first null ends the list. "px-4" writes padding-left:
       16px and padding-right: 16px. */
    for (int i = 0; i < 4 && sides[i]; ++i) {
        snprintf(name, sizeof name, "%s-%s", property, sides[i]);
        tw_px(t, name, px);
    }
    return 1;
}

/* Appends the declarations for one class without its variant, or nothing when it is unknown.
   Declarations keep the order of the class list, and in CSS the later one wins: "p-4 pt-2" ends
   with a top padding of 8px, "pt-2 p-4" with 16px. */
static void tw_class_css(TwText *t, const char *cls) {
    char colour[32];
    int px;
    if (starts(cls, "bg-") && tw_colour(cls + 3, colour)) {
        tw_decl(t, "background-color", colour);
        /* CSS paints a background image over the background colour, so an image set by a theme
           would hide the colour unless it is removed. */
        tw_decl(t, "background-image", "none");
        return;
    }
    if (starts(cls, "text-")) {
        if (tw_text_size(cls + 5, &px)) { tw_px(t, "font-size", px); return; }
        if (tw_colour(cls + 5, colour)) { tw_decl(t, "color", colour); return; }
        return;
    }
    if (starts(cls, "font-")) {
        int w = tw_weight(cls + 5);
        if (w) {
            char v[16];
            snprintf(v, sizeof v, "%d", w);
            { tw_decl(t, "font-weight", v); return; }
        }
        if (strcmp(cls + 5, "mono") == 0) { tw_decl(t, "font-family", "monospace"); return; }
        if (strcmp(cls + 5, "serif") == 0) { tw_decl(t, "font-family", "serif"); return; }
        if (strcmp(cls + 5, "sans") == 0) { tw_decl(t, "font-family", "sans-serif"); return; }
        return;
    }
    if (strcmp(cls, "italic") == 0) { tw_decl(t, "font-style", "italic"); return; }
    if (starts(cls, "rounded") && tw_radius(cls + 7, &px)) { tw_px(t, "border-radius", px); return; }
    /* CSS borders have the style "none" by default, which makes the width count as zero, so width
       and style are set together. */
    if (strcmp(cls, "border") == 0) {
        tw_decl(t, "border-width", "1px");
        { tw_decl(t, "border-style", "solid"); return; }
    }
    if (starts(cls, "border-")) {
        if (tw_colour(cls + 7, colour)) { tw_decl(t, "border-color", colour); return; }
        /* tw_spacing only checks the number here and its px is not used: border widths are pixels,
           not steps of four, so "border-2" gives 2px and not 8px. The digit test leaves out "px"
           and the bracket form, which tw_spacing would accept. */
        if (tw_spacing(cls + 7, &px) && isdigit((unsigned char)cls[7])) {
            tw_decl(t, "border-style", "solid");
            char v[16];
            snprintf(v, sizeof v, "%spx", cls + 7);
            { tw_decl(t, "border-width", v); return; }
        }
        return;
    }
    if (starts(cls, "opacity-")) {
        char *end = NULL;
        long v = strtol(cls + 8, &end, 10);
        /* The class counts in percent, CSS from 0 to 1: "opacity-50" becomes 0.50. */
        if (*end || v < 0 || v > 100) return;
        char text[16];
        snprintf(text, sizeof text, "%.2f", (double)v / 100.0);
        { tw_decl(t, "opacity", text); return; }
    }
    /* A width class sets a minimum: "w-4" and "min-w-4" both give min-width: 16px. */
    if (starts(cls, "w-") && tw_spacing(cls + 2, &px)) { tw_px(t, "min-width", px); return; }
    if (starts(cls, "h-") && tw_spacing(cls + 2, &px)) { tw_px(t, "min-height", px); return; }
    if (starts(cls, "min-w-") && tw_spacing(cls + 6, &px)) { tw_px(t, "min-width", px); return; }
    if (starts(cls, "min-h-") && tw_spacing(cls + 6, &px)) { tw_px(t, "min-height", px); return; }
    if (tw_sides(t, cls, 'p', "padding")) return;
    if (tw_sides(t, cls, 'm', "margin")) return;
    if (strcmp(cls, "shadow") == 0 || starts(cls, "shadow-")) {
        { tw_decl(t, "box-shadow", "0 1px 3px rgba(0,0,0,0.3)"); return; }
    }
}

/* Splits a class list at white space, calling f for each class and each
 * variant prefix ("hover:") it finds. */
typedef void (*TwEach)(void *ctx, const char *variant, const char *cls);

/* f gets pointers into the local buffer cls, valid only during the call; variant is "" and not
   null for a plain class. A null list calls f not at all. */
static void tw_each(const char *classes, void *ctx, TwEach f) {
    if (!classes) return;
    const char *p = classes;
    char cls[128];
    while (*p) {
        while (*p && isspace((unsigned char)*p)) ++p;
        const char *start = p;
        while (*p && !isspace((unsigned char)*p)) ++p;
        size_t n = (size_t)(p - start);
        /* n is 0 after trailing white space. A class of 128 characters or more is skipped whole,
           and p already stands behind it, so the loop moves on. */
        if (n == 0 || n >= sizeof cls) continue;
        memcpy(cls, start, n);
        cls[n] = '\0';
        /* Splits at the last colon, so "md:hover:p-4" has the variant "md:hover". Both users of
           variants compare the whole prefix, so stacked prefixes match nothing. */
        char *colon = strrchr(cls, ':');
        if (colon) {
            *colon = '\0';
            f(ctx, cls, colon + 1);
        } else {
            f(ctx, "", cls);
        }
    }
}

typedef struct {
    TwText *text;
    const char *variant; /* the variant this pass collects */
} TwPass;

static void tw_pass_css(void *ctx, const char *variant, const char *cls) {
    TwPass *pass = ctx;
    if (strcmp(variant, pass->variant) == 0) tw_class_css(pass->text, cls);
}

/* CSS rules for the selector: the plain classes, then the hover, focus,
 * active and disabled variants as pseudo-classes. The selector comes from the
 * runtime (a widget name it made), never from the program. */
char *__vesk_ui_tw_css(const char *selector, const char *classes) {
    static const char *const variants[][2] = {
        {"", ""}, {"hover", ":hover"}, {"focus", ":focus"}, {"active", ":active"}, {"disabled", ":disabled"}};
    TwText out = {0};
    /* The class list is walked once per variant, which gathers each variant's declarations into
       one rule. Pseudo-class rules weigh the same in CSS, so the later one wins: for a disabled
       widget under the pointer, the disabled rule beats the hover rule. */
    for (size_t v = 0; v < sizeof variants / sizeof variants[0]; ++v) {
        TwText decls = {0};
        TwPass pass = {&decls, variants[v][0]};
        tw_each(classes, &pass, tw_pass_css);
        /* A variant without declarations gets no rule, and its decls.data is still null, which
           tw_put could not take. */
        if (decls.len > 0) {
            tw_put(&out, selector ? selector : "*");
            tw_put(&out, variants[v][1]);
            tw_put(&out, " { ");
            tw_put(&out, decls.data);
            tw_put(&out, "}\n");
        }
        free(decls.data);
    }
    return tw_take(&out);
}

/* ---- Pango attributes for a label's text ---- */

static void tw_pass_pango(void *ctx, const char *variant, const char *cls) {
    TwText *t = ctx;
    /* A span's attributes are fixed text with no hover or focus state, so classes with a variant
       are passed over. */
    if (*variant) return;
    char colour[32];
    char attr[96];
    int px;
    /* The '#' test keeps "transparent" out of the foreground attribute; that class then fails the
       size test as well and adds nothing. */
    if (starts(cls, "text-") && tw_colour(cls + 5, colour) && colour[0] == '#') {
        snprintf(attr, sizeof attr, " foreground=\"%s\"", colour);
        tw_put(t, attr);
    } else if (starts(cls, "text-") && tw_text_size(cls + 5, &px)) {
        /* "text-sm" is 14px, so 14 * 768 = 10752, which is 10.5pt in units of 1/1024 point. */
        snprintf(attr, sizeof attr, " size=\"%d\"", px * 768); /* 1px is 0.75pt, in Pango units */
        tw_put(t, attr);
    } else if (starts(cls, "font-") && tw_weight(cls + 5)) {
        snprintf(attr, sizeof attr, " weight=\"%d\"", tw_weight(cls + 5));
        tw_put(t, attr);
    } else if (strcmp(cls, "font-mono") == 0) {
        tw_put(t, " font_family=\"monospace\"");
    } else if (strcmp(cls, "italic") == 0) {
        tw_put(t, " style=\"italic\"");
    } else if (strcmp(cls, "underline") == 0) {
        tw_put(t, " underline=\"single\"");
    } else if (strcmp(cls, "line-through") == 0) {
        tw_put(t, " strikethrough=\"true\"");
    }
}

/* The attributes of a <span> (leading blank before each), empty when the
 * classes ask for nothing Pango shows. */
char *__vesk_ui_tw_pango(const char *classes) {
    TwText out = {0};
    tw_each(classes, &out, tw_pass_pango);
    return tw_take(&out);
}

/* ---- the box orientation a class list asks for ---- */

static void tw_pass_kind(void *ctx, const char *variant, const char *cls) {
    int *kind = ctx;
    if (*variant) return;
    /* Among classes that name a direction the last one wins. The reverse forms give only the
       orientation; the reversed order is not reported. */
    if (strcmp(cls, "flex-col") == 0 || strcmp(cls, "flex-col-reverse") == 0) *kind = 1;
    if (strcmp(cls, "flex-row") == 0 || strcmp(cls, "flex-row-reverse") == 0 || strcmp(cls, "inline-flex") == 0) *kind = 2;
    /* Plain "flex" counts only while nothing is set, so "flex flex-col" and "flex-col flex" both
       give 1. */
    if (strcmp(cls, "flex") == 0 && *kind == 0) *kind = 2;
}

/* 1 for a column, 2 for a row, 0 when the classes say neither. */
int32_t __vesk_ui_tw_kind(const char *classes) {
    int kind = 0;
    tw_each(classes, &kind, tw_pass_kind);
    return kind;
}

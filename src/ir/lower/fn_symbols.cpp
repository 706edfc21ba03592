/*
 * Decides which symbol a function gets in the lowered module and turns that symbol back into the
 * source name. ModuleLowerer::fn_symbol tests the name against the reserved set, then against the
 * lowerer's own tables, and adds the prefix only when the tables show a program function that
 * carries no other symbol. The free functions keep no state; adding and stripping share one prefix
 * constant, so the two directions stay in step.
 */
#include "ir/lower/fn_symbols.h"

#include "ir/lower/module_lowerer.h"

#include <algorithm>
#include <array>

namespace vevez::ir {

namespace {

constexpr std::string_view kPrefix = "vesk.";

// The C library and math functions that generated code, the prelude or the
// runtime call, with the common ones around them. Sorted, for the search.
constexpr std::array<std::string_view, 140> kCNames{
    "abort",   "abs",      "access",    "acos",    "asin",    "atan",    "atan2",        "atexit",  "atof",
    "atoi",    "atol",     "atoll",     "calloc",  "cbrt",    "ceil",    "chdir",        "clock",   "clock_gettime",
    "close",   "closedir", "cos",       "cosh",    "dup",     "dup2",    "execv",        "execvp",  "exit",
    "exp",     "fabs",     "fclose",    "fdopen",  "feof",    "ferror",  "fflush",       "fgetc",   "fgets",
    "fileno",  "floor",    "fmax",      "fmin",    "fmod",    "fopen",   "fork",         "fprintf", "fputc",
    "fputs",   "fread",    "free",      "freopen", "fscanf",  "fseek",   "fstat",        "ftell",   "fwrite",
    "getc",    "getchar",  "getcwd",    "getenv",  "getline", "getpid",  "gettimeofday", "isalnum", "isalpha",
    "isatty",  "isdigit",  "isspace",   "kill",    "labs",    "llabs",   "log",          "log10",   "log2",
    "lseek",   "malloc",   "memchr",    "memcmp",  "memcpy",  "memmove", "memset",       "mkdir",   "nanosleep",
    "open",    "opendir",  "perror",    "pipe",    "poll",    "popen",   "pow",          "printf",  "putchar",
    "puts",    "qsort",    "raise",     "rand",    "read",    "readdir", "realloc",      "remove",  "rename",
    "rmdir",   "round",    "select",    "setenv",  "signal",  "sin",     "sinh",         "sleep",   "snprintf",
    "socket",  "sprintf",  "sqrt",      "srand",   "stat",    "strcat",  "strchr",       "strcmp",  "strcpy",
    "strcspn", "strdup",   "strerror",  "strlen",  "strncmp", "strncpy", "strrchr",      "strstr",  "strtod",
    "strtol",  "strtoll",  "strtoul",   "system",  "tan",     "tanh",    "time",         "tolower", "toupper",
    "unlink",  "usleep",   "vsnprintf", "waitpid", "write",
};
// Binary search needs this order, so a name added out of place stops the build. So does an array
// size larger than the list: the spare entries would be empty views, which sort before "write".
static_assert(std::is_sorted(kCNames.begin(), kCNames.end()));

}  // namespace

bool is_c_library_name(std::string_view name) { return std::binary_search(kCNames.begin(), kCNames.end(), name); }

bool is_reserved_symbol(std::string_view name) { return name.starts_with("__vesk_") || is_c_library_name(name); }

// Prefixes without checking, so a second pass over "vesk.strlen" gives "vesk.vesk.strlen", and
// source_fn_name takes off just one prefix.
std::string user_fn_symbol(std::string_view name) { return std::string(kPrefix) + std::string(name); }

// The result is a view into the argument's characters, so the symbol's storage must outlive it.
// "vesk.strlen" gives "strlen"; a symbol without the prefix comes back whole.
std::string_view source_fn_name(std::string_view symbol) {
  return symbol.starts_with(kPrefix) ? symbol.substr(kPrefix.size()) : symbol;
}

std::string ModuleLowerer::fn_symbol(const std::string& name) const {
  // Externs are the C functions themselves; exported functions and those of
  // imported modules carry their package's symbol already.
  if (!is_reserved_symbol(name) || extern_index.contains(name) || exported_fns.contains(name)) return name;
  // A reserved name with no signature entry isn't renamed, so a call to `__vesk_input` that has
  // none keeps the runtime's symbol.
  if (!fn_signatures.contains(name)) return name;
  return user_fn_symbol(name);
}

}  // namespace vevez::ir

/*
 * Turns a C header into `export extern fun` declarations, leaving the parsing of C to gcc. The
 * command reads its flags, writes a one-line C file that includes the header, and runs gcc over it
 * twice: once for a listing of prototypes, once preprocessed for the typedefs. Each prototype line
 * that passes the filter then becomes a function with mapped types or a reason for leaving it out,
 * and the functions are printed sorted by name. The typedef table must be complete before the
 * listing is read, since a type is mapped through it. A declaration that cannot be mapped does not
 * stop the run; a failing gcc compile does.
 */
#include "cli/tools/cimport.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/output_guard.h"
#include "cli/tools/c_typedefs.h"
#include "lexer/lexer.h"
#include "support/file.h"
#include "support/process.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

void print(std::FILE* stream, std::string_view text) {
  // The length is passed on, so the view needs no terminating NUL.
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

// The result is a view into the caller's text, so that text has to outlive it.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kUsage =
    "vevez cimport — generate `extern fun` declarations from a C header\n"
    "\n"
    "  vevez cimport <header.h> [-o out.vesk] [-I<dir>] [--only <substr>] [-q]\n"
    "\n"
    "  <header.h>        system header (<stdio.h>) or a path to one\n"
    "  -o <file>         write there instead of stdout\n"
    "  -I<dir>           extra include directory, passed to the C compiler\n"
    "  --only <substr>   keep only declarations from files matching this\n"
    "  -q                do not report skipped declarations\n"
    "\n"
    "The header is parsed by the C compiler itself (`gcc -aux-info`), so macros,\n"
    "typedefs and nested includes are already resolved. Declarations whose types\n"
    "have no faithful Vesk equivalent are reported and left out, never guessed.\n"
    "\n"
    "  vevez cimport math.h --only mathcalls -o math_ffi.vesk\n"
    "  vevez cimport ./vendor/mylib.h -I./vendor -o mylib.vesk\n"
    "\n";

// Limits the report when -v is not given: with 25 skipped declarations, 20 are listed and the last
// line says 5 more.
constexpr size_t kReportedSkips = 20;

struct Options {
  std::string header;
  bool has_header = false;
  std::optional<std::string> output;
  std::vector<std::string> includes;
  std::string only;
  bool quiet = false;
  bool verbose = false;  // report every skipped declaration, not the first few
};

// A repeated -o, --only or header replaces the earlier one, while -I adds up. The word after -o or
// --only is taken as its value even when it starts with a dash.
Result<Options> read_options(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (i + 1 >= args.size()) return err("-o needs a path");
      o.output = args[++i];
    } else if (a == "--only") {
      if (i + 1 >= args.size()) return err("--only needs a substring");
      o.only = args[++i];
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      // Only the joined form `-I<dir>` is accepted; a bare `-I` is too short for this branch and
      // ends as an unknown flag. The prefix is kept here and cut off in run_compiler.
      o.verbose = true;
    } else if (a.size() >= 3 && a.starts_with("-I")) {
      o.includes.push_back(a);
    } else if (a.starts_with("-")) {
      return err("unknown flag: " + a);
    } else {
      o.header = a;
      o.has_header = true;
    }
  }
  if (!o.has_header) return err("missing <header.h>");
  return o;
}

// A private folder for the compiler's files, removed on every path out.
class ScratchDir {
 public:
  // mkdtemp replaces the X's inside `templ` itself, so the string must be writable and holds the
  // real folder name afterwards.
  static Result<ScratchDir> create() {
    std::string templ = file::temp_dir();
    if (templ.back() != '/') templ += '/';
    templ += "vesk_cimport_XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
      return err(file::temp_dir() + ": " + std::error_code(errno, std::generic_category()).message());
    }
    return ScratchDir(std::move(templ));
  }
  // The source path is cleared explicitly because a moved-from string may keep its text, and then
  // two destructors would remove the same folder, the first while it is still in use.
  ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor; the
    // failure is ignored.
    fs::remove_all(path_, ec);
  }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Relative paths are the user's, from the working directory; the compiler
// would otherwise look for a quoted header beside the temporary C file.
std::string from_working_dir(const std::string& path) {
  if (path.starts_with("/")) return path;
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  // In /work, `./vendor/mylib.h` becomes `/work/vendor/mylib.h`. When the working directory cannot
  // be had, the path is returned as given.
  return ec ? path : abs.lexically_normal().string();
}

// A file that exists from the working directory wins over a system header: `math.h` is quoted with
// its absolute path if there is one here, and otherwise becomes `<math.h>`, searched for along the
// include path. The caller must already have refused quotes and line breaks in the name.
std::string include_line(const std::string& header) {
  std::error_code ec;
  if (header.starts_with("/") || fs::exists(header, ec)) return "#include \"" + from_working_dir(header) + "\"\n";
  return "#include <" + header + ">\n";
}

// Both members own their data, so they stay valid after the scratch folder is removed at the end
// of run_compiler.
struct CompilerOutput {
  std::string listing;
  CTypedefs typedefs;
};

Result<CompilerOutput> run_compiler(const Options& o) {
  auto dir = ScratchDir::create();
  if (!dir) return err("temp file: " + dir.error());
  const std::string c_path = dir->file("header.c"), aux_path = dir->file("header.aux"), o_path = dir->file("header.o");
  if (auto w = file::write(c_path, include_line(o.header)); !w) return err("temp file: " + w.error().message());

  process::Command cmd;
  // The listing is a by-product of a compile, hence `-c`; the object is not used and goes away
  // with the scratch folder.
  cmd.argv = {"gcc", "-aux-info", aux_path, "-c", c_path, "-o", o_path};
  for (const auto& inc : o.includes) cmd.argv.push_back("-I" + from_working_dir(inc.substr(2)));
  cmd.capture_stdout = cmd.capture_stderr = true;
  auto ran = process::run(cmd);
  if (!ran) return err("gcc not found (" + ran.error() + ") — cimport needs a C compiler on PATH");
  if (!ran->status.success()) {
    std::string lines;
    std::string_view rest = ran->err;
    // At most ten lines of gcc's messages are kept. When the last one has no newline, `nl` is
    // npos, substr takes the whole remainder, and the loop ends on the empty rest.
    for (int n = 0; n < 10 && !rest.empty(); ++n) {
      size_t nl = rest.find('\n');
      if (n > 0) lines += '\n';
      lines += rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    return err("gcc could not parse " + o.header + ":\n" + utf8::lossy(lines));
  }
  auto aux = file::read(aux_path);
  if (!aux) return err("reading gcc output: " + aux.error().message());
  CompilerOutput out{utf8::lossy(*aux), {}};
  // The listing names types as the header wrote them; the preprocessed header
  // says what its typedef names stand for. Without it the names stay unmapped.
  process::Command pre;
  // `-P` leaves out line markers. Their tokens would stand in front of a declaration, and
  // read_c_typedefs looks for `typedef` as its first word.
  pre.argv = {"gcc", "-E", "-P", c_path};
  for (const auto& inc : o.includes) pre.argv.push_back("-I" + from_working_dir(inc.substr(2)));
  pre.capture_stdout = pre.capture_stderr = true;
  if (auto expanded = process::run(pre); expanded && expanded->status.success()) {
    out.typedefs = read_c_typedefs(expanded->out);
  }
  return out;
}

bool is_ident_char(char32_t c) { return c == '_' || unicode::is_alphabetic(c) || unicode::is_numeric(c); }

// The run of identifier characters at the end of the head.
size_t name_start(std::string_view head) {
  // Walks back over code points rather than bytes, so a name with non-ASCII letters is not cut
  // inside a character. The result is a byte offset again: 5 for `int *foo`.
  std::vector<char32_t> chars = utf8::decode(head);
  size_t i = chars.size();
  while (i > 0 && is_ident_char(chars[i - 1])) --i;
  return utf8::byte_offset(head, i);
}

// A C type through its typedefs; a type without a counterpart is reported
// as written, with what its typedefs stand for beside it.
Result<std::string> map_through_typedefs(std::string_view c_type, CPosition where, const CTypedefs& typedefs) {
  const std::string expanded = expand_c_typedefs(c_type, typedefs);
  // The same words without typedefs: nothing was expanded.
  if (expanded == expand_c_typedefs(c_type, {})) return map_c_type(c_type, where);
  auto t = map_c_type(expanded, where);
  if (t) return t;
  const std::string written(trim(c_type));
  return err(std::string(where == CPosition::Parameter ? "parameter" : "return") + " type `" + written + "` (`" +
             expanded + "`)");
}

// One declaration: a function, or the reason it is left out.
Result<CFunction> read_declaration(std::string_view decl, const CTypedefs& typedefs) {
  // For `extern double pow (double, double);` the steps below leave the head `double pow` and the
  // parameters `double, double`; the name starts at byte 7 of the head, and what precedes it is
  // the return type.
  std::string_view text = decl;
  // Definitions carry their old-style parameter list as a trailing comment.
  if (text.ends_with("*/")) {
    size_t open = text.rfind("/*");
    if (open != std::string_view::npos) text = trim(text.substr(0, open));
  }
  while (text.ends_with(";")) text.remove_suffix(1);
  text = trim(text);
  if (text.starts_with("extern ")) text.remove_prefix(7);
  if (text.starts_with("static ")) return err("static: not visible outside its own file");
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return err("not a function declaration");
  // Searching from the end keeps nested parentheses inside the list: `int atexit (void (*)(void))`
  // yields `void (*)(void)`, which is then refused as a function pointer.
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos || close < open) return err("unterminated parameter list");
  const std::string_view head = trim(text.substr(0, open));
  const std::string_view params = trim(text.substr(open + 1, close - open - 1));
  const size_t at = name_start(head);
  CFunction f;
  f.name = std::string(trim(head.substr(at)));
  if (f.name.empty()) return err("could not read the function name");
  const std::string_view c_ret = trim(head.substr(0, at));
  // The expanded form is checked as well, because a typedef name for `void (*)(int)` shows its
  // parenthesis only after expansion.
  if (c_ret.find('(') != std::string_view::npos || expand_c_typedefs(c_ret, typedefs).find('(') != std::string::npos) {
    return err("function pointer in the signature");
  }
  auto ret = map_through_typedefs(c_ret, CPosition::Return, typedefs);
  if (!ret) return err(ret.error());
  f.ret = *ret;
  // Both `()` and `(void)` give a function without parameters.
  if (params.empty() || params == "void") return f;
  for (const auto& raw : split_c_params(params)) {
    const std::string_view p = trim(raw);
    if (p == "...") {
      f.variadic = true;
      continue;
    }
    if (p.find('(') != std::string_view::npos) return err("function pointer parameter");
    // A typedef of a function pointer is a function pointer too.
    if (expand_c_typedefs(p, typedefs).find('(') != std::string::npos) return err("function pointer parameter");
    auto t = map_through_typedefs(p, CPosition::Parameter, typedefs);
    if (!t) return err(t.error());
    f.params.push_back(*t);
  }
  return f;
}

}  // namespace

CListing read_prototype_listing(std::string_view listing, std::string_view only, const CTypedefs& typedefs) {
  CListing out;
  std::set<std::string, std::less<>> names;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t nl = listing.find('\n', pos);
    std::string_view line = listing.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? listing.size() : nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("/*")) continue;
    const size_t end = line.find("*/", 2);
    if (end == std::string_view::npos) continue;
    const std::string_view location = trim(line.substr(2, end - 2));
    const std::string_view decl = trim(line.substr(end + 2));
    if (decl.empty()) continue;
    // The filter looks at the whole text of the leading comment. What it drops counts neither as a
    // function nor as skipped.
    if (!only.empty() && location.find(only) == std::string_view::npos) continue;
    auto f = read_declaration(decl, typedefs);
    std::string_view shown = decl;
    if (shown.ends_with("*/") && shown.rfind("/*") != std::string_view::npos) {
      shown = trim(shown.substr(0, shown.rfind("/*")));
    }
    while (shown.ends_with(";")) shown.remove_suffix(1);
    // This comes before the name checks, so an unmappable declaration is reported even if its name
    // starts with an underscore.
    if (!f) {
      out.skipped.push_back({std::string(shown), f.error()});
      continue;
    }
    // Underscore names and repeats are dropped silently; for a repeated name the first readable
    // declaration stands.
    if (f->name.starts_with("_") || names.contains(f->name)) continue;
    // `export extern fun match(...)` would not parse: such a function cannot be declared.
    if (lookup_keyword(f->name)) {
      out.skipped.push_back({std::string(shown), "its name `" + f->name + "` is a keyword of the language"});
      continue;
    }
    // The name has to be recorded before the next line moves the function away.
    names.insert(f->name);
    out.functions.push_back(std::move(*f));
  }
  // Names are unique by now, so the order is fully determined and does not depend on the order of
  // the listing.
  std::sort(out.functions.begin(), out.functions.end(),
            [](const CFunction& a, const CFunction& b) { return a.name < b.name; });
  return out;
}

std::string cimport_text(std::string_view header, const CListing& listing) {
  std::string out = "// Generated by `vevez cimport " + std::string(header) + "`\n";
  out += "// Declarations only — link the library with `-l<name>` or `link \"file.c\"`.\n";
  out += "// Pointers to types Vesk does not model (FILE*, sqlite3*) become `long`\n";
  out += "// opaque handles: pass them back to C, never dereference them.\n";
  out += "// `char *` that C writes into or returns is `ptr<i8>`, not `string`: that\n";
  out += "// memory stays C's. `const char *` parameters are `string`; `void *` is `ptr<void>`.\n";
  out += "\n";
  for (const auto& f : listing.functions) {
    out += "export extern fun " + f.name + "(";
    for (size_t i = 0; i < f.params.size(); ++i) {
      if (i > 0) out += ", ";
      // Parameters are named by position: `pow` with two `double` parameters and a `double` result
      // prints as `export extern fun pow(double a0, double a1) : double`.
      out += f.params[i] + " a" + std::to_string(i);
    }
    if (f.variadic) out += f.params.empty() ? "..." : ", ...";
    out += ") : " + f.ret + "\n";
  }
  return out;
}

Result<int> cimport_command(const std::vector<std::string>& args) {
  // Help is recognised only as the first argument, so a header called plain `help` cannot come
  // first.
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    print(stdout, kUsage);
    return 0;
  }
  auto options = read_options(args);
  if (!options) return err(options.error());
  const Options& o = *options;
  // The header goes into an #include line; these would end or extend it.
  if (o.header.find_first_of("\"<>\n\r") != std::string::npos) {
    return err("the header name cannot hold quotes, angle brackets or line breaks");
  }
  if (o.output) {
    // Done before gcc starts, so a refused output path costs no compile.
    if (auto fresh = check_output_not_input(*o.output, {o.header}); !fresh) return err(fresh.error());
  }
  auto compiled = run_compiler(o);
  if (!compiled) return err(compiled.error());
  const CListing listing = read_prototype_listing(compiled->listing, o.only, compiled->typedefs);
  const std::string text = cimport_text(o.header, listing);

  if (!o.output) {
    print(stdout, text);
    // Flushed so that, on a shared terminal, the declarations appear before the report on stderr.
    std::fflush(stdout);
  } else {
    if (auto w = file::replace(*o.output, text); !w) return err("write " + *o.output + ": " + w.error().message());
    if (!o.quiet) {
      print(stderr, "wrote " + *o.output + " (" + std::to_string(listing.functions.size()) + " functions)\n");
    }
  }
  // The report goes to stderr, so redirected output holds declarations only. Skipped declarations
  // do not change the exit code.
  if (!o.quiet && !listing.skipped.empty()) {
    const size_t skipped = listing.skipped.size();
    // The total is skipped plus written: 12 skipped and 28 written read as `12 of 40`. Silently
    // dropped names are not in it.
    std::string report = "\n" + std::to_string(skipped) + " of " + std::to_string(skipped + listing.functions.size()) +
                         " declarations skipped (unmapped C types):\n";
    const size_t shown = o.verbose ? skipped : std::min(skipped, kReportedSkips);
    for (size_t i = 0; i < shown; ++i) {
      report += "  " + listing.skipped[i].declaration + "  — " + listing.skipped[i].reason + "\n";
    }
    if (skipped > shown) {
      report += "  … and " + std::to_string(skipped - shown) + " more\n";
    }
    print(stderr, report);
  }
  return 0;
}

}  // namespace vevez

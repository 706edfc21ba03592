// The fixed blocks of every generated program: the runtime (window, handler
// table, router state and their functions), the markup escape and image
// functions a page may need, and the dev-state block.
#include <string>

#include "jsx/chars.h"
#include "jsx/emit_program.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

// Returns the fixed runtime text, then the escape and image functions only if ctx recorded a need
// for them.
std::string runtime_block(const EmitCtx& ctx) {
  // In this text a handler's widget id and closure share one index in __h_ids and __h_runs, so
  // both arrays must be changed together. __dispatch scans to the end and keeps the last match:
  // with ids 3, 5, 3 an event 3 runs the closure at index 2, so a later __on for the same id wins.
  // An unknown id does nothing.
  std::string out = R"(
// ---- runtime: the window, the handler table, the router ----
long app = 0
int[] __h_ids = []
(fun() : void)[] __h_runs = []
string __route = "/"
string[] __route_stack = []

fun __on(int id, fun() : void run) : int {
    __h_ids.push(id)
    __h_runs.push(run)
    return id
}

fun __dispatch(int ev) : void {
    long found = -1
    for (long i in 0..__h_ids.len()) {
        if (__h_ids[i] == ev) { found = i }
    }
    if (found >= 0) {
        fun() : void handler = __h_runs[found]
        handler()
    }
}

// Drop handlers whose widgets a rebuilt region took away.
fun __prune() : void {
    int[] ids = []
    (fun() : void)[] runs = []
    for (long i in 0..__h_ids.len()) {
        if (widget_exists(app, __h_ids[i]) == 1) {
            ids.push(__h_ids[i])
            runs.push(__h_runs[i])
        }
    }
    __h_ids = ids
    __h_runs = runs
}

fun __route_push(string path) : void {
    __route_stack.push(__route)
    __route = path
}

fun __route_back() : void {
    if (__route_stack.len() > 0) {
        __route = pop(__route_stack)
    }
}

fun __bool_to_int(bool b) : int {
    if (b) { return 1 }
    return 0
}

fun __not_to_int(bool b) : int {
    if (b) { return 0 }
    return 1
}

)";
  if (ctx.ui_names.count("markup_escape")) {
    out += "/// a value inside markup: text made safe\n";
    out += "fun __esc<T>(T v) : string { return markup_escape(\"${v}\") }\n\n";
  }
  // A web address is fetched in a spawned task, and the picture is set from a handler registered
  // under the id that task_watch returns. A failed download yields an empty path and leaves the
  // image unset.
  if (ctx.runtime_helpers.count("image_src")) {
    out += R"(/// a picture from the web, kept in ~/.cache/vesk/images between runs
fun __fetch_image(string url) : string {
    string path = image_cache_path(url)
    if (exists(path)) { return path }
    if (ok(download(url, path))) { return path }
    return ""
}

/// what an <img src> shows: a file now, a URL when it arrives
fun __image_src(int id, string src) : void {
    if (src.starts_with("http://") || src.starts_with("https://")) {
        auto task = spawn __fetch_image(src)
        __on(task_watch(app, task), fun() : void {
            string path = await task
            if (path != "") { set_image_file(app, id, path, 0, 0) }
        })
    } else if (src != "") {
        set_image_file(app, id, src, 0, 0)
    }
}

fun __image_src_of(long a, int id, string src) : void { __image_src(id, src) }

)";
  }
  return out;
}

namespace {

// Values of these types are saved without escaping, since their text holds no tab, bar or newline.
bool plain_type(std::string_view t) { return t == "int" || t == "long" || t == "bool" || t == "double"; }

// Builds the expression that turns saved text v back into a value. The last line serves bool, the
// one type left, as callers pass only plain types and string.
std::string conversion(std::string_view type, const std::string& v) {
  if (type == "int") return "(atoll(" + v + ") as int)";
  if (type == "long") return "atoll(" + v + ")";
  if (type == "double") return "atof(" + v + ")";
  if (type == "string") return "__dev_unesc(" + v + ")";
  return "(" + v + " == \"1\" || " + v + " == \"true\")";
}

// The struct of an array type whose fields the block can write, if any.
const NamePairs* savable_struct(const EmitCtx& ctx, std::string_view element) {
  auto found = ctx.struct_fields.find(element);
  if (found == ctx.struct_fields.end() || found->second.empty()) return nullptr;
  // One field of another type rules out the whole struct, because a row must hold every field to
  // be rebuilt.
  for (const auto& field : found->second) {
    if (!plain_type(field.second) && field.second != "string") return nullptr;
  }
  return &found->second;
}

// Appends one variable's code to both save and load, which must agree on the format: name, tab,
// value, newline. An int count of 3 is saved as count, a tab and 3. A type that fits no case adds
// nothing to either, so that variable keeps its initial value after a reload.
void entry_lines(const EmitCtx& ctx, const std::string& n, std::string_view type, std::string& save,
                 std::string& load) {
  if (plain_type(type)) {
    save += "    out = out + \"" + n + "\\t\" + \"${" + n + "}\" + \"\\n\"\n";
    load += "        if (k == \"" + n + "\") { string vv = v  " + n + " = " + conversion(type, "vv") + " }\n";
    return;
  }
  if (type == "string") {
    save += "    out = out + \"" + n + "\\t\" + __dev_esc(" + n + ") + \"\\n\"\n";
    load += "        if (k == \"" + n + "\") { string vv = v  " + n + " = __dev_unesc(vv) }\n";
    return;
  }
  if (!type.ends_with("[]")) return;
  std::string e(type.substr(0, type.size() - 2));
  if (plain_type(e) || e == "string") {
    save += "    out = out + \"" + n + "\\t\"\n";
    // Every element is followed by a bar, so 1 and 2 become 1|2| and the loader skips the empty
    // piece after the last bar.
    save += "    for (" + e + " x in " + n + ") { out = out + " + (e == "string" ? "__dev_esc(x)" : "\"${x}\"") +
            " + \"|\" }\n";
    save += "    out = out + \"\\n\"\n";
    load += "        if (k == \"" + n + "\") { string vv = v  " + e + "[] xs = []\n";
    load += "            for (string p in split(vv, \"|\")) { if (p != \"\") { string pp = p  xs = push(xs, " +
            conversion(e, "pp") + ") } }\n";
    load += "            " + n + " = xs }\n";
    return;
  }
  const NamePairs* fields = savable_struct(ctx, e);
  if (!fields) return;
  save += "    out = out + \"" + n + "\\t\"\n";
  // Fields are separated by bars and each row ends in a tab. String fields are escaped, so these
  // separators cannot occur inside a value.
  save += "    for (" + e + " x in " + n + ") { out = out + " + join(dev_save_fields(*fields), " + \"|\" + ") +
          " + \"\\t\" }\n";
  save += "    out = out + \"\\n\"\n";
  std::vector<std::string> inits;
  for (size_t i = 0; i < fields->size(); ++i) {
    // The column number is the field's position, which matches the save side because
    // dev_save_fields walks the same list. Fields id (int) and title (string) read fs[0] through
    // atoll and fs[1] through __dev_unesc.
    const auto& [name, ftype] = (*fields)[i];
    std::string column = "fs[" + std::to_string(i) + "]";
    inits.push_back(name + ": " + conversion(ftype, column));
  }
  load += "        if (k == \"" + n + "\") { string vv = v  " + e + "[] xs = []\n";
  load += "            for (string row in split(vv, \"\\t\")) {\n";
  load += "                if (row == \"\") { continue }\n";
  load += "                string[] fs = split(row, \"|\")\n";
  // A row with too few columns is skipped, which keeps the indexing below within range.
  load += "                if (len(fs) < " + std::to_string(fields->size()) + ") { continue }\n";
  load += "                xs = push(xs, " + e + " { " + join(inits, ", ") + " }) }\n";
  load += "            " + n + " = xs }\n";
}

}  // namespace

// Builds the save and load functions from ctx.dev_state. The list is copied because the current
// route is added as one more string entry when the program has routes.
std::string dev_state_block(const EmitCtx& ctx, bool has_routes) {
  NamePairs entries = ctx.dev_state;
  if (has_routes) entries.emplace_back("__route", "string");
  std::string save, load;
  for (const auto& [name, type] : entries) {
    // entry_lines compares type names exactly, so blanks around them must go first.
    std::string t(trim(type));
    entry_lines(ctx, name, t, save, load);
  }
  // __dev_esc rewrites the backslash and the three separators, and __dev_unesc reverses it: a|b is
  // stored as a\pb. A backslash at the very end of the text is kept as it is.
  std::string out = R"(
// ---- vevez native dev: the state across a reload ----
extern fun atoll(string s) : long
extern fun atof(string s) : double

fun __dev_esc(string s) : string {
    string out = ""
    for (long i in 0..s.len()) {
        string c = s.substring(i, i + 1)
        if (c == "\\") {
            out = out + "\\\\"
        } else if (c == "\n") {
            out = out + "\\n"
        } else if (c == "\t") {
            out = out + "\\t"
        } else if (c == "|") {
            out = out + "\\p"
        } else {
            out = out + c
        }
    }
    return out
}

fun __dev_unesc(string s) : string {
    string out = ""
    long i = 0
    while (i < s.len()) {
        string c = s.substring(i, i + 1)
        if (c == "\\" && i + 1 < s.len()) {
            string d = s.substring(i + 1, i + 2)
            if (d == "n") {
                out = out + "\n"
            } else if (d == "t") {
                out = out + "\t"
            } else if (d == "p") {
                out = out + "|"
            } else {
                out = out + d
            }
            i = i + 2
        } else {
            out = out + c
            i = i + 1
        }
    }
    return out
}

fun __dev_save() : void {
    string out = ""
)";
  // The text above ends inside __dev_save, just after its out variable is declared, and the save
  // lines append to that variable.
  out += save;
  out += "    write_file(\".vesk/dev-state\", out)\n";
  out += "}\n\n";
  out += "fun __dev_load() : void {\n";
  out += "    if (!file_exists(\".vesk/dev-state\")) { return }\n";
  out += "    string text = read_file(\".vesk/dev-state\")\n";
  out += "    for (string line in split(text, \"\\n\")) {\n";
  out += "        long at = index_of(line, \"\\t\")\n";
  // Lines without a tab carry no key; this also skips the empty piece after the final newline.
  out += "        if (at < 0) { continue }\n";
  out += "        string k = substring(line, 0, at)\n";
  out += "        string v = substring(line, at + 1, len(line))\n";
  // The load lines sit inside the loop and test k and v, so they must come after both are
  // declared.
  out += load;
  out += "    }\n";
  out += "}\n";
  return out;
}

}  // namespace vevez::jsx

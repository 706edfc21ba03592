// Throughput of the UI dialect's parsers on generated pages.
//   vevez_bench_jsx [wide|deep|refuse|module|rename|classes|deps|elements|page|app|pages|all] [--mb N] [--runs R]
// `wide` parses one page of 100,000 sibling elements with attributes, text
// and expressions (about 10 MB); `deep` a 10 MB page nested 200 levels deep,
// every level holding its share of siblings; `refuse` times the refusal of a
// page nested 100,000 levels deep; `module` parses a 5 MB file of 10,000
// components with hooks; `rename` renames 1 MB of expression text through a
// component's scope; `classes` checks 1 million class words, known and
// unknown mixed; `deps` takes the dependencies of 1 MB of handler code and
// lowers it through a component's scope; `elements` writes a page of about
// 100,000 elements (boxes, text with inline tags, inputs, a table of 1,000
// rows, regions) through the element writers; `page` translates a page of
// 0.1 and 1 MB of markup and one of 200 and 2,000 components; `app` builds
// apps of 20 and 200 pages that import one component file (read once);
// `pages` finds the pages of trees of 1,000 and 10,000 directories.
// Figures: the first run, then the median and the spread of R more.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jsx/app.h"
#include "jsx/class_check.h"
#include "jsx/emit_children.h"
#include "jsx/emit_handlers.h"
#include "jsx/emit_scope.h"
#include "jsx/markup_parser.h"
#include "jsx/module.h"
#include "jsx/pages.h"
#include "jsx/rewrite.h"
#include "timing.h"

namespace {

using vevez::bench::Timing;

Timing measure(int runs, const std::function<bool()>& run) {
  return vevez::bench::measure("vevez_bench_jsx", runs, run);
}

// One page through the whole emitter, as `vevez jsx` does it (no files read).
bool translate(const std::string& page) {
  vevez::jsx::AppSpec spec;
  spec.pages.push_back({"/", "page.vjsx", page});
  spec.out_dir = ".";
  spec.work_dir = "/w";
  auto built = vevez::jsx::build_app(spec, [](const std::string&) { return std::optional<std::string>{}; });
  return built.ok() && built->text.size() > page.size() / 2;
}

// `items`: how many `unit` the work handled, 0 when it handles none.
void report(const char* name, size_t bytes, const Timing& t, size_t items = 0, const char* unit = "components") {
  double mb = static_cast<double>(bytes) / 1e6;
  std::printf("%s: %.2f MB\n", name, mb);
  std::printf("  first run:          %8.2f ms  %7.1f MB/s\n", t.first * 1e3, mb / t.first);
  std::printf("  median of %2zu runs:  %8.2f ms  %7.1f MB/s  (spread %.2f-%.2f ms)\n", t.later.size(), t.median() * 1e3,
              mb / t.median(), t.best() * 1e3, t.worst() * 1e3);
  if (items) std::printf("  %.0f %s/s at the median\n", static_cast<double>(items) / t.median(), unit);
}

void sibling(std::string& out, size_t i) {
  std::string n = std::to_string(i);
  out += "<li class=\"item-" + n + "\" onClick={() => pick(" + n + ")}>Item " + n + " {count + " + n +
         "} {ok && <b>!</b>}</li>\n";
}

std::string wide_page(size_t siblings) {
  std::string out = "<ul>\n";
  for (size_t i = 0; i < siblings; ++i) sibling(out, i);
  return out + "</ul>\n";
}

std::string deep_page(size_t levels, size_t bytes) {
  std::string out;
  size_t i = 0;
  for (size_t d = 0; d < levels; ++d) {
    out += "<div class=\"level-" + std::to_string(d) + "\">\n";
    size_t level_end = (d + 1) * bytes / levels;
    while (out.size() < level_end) sibling(out, i++);
  }
  for (size_t d = 0; d < levels; ++d) out += "</div>\n";
  return out;
}

std::string nested_page(size_t levels) {
  std::string out;
  for (size_t d = 0; d < levels; ++d) out += "<div>";
  for (size_t d = 0; d < levels; ++d) out += "</div>";
  return out;
}

std::string component(size_t i) {
  std::string n = std::to_string(i);
  return "fun Card" + n +
         "(string title, ui children) {\n"
         "    const [count, setCount] = useState(0)\n"
         "    const doubled = useMemo(() => count * 2, [count])\n"
         "    useEffect(() => {\n"
         "        println(\"count ${count}\")\n"
         "        return () => { println(\"bye\") }\n"
         "    }, [count])\n"
         "    fun bump(int by) : void { setCount(count + by) }\n"
         "    return (\n"
         "        <div className=\"card-" +
         n +
         "\">\n"
         "            <h1>{title}: {count}</h1>\n"
         "            {count > 3 && <p>big</p>}\n"
         "            <button onClick={() => bump(1)}>+1</button>\n"
         "            {children}\n"
         "        </div>\n"
         "    )\n"
         "}\n";
}

std::string expressions(size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    out += "count + item.count * ref.current.x - f(count, \"n=${count + 1}\") + { key: value } // count\n";
  }
  return out;
}

// Class lists of four words, one in four unknown to the tables.
std::string class_lists(size_t words) {
  const char* known[] = {"flex", "hover:bg-blue-600", "p-4", "text-sm", "rounded-lg", "border-t-2", "w-[120px]"};
  const char* unknown[] = {"card", "bg-cover", "text-md", "brand-x"};
  std::string out;
  for (size_t i = 0; i < words; ++i) {
    out += i % 4 == 3 ? unknown[i / 4 % 4] : known[i % 7];
    out += i % 4 == 3 ? '\n' : ' ';
  }
  return out;
}

std::string handler_code(size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    out +=
        "items.push(\"${name} ${count}\"); count = count + step; setTimeout(() => save(items), 500); "
        "total = total + ref.current.x\n";
  }
  return out;
}

// About 100,000 elements: groups of ten (a box, text with inline tags, two
// inputs, a button, a region) and one table of 1,000 rows of three cells.
std::string element_page(size_t& elements) {
  std::string out = "<div class=\"flex flex-col\">\n";
  elements = 1;
  for (size_t i = 0; elements < 95000; ++i) {
    std::string n = std::to_string(i);
    out += "<section class=\"p-4 gap-2\"><p>Item " + n +
           " is <b>bold</b> and <i>{count}</i></p>"
           "<input value={name} onChange={(v) => setName(v)} /><input type=\"checkbox\" checked={done} />"
           "<button onClick={() => bump(" +
           n + ")}>+</button>{show && <span>shown " + n + "</span>}</section>\n";
    elements += 8;
  }
  out += "<table><thead><tr><th>A</th><th>B</th><th>C</th></tr></thead>";
  for (size_t r = 0; r < 1000; ++r) {
    std::string n = std::to_string(r);
    out += "<tr><td>" + n + "</td><td>{count}</td><td><b>x</b></td></tr>";
  }
  elements += 1 + 5 + 4000;
  return out + "</table></div>\n";
}

// A component of the kind pages hold: state, a memo, an effect, markup.
std::string page_component(size_t i, bool is_default) {
  std::string n = std::to_string(i);
  return std::string(is_default ? "export default " : "") + "fun Card" + n +
         "(string title) {\n"
         "    const [count, setCount] = useState(0)\n"
         "    const doubled = useMemo(() => count * 2, [count])\n"
         "    useEffect(() => { println(\"count ${count}\") }, [count])\n"
         "    return (\n"
         "        <div className=\"card\">\n"
         "            <h1>{title}: {count} {doubled}</h1>\n"
         "            {count > 3 && <p>big</p>}\n"
         "            <button onClick={() => setCount(count + 1)}>+1</button>\n"
         "        </div>\n"
         "    )\n"
         "}\n";
}

// One page of `components` components, the last the page's default.
std::string many_components(size_t components) {
  std::string page;
  for (size_t i = 0; i < components; ++i) page += page_component(i, i + 1 == components);
  return page;
}

// A page of about `bytes` of markup under one component.
std::string big_page(size_t bytes) {
  std::string page = "export default fun Page() {\n    const [count, setCount] = useState(0)\n    return (\n<div>\n";
  for (size_t i = 0; page.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    page += "<p className=\"p-2\">Row " + n + " <b>{count + " + n + "}</b></p>\n<button onClick={() => setCount(" + n +
            ")}>Set</button>\n";
  }
  return page + "</div>\n    )\n}\n";
}

// `pages` pages that all import the one component file card.vjsx.
vevez::jsx::AppSpec shared_import_app(size_t pages) {
  vevez::jsx::AppSpec spec;
  for (size_t i = 0; i < pages; ++i) {
    std::string route = i == 0 ? "/" : "/p" + std::to_string(i);
    spec.pages.push_back({route, "app" + route + "/page.vjsx",
                          "import { Card0 } from \"../card.vjsx\"\n"
                          "export default fun Page() {\n    return <div><Card0 title=\"x\" /></div>\n}\n"});
  }
  spec.pages[0].source =
      "import { Card0 } from \"./card.vjsx\"\nexport default fun Page() {\n    return <Card0 title=\"x\" />\n}\n";
  spec.out_dir = ".vesk/build";
  spec.work_dir = "/w";
  return spec;
}

// A tree of `dirs` directories (ten per level below a hundred), each with a page.
std::string page_tree(size_t dirs) {
  std::string root = (std::filesystem::temp_directory_path() /
                      ("vevez-bench-pages-" + std::to_string(::getpid()) + "-" + std::to_string(dirs)))
                         .string();
  std::filesystem::remove_all(root);
  for (size_t i = 0; i < dirs; ++i) {
    std::string dir = root + "/d" + std::to_string(i / 100) + "/e" + std::to_string(i % 100);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/page.vjsx") << "export default fun Page() { return null }\n";
  }
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "all";
  int runs = 20;
  size_t mb = 10;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--mb") && i + 1 < argc) {
      mb = static_cast<size_t>(std::atoi(argv[++i]));
    } else {
      mode = argv[i];
    }
  }
  auto parses = [](const std::string& text) { return [&text] { return vevez::jsx::parse_markup(text).ok(); }; };
  if (mode == "wide" || mode == "all") {
    std::string page = wide_page(100000 * mb / 10);
    report("wide (siblings)", page.size(), measure(runs, parses(page)));
  }
  if (mode == "deep" || mode == "all") {
    std::string page = deep_page(200, mb * 1000000);
    report("deep (200 levels)", page.size(), measure(runs, parses(page)));
  }
  if (mode == "refuse" || mode == "all") {
    std::string page = nested_page(100000);
    report("refused (100,000 levels)", page.size(),
           measure(runs, [&page] { return !vevez::jsx::parse_markup(page).ok(); }));
  }
  if (mode == "module" || mode == "all") {
    std::string file;
    const size_t components = 10000;
    for (size_t i = 0; i < components; ++i) file += component(i);
    report("module (10,000 components)", file.size(),
           measure(runs,
                   [&file] {
                     auto parsed = vevez::jsx::parse_module(file);
                     return parsed.ok() && parsed->items.size() == components;
                   }),
           components);
  }
  if (mode == "rename" || mode == "all") {
    std::string text = expressions(1000000);
    vevez::jsx::RenameScope scope;
    scope.names = {{"count", "__Card__count"}, {"value", "__Card__value"}, {"ref", "__Card__ref"}};
    scope.members = {{{"ref", "current"}, "__Card__ref_current"}};
    report("rename (expression text)", text.size(),
           measure(runs, [&] { return vevez::jsx::rename_idents(text, scope).size() > text.size(); }));
  }
  if (mode == "classes" || mode == "all") {
    std::string text = class_lists(1000000);
    std::vector<std::string> lists;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      lists.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    report("classes (1,000,000 words)", text.size(),
           measure(runs,
                   [&lists] {
                     vevez::jsx::EmitCtx ctx;
                     ctx.color_names = {"brand"};
                     for (const std::string& list : lists) vevez::jsx::warn_unknown_classes(ctx, list);
                     return ctx.warnings.size() == 4;
                   }),
           1000000, "classes");
  }
  if (mode == "deps" || mode == "all") {
    std::string text = handler_code(1000000);
    vevez::jsx::ComponentScope scope;
    for (const char* name : {"items", "count", "name", "total"}) {
      std::string emitted = std::string("__Card__") + name;
      scope.state[name] = {emitted, "int"};
      scope.rename.names[name] = emitted;
    }
    scope.controllers = {"__Card__items"};
    scope.local_types = {{"step", "int"}};
    scope.rename.members = {{{"ref", "current"}, "__Card__ref"}};
    report("deps and lowering (handler code)", text.size(), measure(runs, [&] {
             vevez::jsx::EmitCtx ctx;
             auto deps = vevez::jsx::expr_deps(scope, text);
             return deps.size() == 5 && vevez::jsx::lower_handler_code(ctx, scope, text).size() > text.size();
           }));
  }
  if (mode == "elements" || mode == "all") {
    size_t elements = 0;
    std::string page = element_page(elements);
    auto root = vevez::jsx::parse_markup(page);
    if (!root.ok()) return 1;
    vevez::jsx::ComponentScope scope;
    scope.file = "app/page.vjsx";
    for (const char* name : {"count", "name", "done", "show"}) {
      std::string emitted = std::string("__Page__") + name;
      scope.state[name] = {emitted, "int"};
      scope.rename.names[name] = emitted;
    }
    scope.local_types = {{"setName", "fun(string) : void"}, {"bump", "fun(int) : void"}};
    report("elements (written)", page.size(),
           measure(runs,
                   [&] {
                     vevez::jsx::EmitCtx ctx;
                     std::string out;
                     return vevez::jsx::emit_children(ctx, scope, *root, out, 1).ok() && out.size() > page.size();
                   }),
           elements, "elements");
  }
  if (mode == "page" || mode == "all") {
    // One page of markup, and one page of many components, at two sizes ten times apart.
    for (size_t bytes : {100000, 1000000}) {
      std::string page = big_page(bytes);
      report(bytes == 1000000 ? "page (1 MB of markup, translated)" : "page (100 KB of markup, translated)",
             page.size(), measure(runs, [&page] { return translate(page); }));
    }
    for (size_t components : {200, 2000}) {
      std::string page = many_components(components);
      report(components == 2000 ? "page (2,000 components, translated)" : "page (200 components, translated)",
             page.size(), measure(runs, [&page] { return translate(page); }), components);
    }
  }
  if (mode == "app" || mode == "all") {
    std::string card = page_component(0, false);
    for (size_t pages : {20, 200}) {
      vevez::jsx::AppSpec spec = shared_import_app(pages);
      size_t reads = 0;
      vevez::jsx::ReadFile read = [&](const std::string& path) -> std::optional<std::string> {
        ++reads;
        if (path == "app/card.vjsx") return card;
        return std::nullopt;
      };
      size_t bytes = card.size();
      for (const auto& p : spec.pages) bytes += p.source.size();
      report(pages == 200 ? "app (200 pages, one shared component file)" : "app (20 pages, one shared component file)",
             bytes,
             measure(runs,
                     [&] {
                       reads = 0;
                       auto built = vevez::jsx::build_app(spec, read);
                       return built.ok() && reads == 1;  // the shared file is read once
                     }),
             pages, "pages");
    }
  }
  if (mode == "pages" || mode == "all") {
    for (size_t dirs : {1000, 10000}) {
      std::string root = page_tree(dirs);
      report(dirs == 10000 ? "find_pages (10,000 directories)" : "find_pages (1,000 directories)", 0,
             measure(runs, [&] { return vevez::jsx::find_pages(root).size() == dirs; }), dirs, "directories");
      std::filesystem::remove_all(root);
    }
  }
  return 0;
}

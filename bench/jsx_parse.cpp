// Throughput of the UI dialect's parsers on generated pages.
//   vevez_bench_jsx [wide|deep|refuse|module|rename|all] [--mb N] [--runs R]
// `wide` parses one page of 100,000 sibling elements with attributes, text
// and expressions (about 10 MB); `deep` a 10 MB page nested 200 levels deep,
// every level holding its share of siblings; `refuse` times the refusal of a
// page nested 100,000 levels deep; `module` parses a 5 MB file of 10,000
// components with hooks; `rename` renames 1 MB of expression text through a
// component's scope. Figures: the first run, then the median and the spread
// of R more.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jsx/markup_parser.h"
#include "jsx/module.h"
#include "jsx/rewrite.h"
#include "timing.h"

namespace {

using vevez::bench::Timing;

Timing measure(int runs, const std::function<bool()>& run) {
  return vevez::bench::measure("vevez_bench_jsx", runs, run);
}

// `items`: how many components the work handled, 0 when it handles none.
void report(const char* name, size_t bytes, const Timing& t, size_t items = 0) {
  double mb = static_cast<double>(bytes) / 1e6;
  std::printf("%s: %.2f MB\n", name, mb);
  std::printf("  first run:          %8.2f ms  %7.1f MB/s\n", t.first * 1e3, mb / t.first);
  std::printf("  median of %2zu runs:  %8.2f ms  %7.1f MB/s  (spread %.2f-%.2f ms)\n", t.later.size(), t.median() * 1e3,
              mb / t.median(), t.best() * 1e3, t.worst() * 1e3);
  if (items) std::printf("  %.0f components/s at the median\n", static_cast<double>(items) / t.median());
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
  return 0;
}

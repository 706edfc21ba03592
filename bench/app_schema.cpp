// Throughput of the migration reader: parse_schema_create over one create
// migration of about 1 MB (builder chains with modifiers, comments and
// string arguments), as make:model and the generators read a migration.
//   vevez_bench_app [--mb N] [--runs R]
// Figures: the first run, then the median and the spread of R more.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/app/schema.h"
#include "timing.h"

namespace {

std::string migration(size_t bytes) {
  std::string out = "import { schema, Table } from \"std:vdo\"\n\nexport fun up_create_big() : void {\n";
  out += "    schema().create(\"big\", fun(Table t) : void {\n        t.id()\n";
  for (size_t i = 0; out.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: out += "        t.varchar(\"name_" + n + "\", 80).nullable().unique()\n"; break;
      case 1: out += "        t.decimal(\"price_" + n + "\", 12, 4).default_to(0)\n"; break;
      case 2: out += "        // a note about column " + n + " with (parentheses) and \"quotes\"\n"; break;
      case 3: out += "        t.enum_of(\"state_" + n + "\", [\"open\", \"closed\", \"done\"])\n"; break;
      default: out += "        t.bigint(\"user_" + n + "\")\n            .foreign(\"user_" + n + "\", \"users\")\n";
    }
  }
  out += "        t.timestamps()\n    })\n}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  double mb = 1;
  int runs = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mb") == 0) mb = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  const std::string text = migration(static_cast<size_t>(mb * 1e6));
  size_t columns = 0;
  auto t = vevez::bench::measure("vevez_bench_app", runs, [&] {
    auto schema = vevez::app::parse_schema_create(text);
    columns = schema ? schema->columns.size() : 0;
    return schema && schema->timestamps;
  });
  const double size = static_cast<double>(text.size()) / 1e6;
  std::printf("parse_schema_create: %.2f MB, %zu columns\n", size, columns);
  std::printf("  first run:          %8.2f ms  %7.1f MB/s\n", t.first * 1e3, size / t.first);
  std::printf("  median of %2zu runs:  %8.2f ms  %7.1f MB/s  (spread %.2f-%.2f ms)\n", t.later.size(), t.median() * 1e3,
              size / t.median(), t.best() * 1e3, t.worst() * 1e3);
  return 0;
}

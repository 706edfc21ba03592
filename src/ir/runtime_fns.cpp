/*
 * Turns the rows of runtime_fns.def into constant tables and answers lookups by RuntimeFn or by
 * name. The .def file is included repeatedly, each time with other macros defined to pick out one
 * kind of row. The RuntimeFn enum and kFns expand the same function rows in the same order, so an
 * enum value is also its index in the table. Name lookup uses a hash map that is built on first
 * use and points into kFns.
 */
#include "ir/runtime_fns.h"

#include <array>
#include <string>
#include <unordered_map>

#include "ir/value.h"
#include "support/check.h"

namespace vevez::ir {
namespace {

using namespace runtime_effect;

// The rows as written, sections included; the sections are resolved into the
// functions' own column below.
struct Row {
  bool is_section;
  std::string_view name;
  RuntimeHome home = RuntimeHome::CLibrary;
  std::string_view ret;
  std::string_view params;
  RuntimeEffects effects = None;
  std::string_view attributes;
};

// The empty literal before __VA_ARGS__ merges with the attribute text, so a row without attributes
// gets an empty one.
constexpr Row kRows[] = {
#define VEVEZ_RUNTIME_SECTION(name) Row{true, #name, RuntimeHome::CLibrary, {}, {}, None, {}},
#define VEVEZ_RUNTIME_FN(Name, symbol, Home, ret, params, effects, ...) \
  Row{false, #symbol, RuntimeHome::Home, ret, params, effects, "" __VA_ARGS__},
#include "ir/runtime_fns.def"
};

constexpr std::array<RuntimeFnInfo, kRuntimeFnCount> kFns = [] {
  std::array<RuntimeFnInfo, kRuntimeFnCount> fns{};
  std::string_view section;
  size_t k = 0;
  // Section rows set the section for what follows and take no index. For the rows A, f, g, B, h
  // the functions get 0, 1 and 2, with h in section B.
  for (const Row& row : kRows) {
    if (row.is_section) {
      section = row.name;
      continue;
    }
    fns[k] = RuntimeFnInfo{
        static_cast<RuntimeFn>(k), row.name, row.home, row.ret, row.params, row.effects, row.attributes, section};
    ++k;
  }
  return fns;
}();

// Indexed by RuntimeHome, which works because the file homes come first in that enum, in this same
// order.
constexpr std::string_view kFilePaths[] = {
#define VEVEZ_RUNTIME_FILE(Home, path) path,
#include "ir/runtime_fns.def"
};

constexpr RuntimeData kData[] = {
#define VEVEZ_RUNTIME_DATA(symbol, Home) {#symbol, RuntimeHome::Home},
#include "ir/runtime_fns.def"
};

constexpr RuntimeNeeds kNeeds[] = {
#define VEVEZ_RUNTIME_NEEDS(Home, Other) {RuntimeHome::Home, RuntimeHome::Other},
#include "ir/runtime_fns.def"
};

// The names as shared texts, so a callee naming a row allocates nothing.
const std::array<SharedText, kRuntimeFnCount>& shared_names() {
  static const std::array<SharedText, kRuntimeFnCount> kNames = [] {
    std::array<SharedText, kRuntimeFnCount> names;
    for (size_t k = 0; k < kRuntimeFnCount; ++k) names[k] = std::string(kFns[k].name);
    return names;
  }();
  return kNames;
}

}  // namespace

size_t RuntimeFnInfo::fixed_params() const {
  if (params.empty()) return 0;
  size_t n = 1;
  for (char c : params) n += c == ',' ? 1 : 0;
  // "ptr, i64, ..." has two commas, so n is 3, and dropping the variadic tail leaves 2. A lone
  // "..." gives 0.
  return variadic() ? n - 1 : n;
}

std::span<const RuntimeFnInfo> runtime_fns() { return kFns; }

const RuntimeFnInfo& runtime_fn(RuntimeFn fn) {
  const auto k = static_cast<size_t>(fn);
  VEVEZ_CHECK(k < kRuntimeFnCount, "a runtime function outside the table");
  return kFns[k];
}

std::string_view runtime_name(RuntimeFn fn) { return runtime_fn(fn).name; }

const RuntimeFnInfo* find_runtime_fn(std::string_view name) {
  static const std::unordered_map<std::string_view, const RuntimeFnInfo*> kByName = [] {
    std::unordered_map<std::string_view, const RuntimeFnInfo*> by_name;
    by_name.reserve(kRuntimeFnCount);
    for (const RuntimeFnInfo& f : kFns) {
      // emplace refuses a name that is already there, which is how a duplicate row is caught.
      VEVEZ_CHECK(by_name.emplace(f.name, &f).second, "a runtime function listed twice");
    }
    return by_name;
  }();
  auto it = kByName.find(name);
  return it == kByName.end() ? nullptr : it->second;
}

std::string_view runtime_file_path(RuntimeHome home) {
  const auto k = static_cast<size_t>(home);
  // The homes that are no file are numbered after the files, so they fail this test and give an
  // empty path.
  return k < kRuntimeFileCount ? kFilePaths[k] : std::string_view();
}

bool is_runtime_file(RuntimeHome home) { return static_cast<size_t>(home) < kRuntimeFileCount; }

std::span<const RuntimeData> runtime_data() { return kData; }
std::span<const RuntimeNeeds> runtime_needs() { return kNeeds; }

// Going through runtime_fn checks the range before the names are indexed.
SharedText::SharedText(RuntimeFn fn) : SharedText(shared_names()[static_cast<size_t>(runtime_fn(fn).fn)]) {}

Const Const::fun_ptr(RuntimeFn fn) { return fun_ptr(std::string(runtime_name(fn))); }

// Compares characters, because an equal name may have been built apart from the table.
bool operator==(const SharedText& a, RuntimeFn b) { return std::string_view(a.str()) == runtime_name(b); }

}  // namespace vevez::ir

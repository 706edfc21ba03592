#pragma once
// The table behind explain_code; only the explain functions and their tests read it.

#include <array>
#include <string_view>

#include "cli/explain.h"

namespace vevez {

struct ExplainEntry {
  std::string_view code;
  Explanation explanation;
};

inline constexpr size_t kExplanationCount = 49;
extern const std::array<ExplainEntry, kExplanationCount> kExplanations;

}  // namespace vevez

#pragma once
// The one renderer of diagnostics (headline, location, snippet with carets,
// notes, explain hint) and the converters that turn each stage's errors into
// rendered texts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/ownership_error.h"
#include "lexer/lexer.h"
#include "parser/parse_error.h"
#include "semantic/semantic_error.h"
#include "support/span.h"

namespace vevez {

enum class Severity : uint8_t { Error, Warning };

struct DiagnosticLabel {
  Span span;
  std::string_view text;
};

// A view built just to be rendered: every text is borrowed from the caller.
struct Diagnostic {
  std::vector<std::string_view> notes;
  std::string_view code;     // "E0101"
  std::string_view message;  // first line the headline; "note:"/"help:" lines below it
  std::string_view file;     // as shown in location lines
  std::string_view source;   // the whole text of that file
  Span span;                 // in characters of source
  std::optional<DiagnosticLabel> label;
  Severity severity = Severity::Error;
  bool explain_hint = false;
};

// The whole diagnostic; every line ends with a line feed.
std::string render_diagnostic(const Diagnostic& diagnostic);

// The three snippet lines under a location line: gutter, numbered source line,
// carets from start (at least one, never past the end of the line).
std::string render_snippet(std::string_view source, uint64_t start, uint64_t end, uint64_t line_number, bool primary);

// Line and column of a character position, both from 1; a position past the
// end counts as the end.
std::pair<uint64_t, uint64_t> line_col(std::string_view source, uint64_t position);

// Takes each diagnostic as soon as it is rendered, so that a request with many
// errors never holds them all at once.
using DiagnosticSink = std::function<void(std::string)>;

// Each stage's findings, rendered one at a time into the sink.
void render_lex_errors(const std::vector<LexError>& errors, std::string_view file, std::string_view source,
                       const DiagnosticSink& sink);
void render_parse_errors(const std::vector<ParseError>& errors, std::string_view file, std::string_view source,
                         const DiagnosticSink& sink);
void render_semantic_errors(const std::vector<SemanticError>& errors, std::string_view file, std::string_view source,
                            const DiagnosticSink& sink);
// The text of an imported module an error points into, when the caller has
// it (null otherwise, and the file is read).
using ModuleTextLookup = std::function<const std::string*(std::string_view module)>;
void render_semantic_errors(const std::vector<SemanticError>& errors, std::string_view file, std::string_view source,
                            const DiagnosticSink& sink, const ModuleTextLookup& module_text);
void render_warnings(const std::vector<CheckWarning>& warnings, std::string_view file, std::string_view source,
                     const DiagnosticSink& sink);
void render_ownership_errors(const std::vector<OwnershipError>& errors, std::string_view file, std::string_view source,
                             const DiagnosticSink& sink);

// The same, collected (for tests and callers that want the texts).
std::vector<std::string> lex_errors_to_diagnostics(const std::vector<LexError>& errors, std::string_view file,
                                                   std::string_view source);
std::vector<std::string> parse_errors_to_diagnostics(const std::vector<ParseError>& errors, std::string_view file,
                                                     std::string_view source);
std::vector<std::string> semantic_errors_to_diagnostics(const std::vector<SemanticError>& errors, std::string_view file,
                                                        std::string_view source);
// The checker's warnings as the compile driver prints them: W0201/W0202, the
// note line under the headline, the explain hint.
std::vector<std::string> warnings_to_diagnostics(const std::vector<CheckWarning>& warnings, std::string_view file,
                                                 std::string_view source);
// A finding without a span is the one line "error[E030n]: <message>".
std::vector<std::string> ownership_errors_to_diagnostics(const std::vector<OwnershipError>& errors,
                                                         std::string_view file, std::string_view source);

}  // namespace vevez

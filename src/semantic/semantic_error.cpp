/*
 * Turns the checker's error and warning records into codes and readable text. An error's tag picks
 * both its code, from a table built out of semantic_errors.def, and its sentence, from a template
 * whose gaps are filled with the payload. The one-line form joins the two with a colon. Warnings
 * take a separate path: their code and text are chosen directly from the kind, and the text
 * carries a note on a second line. Nothing here changes a record or looks at its span, so placing
 * the text in the source is left to the caller.
 */
#include "semantic/semantic_error.h"

#include "support/check.h"

namespace vevez {

namespace {

// " → ": a space, U+2192 and a space.
constexpr std::string_view kArrow = " \xE2\x86\x92 ";

// The arrow goes between names only, so one name stands alone and an empty list gives an empty
// text. A cycle from find_cycle begins and ends with the same name: a, b, a reads as "a → b → a".
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += kArrow;
    out += names[i];
  }
  return out;
}

// Fills each {} of a template with the next argument, in order.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  // The 32 extra bytes are only a guess at the length of the arguments; a longer text still grows
  // the string.
  out.reserve(tmpl.size() + 32);
  auto arg = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // The bound on i + 1 is tested before the next character is read, so a lone brace at the end
    // is copied as it is. Once the arguments run out, a further {} is copied literally too.
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
      // The argument goes straight to the output and is not scanned, so braces inside a name or
      // type cannot take the next argument. For "no field `{}` on type `{}`" with x and P, the
      // result is "no field `x` on type `P`".
      out += *arg++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

}  // namespace

std::string_view semantic_error_code(SemanticErrorKind::Tag tag) noexcept {
  // The table and the Tag enum expand the same list, so entry n belongs to tag n with no second
  // list to keep in step. More entries than kCount would not compile.
  static constexpr std::string_view kCodes[SemanticErrorKind::kCount] = {
#define VEVEZ_SEMANTIC_ERROR(kind, code) code,
#include "semantic/semantic_errors.def"
  };
  // The views point at string literals, so the caller may keep them for as long as it likes.
  return kCodes[static_cast<size_t>(tag)];
}

std::string_view SemanticErrorKind::code() const noexcept { return semantic_error_code(tag()); }

// Each case reads the payload record named like its tag; as() throws std::bad_variant_access if
// the two differ. The arguments to fill are views, which may look into temporaries made by
// display() or std::to_string(). Those live until the return expression ends, and fill has copied
// them into its own string by then.
std::string SemanticError::message() const {
  using K = SemanticErrorKind;
  using Tag = K::Tag;
  switch (kind.tag()) {
    case Tag::UndefinedVariable:
      return fill("cannot find variable `{}` in this scope", {kind.as<K::UndefinedVariable>().name});
    case Tag::UndefinedType: return fill("cannot find type `{}` in this scope", {kind.as<K::UndefinedType>().name});
    case Tag::AlreadyDefined:
      return fill("name `{}` is already defined in this scope", {kind.as<K::AlreadyDefined>().name});
    case Tag::TypeMismatch: {
      const auto& k = kind.as<K::TypeMismatch>();
      // Placeholders are matched by position alone, so the order here must follow the sentence:
      // swapping the two would still compile and tell the user the reverse.
      return fill("type mismatch: expected `{}`, found `{}`", {k.expected.display(), k.found.display()});
    }
    case Tag::CannotInfer:
      return fill("cannot infer type of `{}`; give an explicit type or an initialiser",
                  {kind.as<K::CannotInfer>().name});
    case Tag::NotCallable: return fill("type `{}` is not callable", {kind.as<K::NotCallable>().ty.display()});
    case Tag::ArgumentCount: {
      const auto& k = kind.as<K::ArgumentCount>();
      // Counts are turned into text first, since fill takes only string views.
      return fill("this function takes {} argument(s) but {} were supplied",
                  {std::to_string(k.expected), std::to_string(k.supplied)});
    }
    case Tag::NoField: {
      const auto& k = kind.as<K::NoField>();
      return fill("no field `{}` on type `{}`", {k.field, k.type_name});
    }
    case Tag::NotIndexable: return fill("cannot index into type `{}`", {kind.as<K::NotIndexable>().ty.display()});
    case Tag::AssignToConstant: return fill("cannot assign to constant `{}`", {kind.as<K::AssignToConstant>().name});
    case Tag::MissingReturn:
      return fill("function `{}` may exit without returning a value", {kind.as<K::MissingReturn>().function});
    case Tag::ReturnTypeMismatch: {
      const auto& k = kind.as<K::ReturnTypeMismatch>();
      return fill("function `{}`: expected return type `{}`, found `{}`",
                  {k.function, k.expected.display(), k.found.display()});
    }
    // Kinds without a payload return fixed text and need no fill.
    case Tag::BreakOutsideLoop: return "`break` outside of a loop";
    case Tag::ContinueOutsideLoop: return "`continue` outside of a loop";
    case Tag::AwaitOutsideAsync: return "`await` outside of an async function";
    case Tag::ParallelForOuterWrite:
      return fill("`parallel for` writes to `{}`, which lives outside the loop",
                  {kind.as<K::ParallelForOuterWrite>().name});
    case Tag::ModuleStateFromThread: {
      const auto& k = kind.as<K::ModuleStateFromThread>();
      // An empty `through` means the thread's own code touches the variable; otherwise the text
      // also names what it is reached through. The subject opens the sentence without backticks,
      // so it must read as a phrase.
      if (k.through.empty()) {
        return fill(
            "{} runs on another thread and touches the module variable `{}`; only the main thread may read or "
            "write module state -- send the result back through the task or a channel",
            {k.subject, k.variable});
      }
      return fill(
          "{} runs on another thread and reaches the module variable `{}` through `{}`; only the main thread "
          "may read or write module state -- send the result back through the task or a channel",
          {k.subject, k.variable, k.through});
    }
    case Tag::BuiltinName:
      return fill(
          "`{}` is a builtin; a function with that name would be called as the builtin, silently. Pick another "
          "name",
          {kind.as<K::BuiltinName>().name});
    case Tag::FluxCycle:
      // The list is flattened into one argument first, because the template has a single gap
      // however long the cycle is.
      return fill("these flux values depend on each other in a circle: {}", {joined(kind.as<K::FluxCycle>().names)});
    case Tag::FluxWithoutSource:
      return fill("`flux {}` has nothing to derive from; give it an expression",
                  {kind.as<K::FluxWithoutSource>().name});
    case Tag::AssignToFlux:
      return fill("cannot assign to `{}`: a flux is computed, not stored", {kind.as<K::AssignToFlux>().name});
    case Tag::CleanupOutsideWatch: return "`cleanup` outside a watch body: there is nothing for it to run before";
    case Tag::UnsafeRequired:
      // `what` starts the sentence unquoted, so whoever reports the error supplies a phrase that
      // fits before "needs".
      return fill("{} needs an `unsafe` block: nothing here knows how many elements are behind that pointer",
                  {kind.as<K::UnsafeRequired>().what});
    case Tag::AddressOfValue:
      return "`&` needs a variable: there is no address to take of a value that is not stored anywhere";
    case Tag::InitCycle:
      return fill("these module-level values are initialised from each other in a circle: {}",
                  {joined(kind.as<K::InitCycle>().names)});
    case Tag::ModuleLevelAggregate: {
      const auto& k = kind.as<K::ModuleLevelAggregate>();
      return fill(
          "`{}` is a `{}` at module level, which does not hold its contents yet. Keep the fields as separate "
          "values, or build it inside a function.",
          {k.variable, k.type_name});
    }
    case Tag::WatchWritesWatched:
      return fill("this watch writes to `{}`, which is what it watches: it would trigger itself",
                  {kind.as<K::WatchWritesWatched>().name});
    case Tag::WatchInFunction:
      return fill(
          "this watch is inside a function but watches `{}`, which is module-level: it would miss every write "
          "from anywhere else. Move the watch to module level.",
          {kind.as<K::WatchInFunction>().name});
    case Tag::ControlInWatch:
      return fill("`{}` inside a watch body: the body runs wherever a write invalidates it",
                  {kind.as<K::ControlInWatch>().keyword});
    case Tag::MissingTraitMethod: {
      const auto& k = kind.as<K::MissingTraitMethod>();
      // The sentence order differs from the record, which lists the trait first; here it comes
      // last.
      return fill("`{}` does not implement `{}` required by trait `{}`", {k.type_name, k.method, k.trait});
    }
    case Tag::TraitNotImplemented: {
      const auto& k = kind.as<K::TraitNotImplemented>();
      // Same three fields as the case above, but the trait comes second and the missing method
      // last.
      return fill("`{}` does not implement trait `{}` (missing `{}`)", {k.type_name, k.trait, k.method});
    }
    case Tag::RangeOutsideFor:
      return "a range is only the bounds of a `for` loop, not a value: loop over it there, or keep its ends "
             "as two values";
    // The doubled backslash prints the two characters \0; a single one would put a real NUL into
    // the message.
    case Tag::NulInString: return "a string cannot hold a NUL character (`\\0`): the text would end there, silently";
    case Tag::UnknownMethod: {
      const auto& k = kind.as<K::UnknownMethod>();
      return fill("type `{}` has no method `{}` taking {} argument(s)",
                  {k.type_name, k.method, std::to_string(k.argc)});
    }
    case Tag::TypeArgNotInferred: {
      // The function is passed twice because the template names it twice. With T and f, the hint
      // ends in `f<...>(...)`, where the dots are literal text for the user to replace.
      const auto& k = kind.as<K::TypeArgNotInferred>();
      return fill(
          "cannot infer the type argument `{}` of `{}` from the arguments; write the type arguments: `{}<...>(...)`",
          {k.param, k.function, k.function});
    }
    case Tag::NoFunctionValue: {
      const auto& k = kind.as<K::NoFunctionValue>();
      // The reason follows the colon as free text, without backticks, and so should read as the
      // end of a sentence.
      return fill("`{}` cannot be used as a value: {}", {k.function, k.reason});
    }
    case Tag::SpawnInout:
      return fill(
          "`{}` takes an `inout` argument and cannot be spawned: the thread would write the caller's variable while "
          "the caller runs on; return the new value through the task instead",
          {kind.as<K::SpawnInout>().function});
    case Tag::ParallelForExit:
      return fill(
          "`{}` cannot leave the body of a `parallel for`: its iterations run in pieces on several threads, and "
          "none can end the others; compute a result per iteration and combine them after the loop",
          {kind.as<K::ParallelForExit>().keyword});
    case Tag::UnorderedField: {
      const auto& k = kind.as<K::UnorderedField>();
      // `use` is the verb of the sentence, "compared" or "sorted", and the field arrives already
      // written as Struct.field.
      return fill(
          "structs are {} field by field, and the field `{}` is of type `{}`, which has no order (maps, "
          "functions, any-values, enums with payloads, pointers and handles have none): compare or sort "
          "by the fields that have one",
          {k.use, k.field, k.type.display()});
    }
    case Tag::InoutNotPlace: {
      const auto& k = kind.as<K::InoutNotPlace>();
      // The parameter is named before the function, the reverse of their order in the record.
      return fill(
          "the argument for `{}` of `{}` must be a variable, an element or a field: the parameter is `inout`, and "
          "the call writes it back there",
          {k.param, k.function});
    }
    case Tag::BuiltinArgument: {
      const auto& k = kind.as<K::BuiltinArgument>();
      // `takes` is a phrase such as "an array" and stays unquoted, while the builtin and the found
      // type are shown as code.
      return fill("`{}` takes {}, found `{}`", {k.builtin, k.takes, k.found.display()});
    }
  }
  // Each case returns, so control gets here only with a tag that has no case. Leaving out a
  // default lets a compiler point at a newly added kind.
  VEVEZ_UNREACHABLE("a checker error kind outside the list");
}

// Text already in `out` is kept, so a caller can write a position first or collect several errors
// in one string. An undefined x adds "E0201: cannot find variable `x` in this scope".
void SemanticError::format_with_code(std::string& out) const {
  out += code();
  out += ": ";
  out += message();
}

// Starts from an empty string and uses the appending form, so both give the same text.
std::string SemanticError::format_with_code() const {
  std::string out;
  format_with_code(out);
  return out;
}

std::string_view CheckWarning::code() const noexcept {
  switch (kind) {
    case UnusedVariable: return "W0201";
    case UnusedParameter: return "W0202";
    case CopiedParameterWrite: return "W0203";
    case SpawnJoined: return "W0204";
  }
  // An enum with a fixed underlying type can hold a value outside its list, so the function still
  // needs a return after the switch.
  return "W0201";
}

std::string CheckWarning::message() const {
  // This kind and SpawnJoined return early because their notes differ from the underscore hint
  // shared by the two unused kinds below.
  if (kind == CopiedParameterWrite) {
    return "`" + name + "` is a copy of the caller's value: this change stays inside the function\n" +
           "  note: declare the parameter `inout` to change the caller's value";
  }
  if (kind == SpawnJoined) {
    // A spawn with no callee name gets a general phrase instead of an empty pair of backticks.
    std::string out = name.empty() ? std::string("this spawned task") : "the task of `" + name + "`";
    out += " is not kept, so it is awaited right here and runs before anything that follows";
    out += "\n  note: keep the task in a variable or an array to run it beside the rest, and `await` it later";
    return out;
  }
  // Only the opening words differ between the two kinds; name and note are shared. For a variable
  // x the headline is "unused variable `x`". The hint holds for locals because
  // record_local_declaration skips names that start with an underscore.
  std::string out = kind == UnusedVariable ? "unused variable `" : "unused parameter `";
  out += name;
  out += "`\n  note: prefix with `_` if intentional";
  return out;
}

}  // namespace vevez

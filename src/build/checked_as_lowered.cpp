#include "build/checked_as_lowered.h"

#include <algorithm>
#include <utility>

#include "ir/passes/ownership_flow.h"
#include "ir/runtime_fns.h"
#include "ir/verify.h"

namespace vevez::build {

namespace {

// The callees of a body's direct calls, each once.
std::vector<std::string_view> callees_of(const ir::Body& body) {
  std::vector<std::string_view> names;
  for (const ir::Block& block : body.blocks) {
    for (const ir::Inst& inst : block.insts) {
      if (const auto* call = inst.get_if<ir::Inst::Call>()) names.push_back(call->callee.str());
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Whether the check's reading of a call of `name` hangs on there being a
// body of that name: whether the callee borrows all its arguments does not
// for the generated functions and most of the runtime's.
bool reading_needs_body(std::string_view name) { return !ir::builtin_call_effect(name); }

// Whether a body may wait for a body of that name: one the runtime or the C
// library provides never comes.
bool body_may_come(std::string_view name) { return reading_needs_body(name) && !ir::find_runtime_fn(name); }

// A body with nothing left but its name and id: what other bodies' checks
// read of it is in the context already.
ir::Body emptied(ir::Body& body) {
  ir::Body out(body.id, std::move(body.name), std::move(body.ret), body.is_async);
  out.exported = body.exported;
  out.linkonce = body.linkonce;
  return out;
}

}  // namespace

std::vector<size_t> CheckedAsLowered::take_new(const ir::Module& module) {
  std::vector<std::string> new_names;
  for (size_t i = externs_seen_; i < module.externs.size(); ++i) {
    const ir::ExternFn& e = module.externs[i];
    if (!e.aux_flag) {
      plain_externs_.insert(e.name);
      continue;
    }
    if (read_as_none_.contains(e.name) && reading_needs_body(e.name)) misread_ = true;
    context_.known_functions.insert(e.name);
    new_names.push_back(e.name);
  }
  for (size_t i = functions_seen_; i < module.functions.size(); ++i) {
    const std::string& name = module.functions[i].name;
    // A second body of a name, or one whose having a body was read as none:
    // what an earlier check read of it may differ from the final reading.
    if (!context_.known_functions.insert(name).second || (read_as_none_.contains(name) && reading_needs_body(name)))
      misread_ = true;
    new_names.push_back(name);
  }
  const size_t first_new = functions_seen_;
  ir::extend_context(context_, module, functions_seen_, externs_seen_);
  functions_seen_ = module.functions.size();
  externs_seen_ = module.externs.size();
  findings_.resize(functions_seen_);
  checked_.resize(functions_seen_, false);
  waits_.resize(functions_seen_, 0);

  std::vector<size_t> ready;
  for (const std::string& name : new_names) {
    auto waiting = waiting_.find(name);
    if (waiting == waiting_.end()) continue;
    for (size_t position : waiting->second) {
      if (--waits_[position] == 0) ready.push_back(position);
    }
    waiting_.erase(waiting);
  }
  for (size_t i = first_new; i < functions_seen_; ++i) {
    for (std::string_view callee : callees_of(module.functions[i])) {
      std::string name(callee);
      if (context_.known_functions.contains(name)) continue;
      if (body_may_come(callee) && !plain_externs_.contains(name)) {
        waiting_[name].push_back(i);
        ++waits_[i];
      } else {
        read_as_none_.insert(std::move(name));
      }
    }
    if (waits_[i] == 0) ready.push_back(i);
  }
  std::sort(ready.begin(), ready.end());
  return ready;
}

void CheckedAsLowered::check_positions(const ir::Module& module, const std::vector<size_t>& positions) {
  std::vector<std::vector<OwnershipError>> found = ir::check_functions(module, positions, context_, threads_);
  for (size_t k = 0; k < positions.size(); ++k) {
    const size_t i = positions[k];
    findings_[i] = std::move(found[k]);
    checked_[i] = true;
  }
}

void CheckedAsLowered::take(ir::Module& module) {
  const std::vector<size_t> ready = take_new(module);
  // A body the lowering left malformed is kept whole for the verifier's report.
  std::vector<size_t> sound;
  sound.reserve(ready.size());
  for (size_t i : ready) {
#ifdef VEVEZ_VERIFY_IR
    if (auto verified = ir::verify_body(module.functions[i], &module); !verified) {
      if (!fault_) fault_ = "internal error: the IR after lowering is malformed:\n" + verified.error();
      continue;
    }
#endif
    sound.push_back(i);
  }
  check_positions(module, sound);
  for (size_t i : sound) module.functions[i] = emptied(module.functions[i]);
}

std::optional<std::vector<OwnershipError>> CheckedAsLowered::finish(ir::Module& module) {
  (void)take_new(module);
  for (const std::string& name : read_as_none_) {
    const bool known = context_.known_functions.contains(name) && reading_needs_body(name);
    const bool inout = context_.inout_params.contains(name) && name != ir::runtime_name(ir::RuntimeFn::Memcpy);
    if (known || inout || context_.sink_params.contains(name)) misread_ = true;
  }
  if (misread_) return std::nullopt;
  std::vector<size_t> rest;
  for (size_t i = 0; i < functions_seen_; ++i) {
    if (!checked_[i]) rest.push_back(i);
  }
  check_positions(module, rest);
  std::vector<OwnershipError> out;
  for (std::vector<OwnershipError>& found : findings_) {
    for (OwnershipError& f : found) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace vevez::build

#pragma once
// The checker's facts the lowering reads an expression with. A check records
// its findings in the expressions of the tree it checked (Expr::fact), and
// each record is read with that check's facts. The lowering reads the
// program's own, except while it lowers code of an imported module itself (a
// template's instance, a default value): that code was checked by its own
// module's check, once for the whole build, and is read with that module's
// facts. Nothing rechecks or writes an imported module's tree.

#include <span>
#include <unordered_map>
#include <utility>

#include "parser/ast.h"
#include "semantic/facts.h"

namespace vevez::ir {

// Thrown by a step that would write lowering state while several function
// lowerings read it at once: that function is lowered again on its own.
struct SharedWrite {};

class LowerFacts {
 public:
  explicit LowerFacts(const CheckFacts& own) : own_(&own), current_(&own) {}

  const Type& type_of(const Expr& e) const { return current_->type_of(e); }
  const Type* placed_type_of(const Expr& e) const { return current_->placed_type_of(e); }
  const Type* resolution_of(const TypeExpr& te) const { return current_->resolution_of(te); }
  const CallFact* call_of(const Expr& e) const { return current_->call_of(e); }
  std::span<const TypeId> bindings(const CallFact& call) const { return current_->bindings(call); }
  const FunSig* callee_of(const Expr& call) const { return current_->callee_of(call); }
  const TypeTable& types() const { return current_->types(); }
  const OrderedMap<Symbol>& module_vars() const { return current_->module_vars(); }
  // Generated code standing for checked code of the facts in use.
  void mirror_as_local(const Expr& name, const Expr& original) const { current_->mirror_as_local(name, original); }
  void mirror_call(const Expr& call, const Expr& original) const { current_->mirror_call(call, original); }
  const OrderedMap<StructInfo>& structs() const { return current_->structs(); }
  // The facts in use: the program's own, or an imported module's.
  const CheckFacts* in_use() const { return current_; }
  bool in_own_code() const { return current_ == own_; }
  const OrderedMap<EnumInfo>& enums() const { return current_->enums(); }

  // Code of an imported module (a generic declaration, a default value's
  // expression) and the facts of its module's check.
  void add_imported(const void* code, const CheckFacts* facts) { imported_.try_emplace(code, facts); }
  // The facts of imported code; null for the program's own.
  const CheckFacts* imported_facts_of(const void* code) const {
    if (imported_.empty()) return nullptr;
    auto it = imported_.find(code);
    return it == imported_.end() ? nullptr : it->second;
  }
  // While shared, several function lowerings read the facts at once, and a
  // switch to another module's facts is refused with SharedWrite.
  void set_shared(bool shared) { shared_ = shared; }

 private:
  friend class ImportedCode;
  friend class DeclaredIn;
  const CheckFacts* own_;
  const CheckFacts* current_;
  std::unordered_map<const void*, const CheckFacts*> imported_;
  bool shared_ = false;
};

// While it lives, the declarations of a module (the written types of its
// signatures, fields and globals) are read with that module's facts; null
// stands for the program's own. A module no check reached has no records, so
// its written types are read as written either way.
class DeclaredIn {
 public:
  DeclaredIn(LowerFacts& facts, const CheckFacts* module_facts)
      : DeclaredIn(facts, module_facts ? module_facts : facts.own_, Exact{}) {}
  // Only a switch writes: the facts in use stay as they are otherwise, so
  // function lowerings sharing them may read the same module's facts.
  ~DeclaredIn() {
    if (facts_.current_ != saved_) facts_.current_ = saved_;
  }
  DeclaredIn(const DeclaredIn&) = delete;
  DeclaredIn& operator=(const DeclaredIn&) = delete;

 protected:
  struct Exact {};
  DeclaredIn(LowerFacts& facts, const CheckFacts* use, Exact) : facts_(facts), saved_(facts.current_) {
    if (use == facts_.current_) return;
    if (facts_.shared_) throw SharedWrite{};
    facts_.current_ = use;
  }

 private:
  LowerFacts& facts_;
  const CheckFacts* saved_;
};

// While it lives, the code of a declaration (a template, a default value) is
// read with its module's facts: an imported module's, or the program's own.
// No code (null) goes on with the facts in use.
class ImportedCode : public DeclaredIn {
 public:
  ImportedCode(LowerFacts& facts, const void* code) : DeclaredIn(facts, facts_for(facts, code), Exact{}) {}

 private:
  static const CheckFacts* facts_for(const LowerFacts& facts, const void* code) {
    if (!code) return facts.current_;
    const CheckFacts* imported = facts.imported_facts_of(code);
    return imported ? imported : facts.own_;
  }
};

}  // namespace vevez::ir

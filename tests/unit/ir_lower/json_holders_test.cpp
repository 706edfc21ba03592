// What keeps a Json value holds a reference of its own: Result records,
// spawned calls and their tasks, closure records and channels. An optional
// Json is the handle itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ir/lower/fn_lowerer.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

bool names_fn(const Operand& op, const std::string& fn) {
  return op.is_const() && op.constant().value.kind == ConstKind::FunPtr && op.constant().value.text == fn;
}

// The calls of a body to `callee`.
std::vector<const Inst::Call*> calls_to(const Module& m, const std::string& fn, const std::string& callee) {
  std::vector<const Inst::Call*> out;
  for (const Body& b : m.functions) {
    if (b.name != fn) continue;
    for (const Inst* i : all_insts(b)) {
      if (const auto* c = i->get_if<Inst::Call>(); c && c->callee == callee) out.push_back(c);
    }
  }
  return out;
}

const Body* body_starting(const Module& m, const std::string& prefix, const std::string& suffix = "") {
  for (const Body& b : m.functions) {
    if (b.name.starts_with(prefix) && b.name.ends_with(suffix)) return &b;
  }
  return nullptr;
}

TEST(LowerJsonHolders, EachHolderTakesAReferenceAndGivesItBack) {
  Module m = lower_ok(R"(fun wrap(Json j) : Json {
    return j
}

fun main() {
    Json d = json_parse("[1]")
    Result<Json, string> r = Ok(d)
    auto t = spawn wrap(d)
    Json got = await t
    auto size = fun () : long => d.len()
    println(size())
    Channel<Json> ch = channel(1)
    ch.send(d)
    Json back = ch.recv()
    println(back)
}
)");
  expect_verifies(m);

  // The record is made holding a reference, with what takes and gives it.
  auto held = calls_to(m, "main", "__vesk_ok_owned");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(names_fn(held[0]->args[3], "__vesk_json_retain") && names_fn(held[0]->args[4], "__vesk_json_free"));

  // The thread's argument is a reference taken for it; the task owns the
  // answer and gives it back with itself.
  const std::vector<std::string> calls = callees(m, "main");
  auto malloc_at = std::find(calls.begin(), calls.end(), "malloc");
  ASSERT_NE(malloc_at, calls.end());
  EXPECT_EQ(*(malloc_at - 1), "__vesk_json_retain") << ::testing::PrintToString(calls);
  auto spawned = calls_to(m, "main", "__vesk_thread_spawn_owning");
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_TRUE(names_fn(spawned[0]->args[2], "__vesk_json_free"));
  const Body* thunk = body_starting(m, "__vesk_spawn_");
  ASSERT_NE(thunk, nullptr);
  bool thread_owns = false;
  for (const Local& l : thunk->locals) thread_owns |= l.drop_kind == DropKind::JsonFree && is_json_type(l.ty);
  EXPECT_TRUE(thread_owns) << "the entry function holds the argument like a variable";

  // The closure record holds a reference of its own, given back by its drop.
  const Body* drop = body_starting(m, "__lambda_", "_drop");
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(callees(*drop), std::vector<std::string>{"__vesk_json_free"});

  // A channel takes a reference with each send and hands it to the receiver.
  auto sent = calls_to(m, "main", "__vesk_chan_send_held");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(names_fn(sent[0]->args[2], "__vesk_json_retain") && names_fn(sent[0]->args[3], "__vesk_json_free"));
  auto got = calls_to(m, "main", "__vesk_chan_recv_held");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0]->dest && got[0]->dest->is_local());
  for (const Body& b : m.functions) {
    if (b.name == "main") {
      EXPECT_EQ(b.local(got[0]->dest->local).drop_kind, DropKind::JsonFree);
    }
  }
}

// `Json?` variables and fields are Json handles, so they follow the Json
// rules (a reference of their own, released by drops and replacements).
TEST(LowerJsonHolders, AnOptionalJsonIsTheHandleItself) {
  Module m = lower_ok(R"(struct Doc {
    Json? body
}

fun main() {
    Json? o = json_parse("[1]")
    Doc d = Doc { body: o }
    println(o)
}
)");
  expect_verifies(m);
  const StructFields* fields = m.structs.find("Doc");
  ASSERT_NE(fields, nullptr);
  EXPECT_TRUE(is_json_type((*fields)[0].second));
  // The field takes a reference of its own; the struct's drop gives it back.
  EXPECT_FALSE(calls_to(m, "main", "__vesk_json_retain").empty());
  EXPECT_EQ(calls_to(m, "__vesk_drop_Doc", "__vesk_json_free").size(), 1u);
  EXPECT_EQ(calls_to(m, "main", "__vesk_json_stringify").size(), 1u);
}

}  // namespace
}  // namespace vevez::ir::testing

// Spawned calls, parallel loops and channels, through the C interface.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime_api.h"

namespace {

int64_t doubled(void* args) {
  int64_t v = *static_cast<int64_t*>(args);
  std::free(args);
  return v * 2;
}

void* block_of(int64_t v) {
  auto* b = static_cast<int64_t*>(std::malloc(8));
  *b = v;
  return b;
}

// The replaced text of a module variable is kept once a thread has started,
// since another thread may still be copying it.
TEST(RuntimeThread, ReplacedGlobalTextIsKeptOnceAThreadStarted) {
  void* task = __vesk_thread_spawn(reinterpret_cast<void*>(&doubled), block_of(1));
  EXPECT_EQ(__vesk_thread_join(task), 2);
  __vesk_thread_free(task);
  char* old = __vesk_str_dup("still read");
  __vesk_global_str_release(old);
  // Freed, this read would be a use-after-free under the address sanitizer.
  EXPECT_STREQ(old, "still read");
  std::free(old);
}

// Copies and replacements of a module text while a thread reads it: every
// copy is a whole text of its own and each replaced text is freed at once
// (a read of a freed one would fail under the address sanitizer).
int64_t copy_many(void* args) {
  char** slot = static_cast<char**>(args);
  int64_t whole = 0;
  for (int i = 0; i < 2000; i++) {
    char* copy = __vesk_global_str_copy(slot);
    if (copy && std::strncmp(copy, "text ", 5) == 0) ++whole;
    std::free(copy);
  }
  return whole;
}

TEST(RuntimeThread, GlobalTextsAreCopiedAndReplacedUnderOneLock) {
  char* shared_text = nullptr;
  __vesk_global_str_set(&shared_text, __vesk_str_dup("text 0"));
  void* task = __vesk_thread_spawn(reinterpret_cast<void*>(&copy_many), &shared_text);
  for (int i = 1; i <= 2000; i++) {
    std::string next = "text " + std::to_string(i);
    __vesk_global_str_set(&shared_text, __vesk_str_dup(next.c_str()));
  }
  EXPECT_EQ(__vesk_thread_join(task), 2000);
  __vesk_thread_free(task);
  char* last = __vesk_global_str_copy(&shared_text);
  EXPECT_STREQ(last, "text 2000");
  std::free(last);
  __vesk_global_str_set(&shared_text, nullptr);
  EXPECT_EQ(__vesk_global_str_copy(&shared_text), nullptr);
}

TEST(RuntimeThread, JoinGivesTheEntryResultEveryTime) {
  std::vector<void*> tasks;
  for (int64_t i = 0; i < 8; i++) tasks.push_back(__vesk_thread_spawn(reinterpret_cast<void*>(&doubled), block_of(i)));
  for (int64_t i = 0; i < 8; i++) {
    EXPECT_EQ(__vesk_thread_join(tasks[i]), 2 * i);
    EXPECT_EQ(__vesk_thread_join(tasks[i]), 2 * i);
    __vesk_thread_free(tasks[i]);
  }
}

TEST(RuntimeThread, FreeingAnUnjoinedTaskWaitsForIt) {
  __vesk_thread_free(__vesk_thread_spawn(reinterpret_cast<void*>(&doubled), block_of(1)));
  __vesk_thread_free(nullptr);
}

// An answer on the heap, as the entry function of a string result hands it over.
int64_t text_of(void* args) {
  int64_t v = *static_cast<int64_t*>(args);
  std::free(args);
  char* s = static_cast<char*>(std::malloc(24));
  std::snprintf(s, 24, "v%lld", static_cast<long long>(v));
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(s));
}

int64_t nothing_back(void* args) {
  std::free(args);
  return 0;
}

std::atomic<int> released{0};
void count_release(void* p) {
  released.fetch_add(1);
  std::free(p);
}

// The task keeps its answer: every join sees the same one, and freeing the
// task releases it once, awaited or not; a null answer is not released.
TEST(RuntimeThread, OwningTaskReleasesItsAnswerOnce) {
  released = 0;
  void* t = __vesk_thread_spawn_owning(reinterpret_cast<void*>(&text_of), block_of(4),
                                       reinterpret_cast<void*>(&count_release));
  int64_t first = __vesk_thread_join(t);
  EXPECT_EQ(__vesk_thread_join(t), first);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<intptr_t>(first)), "v4");
  EXPECT_EQ(released.load(), 0);
  __vesk_thread_free(t);
  EXPECT_EQ(released.load(), 1);
  __vesk_thread_free(__vesk_thread_spawn_owning(reinterpret_cast<void*>(&text_of), block_of(5),
                                                reinterpret_cast<void*>(&count_release)));
  EXPECT_EQ(released.load(), 2);
  __vesk_thread_free(__vesk_thread_spawn_owning(reinterpret_cast<void*>(&nothing_back), block_of(0),
                                                reinterpret_cast<void*>(&count_release)));
  EXPECT_EQ(released.load(), 2);
}

// A task is held like a closure: each holder has a reference, taken with
// the closure's retain and given back with either release; the answer is
// released with the last one. Holders on other threads may await it at once.
TEST(RuntimeThread, TaskReferencesAreCountedAndJoinedOnce) {
  released = 0;
  void* t = __vesk_thread_spawn_owning(reinterpret_cast<void*>(&text_of), block_of(7),
                                       reinterpret_cast<void*>(&count_release));
  EXPECT_EQ(__vesk_closure_retain(t), t);
  EXPECT_EQ(__vesk_closure_retain(t), t);
  std::vector<std::thread> awaiting;
  std::atomic<int> agreed{0};
  int64_t answer = __vesk_thread_join(t);
  for (int i = 0; i < 4; i++) {
    awaiting.emplace_back([&] { agreed.fetch_add(__vesk_thread_join(t) == answer ? 1 : 0); });
  }
  for (std::thread& th : awaiting) th.join();
  EXPECT_EQ(agreed.load(), 4);
  __vesk_thread_free(t);
  __vesk_closure_release(t);
  EXPECT_EQ(released.load(), 0);
  // An array of tasks releases each element's reference.
  auto* block = static_cast<int64_t*>(std::malloc(16));
  block[0] = 1;
  block[1] = reinterpret_cast<intptr_t>(t);
  __vesk_array_free_closures(block + 1);
  EXPECT_EQ(released.load(), 1);
}

// The loop body in the generated form: bounds in words 0 and 1, then a
// captured pointer to one counter per index.
int64_t count_slice(void* block) {
  auto* w = static_cast<int64_t*>(block);
  std::atomic<int32_t>* hits = nullptr;
  std::memcpy(&hits, &w[2], sizeof hits);
  for (int64_t i = w[0]; i < w[1]; i++) hits[i - w[3]].fetch_add(1);
  return 0;
}

void run_counted(int64_t start, int64_t end, const char* threads) {
  if (threads) {
    setenv("VESK_THREADS", threads, 1);
  } else {
    unsetenv("VESK_THREADS");
  }
  int64_t n = end > start ? end - start : 0;
  std::vector<std::atomic<int32_t>> hits(static_cast<size_t>(n));
  int64_t block[4] = {-1, -1, 0, start};
  std::atomic<int32_t>* p = hits.data();
  std::memcpy(&block[2], &p, sizeof p);
  __vesk_parallel_for(start, end, reinterpret_cast<void*>(&count_slice), block, sizeof block);
  // The caller's block is not the one the slices write their bounds into.
  EXPECT_EQ(block[0], -1);
  EXPECT_EQ(block[1], -1);
  for (int64_t i = 0; i < n; i++) ASSERT_EQ(hits[i].load(), 1) << "index " << start + i;
  unsetenv("VESK_THREADS");
}

TEST(RuntimeParallelFor, EveryIndexRunsExactlyOnce) {
  struct Case {
    int64_t start, end;
    const char* threads;
  };
  for (const Case& c : {Case{0, 1000, nullptr}, Case{0, 1000, "1"}, Case{-7, 10, "4"}, Case{0, 3, "8"}, Case{5, 6, "8"},
                        Case{0, 10007, "7"}, Case{3, 3, "4"}, Case{9, 2, "4"}, Case{0, 100, "junk"}}) {
    SCOPED_TRACE(testing::Message() << "[" << c.start << ", " << c.end << ") threads "
                                    << (c.threads ? c.threads : "-"));
    run_counted(c.start, c.end, c.threads);
  }
}

struct Pipe {
  void* chan;
  int64_t from, to;
};

int64_t produce(void* args) {
  auto* p = static_cast<Pipe*>(args);
  for (int64_t i = p->from; i < p->to; i++) __vesk_chan_send(p->chan, i);
  return 0;
}

TEST(RuntimeChan, ProducersAndAConsumerPassEveryValueOnce) {
  void* chan = __vesk_chan_new(4);
  Pipe a{chan, 0, 5000}, b{chan, 5000, 10000};
  void* ta = __vesk_thread_spawn(reinterpret_cast<void*>(&produce), &a);
  void* tb = __vesk_thread_spawn(reinterpret_cast<void*>(&produce), &b);
  std::vector<int> seen(10000, 0);
  int64_t last_a = -1;
  for (int i = 0; i < 10000; i++) {
    int64_t v = __vesk_chan_recv(chan);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10000);
    seen[v]++;
    // One producer's values arrive in the order it sent them.
    if (v < 5000) {
      EXPECT_GT(v, last_a);
      last_a = v;
    }
  }
  __vesk_thread_free(ta);
  __vesk_thread_free(tb);
  for (int v : seen) ASSERT_EQ(v, 1);
  EXPECT_EQ(__vesk_chan_len(chan), 0);
  __vesk_chan_free(chan);
}

TEST(RuntimeChan, CloseDrainsThenGivesZero) {
  void* chan = __vesk_chan_new(0);  // taken as capacity 1
  __vesk_chan_send(chan, 7);
  EXPECT_EQ(__vesk_chan_len(chan), 1);
  __vesk_chan_close(chan);
  __vesk_chan_close(chan);
  EXPECT_EQ(__vesk_chan_recv(chan), 7);
  EXPECT_EQ(__vesk_chan_recv(chan), 0);
  __vesk_chan_free(chan);
  __vesk_chan_free(nullptr);
}

int64_t wait_and_close(void* chan) {
  __vesk_chan_close(chan);
  return 0;
}

TEST(RuntimeChan, CloseWakesABlockedReceiver) {
  void* chan = __vesk_chan_new(2);
  void* t = __vesk_thread_spawn(reinterpret_cast<void*>(&wait_and_close), chan);
  EXPECT_EQ(__vesk_chan_recv(chan), 0);
  __vesk_thread_free(t);
  __vesk_chan_free(chan);
}

TEST(RuntimeChanDeathTest, SendOnAClosedChannelEndsTheProgram) {
  EXPECT_EXIT(
      {
        void* chan = __vesk_chan_new(1);
        __vesk_chan_close(chan);
        __vesk_chan_send(chan, 1);
      },
      testing::ExitedWithCode(1), "send on a closed channel");
}

}  // namespace

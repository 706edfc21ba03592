// libFuzzer entry: the JSON reader of the runtime on arbitrary bytes must
// never crash, hang or trip a sanitizer, and what it accepts must write out
// as text that reads back to the same text (the writer's output is a fixed
// point). Every value read is also put into containers and released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
void* vesk_json_parse_report(const char* text, size_t n, int* ok, char* err, size_t err_size);
char* __vesk_json_stringify(void* value);
void* __vesk_json_array(void);
void* __vesk_json_push(void* array, void* value);
void* __vesk_json_at(void* value, int64_t index);
void __vesk_json_free(void* value);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int ok = 0;
  char err[128];
  void* v = vesk_json_parse_report(reinterpret_cast<const char*>(data), size, &ok, err, sizeof err);
  if (!ok) {
    if (v || err[0] == '\0') __builtin_trap();  // a failure gives null and says why
    return 0;
  }
  char* first = __vesk_json_stringify(v);
  int again_ok = 0;
  void* again = vesk_json_parse_report(first, std::strlen(first), &again_ok, err, sizeof err);
  if (!again_ok) __builtin_trap();
  char* second = __vesk_json_stringify(again);
  if (std::strcmp(first, second) != 0) __builtin_trap();
  // Attached twice: the second container gets a copy. Every answer is a
  // reference of the caller's, given back once; the value read from b
  // outlives both containers.
  void* a = __vesk_json_array();
  void* b = __vesk_json_array();
  __vesk_json_free(__vesk_json_push(a, v));
  __vesk_json_free(v);
  void* in_a = __vesk_json_at(a, 0);
  __vesk_json_free(__vesk_json_push(b, in_a));
  __vesk_json_free(in_a);
  void* in_b = __vesk_json_at(b, 0);
  __vesk_json_free(a);
  __vesk_json_free(b);
  char* copied = __vesk_json_stringify(in_b);
  if (std::strcmp(first, copied) != 0) __builtin_trap();
  std::free(first);
  std::free(second);
  std::free(copied);
  __vesk_json_free(in_b);
  __vesk_json_free(again);
  return 0;
}

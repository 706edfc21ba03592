// The C interface of the map and any-value runtime as generated programs call it.
#pragma once

#include <cstdint>

extern "C" {
// vesk_map.c
void* __vesk_map_ss_new(void);
void __vesk_map_ss_set(void* map, const char* key, const char* value);
// Null is the answer both for a missing key and for a key stored with a null value; the has call
// tells them apart.
const char* __vesk_map_ss_get(void* map, const char* key);
int32_t __vesk_map_ss_has(void* map, const char* key);
int64_t __vesk_map_ss_len(void* map);
void __vesk_map_ss_delete(void* map, const char* key);
void* __vesk_map_ss_keys(void* map);
void* __vesk_map_ss_values(void* map);
void __vesk_map_ss_free(void* map);
void* __vesk_map_si_new(void);
void __vesk_map_si_set(void* map, const char* key, int32_t value);
// A missing key and a null map both read as 0.
int32_t __vesk_map_si_get(void* map, const char* key);
int32_t __vesk_map_si_has(void* map, const char* key);
int64_t __vesk_map_si_len(void* map);
void __vesk_map_si_delete(void* map, const char* key);
void* __vesk_map_si_keys(void* map);
void* __vesk_map_si_values(void* map);
void __vesk_map_si_free(void* map);
void* __vesk_map_sp_new(void);
// The map owns its values and calls drop on one that is replaced, deleted or still present when
// the map is freed.
void* __vesk_map_sp_new_with(void (*drop)(void*));
void __vesk_map_sp_set(void* map, const char* key, void* value);
void* __vesk_map_sp_get(void* map, const char* key);
int32_t __vesk_map_sp_has(void* map, const char* key);
int64_t __vesk_map_sp_len(void* map);
void __vesk_map_sp_delete(void* map, const char* key);
void* __vesk_map_sp_keys(void* map);
void* __vesk_map_sp_values(void* map);
void __vesk_map_sp_free(void* map);
void* __vesk_map_sp_new_structs(void* drop);
// Ends the program with an error when the key is missing, where the plain get answers null.
void* __vesk_map_sp_get_present(void* map, const char* key);

// vesk_any.c
struct VeskAnyRecord {
  // Selects the field in use: i for 1 (bool), 2 (int) and 3 (long), d for 4 (float), s for 5
  // (string), b for 6.
  int32_t tag;
  int64_t i;
  double d;
  char* s;
  uint8_t* b;
};
// The 4-byte tag is padded to 8 and four 8-byte fields follow: 8 + 4 * 8 = 40.
static_assert(sizeof(VeskAnyRecord) == 40);
int32_t __vesk_any_tag(const void* value);
const char* __vesk_any_kind(const void* value);
void __vesk_any_clear(void* value);
// Releases what dst held and gives it a deep copy of src; a null src leaves dst as null.
void __vesk_any_assign(void* dst, const void* src);
void* __vesk_any_heap_copy(const void* src);
void __vesk_any_heap_free(void* value);
int64_t __vesk_any_as_i64(const void* value);
double __vesk_any_as_f64(const void* value);
int32_t __vesk_any_as_bool(const void* value);
char* __vesk_any_as_str(const void* value);
char* __vesk_any_as_str_or_null(const void* value);
uint8_t* __vesk_any_as_bytes(const void* value);
void* __vesk_any_from_str_or_null(const char* text);
void* __vesk_any_box_array(const void* data, int32_t code, int64_t size);
void* __vesk_any_array_dup_nested(const void* data);
void __vesk_any_array_free_nested(void* data);
char* __vesk_any_array_nested_to_s(const void* data);
void* __vesk_map_any_new(void);
void __vesk_map_any_set(void* map, const char* key, const void* value);
void* __vesk_map_any_get(void* map, const char* key);
void* __vesk_map_any_values_as(void* map, int32_t code, int64_t size);
void* __vesk_map_box(void* map, int32_t kind);
// Returns the errors array to go on using, longer by one text if the rule is broken.
void* __vesk_rule_check(void* errors, const char* field, const char* rule, const void* value, double arg);
}

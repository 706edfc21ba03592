// The C interface of the JSON runtime as generated programs call it, and the
// reader's reporting entry used by the tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Declares calls that turn text into JSON values, build and edit them, and write them back as
// text. Values travel as opaque handles that count as references: retain adds one and free gives
// one back. Result and enum records keep a reference of their own, apart from the caller's.
void* __vesk_json_parse(const char* text);
char* __vesk_json_stringify(void* value);
void* __vesk_json_get(void* value, const char* key);
void* __vesk_json_at(void* value, int64_t index);
int64_t __vesk_json_len(void* value);
char* __vesk_json_key_at(void* value, int64_t index);
int64_t __vesk_json_kind(void* value);
char* __vesk_json_text(void* value);
double __vesk_json_number(void* value);
int64_t __vesk_json_truth(void* value);
void* __vesk_json_object(void);
void* __vesk_json_array(void);
void* __vesk_json_str(const char* text);
void* __vesk_json_num(double number);
void* __vesk_json_bool(int64_t flag);
void* __vesk_json_set(void* object, const char* key, void* value);
void* __vesk_json_push(void* array, void* value);
void* __vesk_ok_owned(void* value, int32_t kind, int64_t elem_size, void* copy, void* release, void* elem_clone,
                      void* elem_drop);
void* __vesk_unwrap_owned(void* result);
void __vesk_json_free(void* value);
void* __vesk_json_retain(void* value);
void* __vesk_enum_json(int32_t tag, void* payload);
void* __vesk_enum_data_p(void* value);
void* __vesk_enum_dup(void* value);
void __vesk_enum_free(void* value);
void* __vesk_unwrap_p(void* result);
void* __vesk_result_dup(void* result);
void __vesk_result_free(void* result);
// Takes a length, so the text may contain NUL bytes. Test ok for failure, not the handle, because
// a null handle also stands for JSON null.
void* vesk_json_parse_report(const char* text, size_t n, int* ok, char* err, size_t err_size);
}

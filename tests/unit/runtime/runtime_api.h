// The C interface of the vesk runtime as generated programs call it.
#pragma once

#include <cstdint>

extern "C" {
// vesk_gen.c
extern thread_local int64_t __vesk_gen_stack_counter;
// Returns zeroed memory with a 16-byte header in front, whose first word is the generation.
// Release the pointer with __vesk_gen_free, not free, because it doesn't point at the start of the
// block.
void* __vesk_gen_alloc(int64_t size);
// Reads the header, which stays readable after a release. A reference is stale when the generation
// saved with it differs from this one. Null gives 0.
int64_t __vesk_gen_of(void* ptr);
// Changes the generation and keeps the block for reuse. It doesn't release what the struct's
// fields own, so that has to happen first. Null is accepted.
void __vesk_gen_free(void* ptr);
[[noreturn]] void __vesk_gen_stale(int64_t recorded, int64_t current, const char* function, const char* variable);

// vesk_array.c
void* __vesk_array_new_ptr(void);
// Stores a copy of the text, and a null stays null. As with the other pushes, data may be null and
// the result replaces the old pointer.
void* __vesk_array_push_ptr(void* data, const char* value);
// Stores the pointer as it is. The array then owns the value, and the release must match it:
// structs, rows, nested arrays or closures.
void* __vesk_array_push_raw(void* data, void* value);
int32_t* __vesk_array_push_i32(int32_t* data, int32_t value);
// Lowers the count in place, so the array pointer stays valid. The array must have an element to
// give.
int32_t __vesk_array_pop_i32(int32_t* data);
int8_t* __vesk_array_push_i8(int8_t* data, int8_t value);
int8_t __vesk_array_pop_i8(int8_t* data);
int16_t* __vesk_array_push_i16(int16_t* data, int16_t value);
int16_t __vesk_array_pop_i16(int16_t* data);
int64_t* __vesk_array_push_i64(int64_t* data, int64_t value);
int64_t __vesk_array_pop_i64(int64_t* data);
float* __vesk_array_push_f32(float* data, float value);
float __vesk_array_pop_f32(float* data);
double* __vesk_array_push_f64(double* data, double value);
double __vesk_array_pop_f64(double* data);
// kind says how to read the innermost elements, and depth how many array levels enclose them. The
// caller frees the text.
char* __vesk_array_to_s(void* data, int32_t kind, int32_t depth);
char* __vesk_str_quote(const char* s);
char* __vesk_struct_array_to_s(void* data, void* text);
void* __vesk_sort_structs(void* data, void* cmp);
int32_t __vesk_array_order(void* a, void* b, int32_t kind, int32_t depth);
int32_t __vesk_array_with_order(void* a, void* b, int64_t elem_size, void* cmp);
int32_t __vesk_ref_order(void* a, void* b, void* cmp);
int32_t __vesk_str_order(const char* a, const char* b);
// Hands the string over to the caller, who frees it; the array no longer refers to it.
char* __vesk_array_pop_ptr(void* data);
// Copies the bytes as they are, so it suits scalars. Elements that own memory need one of the
// variants below, or two arrays would share that memory.
void* __vesk_array_dup_data(void* data, int64_t elem_size);
void* __vesk_array_dup_ptr(void* data);
void* __vesk_array_dup_structs(void* data, void* clone);
void __vesk_array_free_data(void* data);
void __vesk_array_free_ptr(void* data);
// Calls drop for each element to release its fields, then releases the struct itself, so drop must
// not do that.
void __vesk_array_free_structs(void* data, void* drop);
// Copies the outer array, its rows and their structs, using clone for each struct. A null row
// stays null.
void* __vesk_array_dup_rows(void* data, void* clone);
void __vesk_array_free_rows(void* data, void* drop);
void __vesk_array_free_nested(void* data);
void __vesk_array_free_nested_ptr(void* data);
// elem_size is the size of an element within a row, not of a row pointer.
void* __vesk_array_dup_nested(void* data, int64_t elem_size);
void* __vesk_array_dup_nested_ptr(void* data);
[[noreturn]] void __vesk_bounds_fail(int64_t index, int64_t count, const char* function);
char* __vesk_str_dup(const char* s);
// Takes a printf-style format, so argument types must match it exactly. The result is a new string
// that the caller frees, even when it is empty.
char* __vesk_interp(const char* fmt, ...);
void __vesk_global_str_release(char* old);
void* __vesk_str_split(const char* s, const char* sep);
char* __vesk_str_append(char* s, const char* t);
char* __vesk_str_append_fmt(char* s, const char* fmt, ...);

// vesk_sys.c
char* __vesk_format(const char* fmt, const char* a, const char* b, const char* c, const char* d);
char* __vesk_i_to_s(int64_t value);
char* __vesk_f_to_s(double value);
char* __vesk_b_to_s(int64_t value);
int64_t __vesk_time_mono_ms(void);
int64_t __vesk_time_wall_ms(void);
void __vesk_sleep_ms(int64_t ms);
void __vesk_set_args(int32_t argc, char** argv);
int64_t __vesk_arg_count(void);
char* __vesk_arg_at(int64_t index);
char* __vesk_env(const char* name);
void __vesk_exit(int64_t code);
void __vesk_seed(int64_t seed);
void __vesk_seed_time(void);
int64_t __vesk_rand(void);
int64_t __vesk_rand_range(int64_t low, int64_t high);
int32_t* __vesk_sort_i32(int32_t* data);
int64_t* __vesk_sort_i64(int64_t* data);
double* __vesk_sort_f64(double* data);
char** __vesk_sort_str(char** data);
int8_t* __vesk_sort_i8(int8_t* data);
// Signed and unsigned types need separate sorts because the same bits order differently: the byte
// 0xFF is 255 here but -1 in the int8_t version, where it comes before 0.
uint8_t* __vesk_sort_u8(uint8_t* data);
int16_t* __vesk_sort_i16(int16_t* data);
uint16_t* __vesk_sort_u16(uint16_t* data);
uint32_t* __vesk_sort_u32(uint32_t* data);
uint64_t* __vesk_sort_u64(uint64_t* data);
float* __vesk_sort_f32(float* data);

// vesk_io.c
char* __vesk_read_file(const char* path);
int32_t __vesk_write_file(const char* path, const char* text);
int32_t __vesk_append_file(const char* path, const char* text);
int32_t __vesk_file_exists(const char* path);
char* __vesk_input(void);

// vesk_result.c
void* __vesk_ok_i(int32_t value);
void* __vesk_ok_l(int64_t value);
void* __vesk_ok_d(double value);
// Keeps just the address. Releasing the result leaves the value to its owner, who must keep it
// alive as long as the result is used.
void* __vesk_ok_p(void* value);
void* __vesk_ok_struct(void* value, void* clone, void* drop);
void* __vesk_ok_s(const char* text);
void* __vesk_err_s(const char* message);
// Gives 1 for ok and 0 for an error. A null result counts as not ok.
int32_t __vesk_is_ok(void* result);
int32_t __vesk_unwrap_i(void* result);
int64_t __vesk_unwrap_l(void* result);
double __vesk_unwrap_d(void* result);
void* __vesk_unwrap_p(void* result);
// Borrowed from the result, hence const: copy the text if it must outlive __vesk_result_free.
const char* __vesk_unwrap_s(void* result);
const char* __vesk_unwrap_err(void* result);
void __vesk_result_free(void* result);

// vesk_enum.c
void* __vesk_enum_unit(int32_t tag);
void* __vesk_enum_i(int32_t tag, int32_t payload);
void* __vesk_enum_s(int32_t tag, const char* payload);
int32_t __vesk_enum_tag(void* value);
int32_t __vesk_enum_data_i(void* value);
// Borrowed from the enum value. A value made without a payload gives an empty string.
const char* __vesk_enum_data_s(void* value);
void __vesk_enum_free(void* value);

// vesk_strs.c
void* __vesk_strs_new(void);
void __vesk_strs_push(void* list, const char* text);
int64_t __vesk_strs_len(void* list);
// The text still belongs to the list, so the caller must not free it.
const char* __vesk_strs_get(void* list, int64_t index);
void __vesk_strs_set(void* list, int64_t index, const char* text);
void __vesk_strs_free(void* list);

// vesk_closure.c
void* __vesk_closure_retain(void* closure);
// The last release runs the record's environment drop and then frees the record. Null is accepted.
void __vesk_closure_release(void* closure);
// Gives up one reference per element, so a closure that has another owner survives the array.
void __vesk_array_free_closures(void* data);
void* __vesk_array_dup_closures(void* data);

// vesk_test.c
void __vesk_test_begin(const char* name);
void __vesk_test_end(void);
int64_t __vesk_test_report(void);
void __vesk_assert(int64_t condition, const char* label);
void __vesk_assert_eq_i(int64_t left, int64_t right, const char* label);
void __vesk_assert_ne_i(int64_t left, int64_t right, const char* label);
void __vesk_assert_eq_s(const char* left, const char* right, const char* label);
void __vesk_assert_ne_s(const char* left, const char* right, const char* label);
// __int128 is a GCC and Clang extension rather than standard C++, so this header needs a compiler
// and target that support it.
char* __vesk_i128_to_s(__int128 value);
char* __vesk_u128_to_s(unsigned __int128 value);

// vesk_proc.c
void* __vesk_proc_run(const char* command);
void* __vesk_proc_exec(char** args);
char* __vesk_proc_out(void* proc);
char* __vesk_proc_err(void* proc);
int64_t __vesk_proc_code(void* proc);
int64_t __vesk_proc_ok(void* proc);
void __vesk_proc_free(void* proc);

// vesk_thread.c
void* __vesk_thread_spawn(void* entry, void* args);
void* __vesk_thread_spawn_owning(void* entry, void* args, void* release);
int64_t __vesk_thread_join(void* task);
void __vesk_thread_free(void* task);
void __vesk_parallel_for(int64_t start, int64_t end, void* body, void* block, int64_t size);
// The const in the slot type lets this call read the pointer but not replace it, while
// __vesk_global_str_set takes a plain char** and can.
char* __vesk_global_str_copy(char* const* slot);
void __vesk_global_str_set(char** slot, char* text);

// vesk_chan.c
void* __vesk_chan_new(int64_t capacity);
void __vesk_chan_send(void* chan, int64_t value);
int64_t __vesk_chan_recv(void* chan);
int64_t __vesk_chan_len(void* chan);
void __vesk_chan_close(void* chan);
void __vesk_chan_free(void* chan);
void __vesk_chan_send_struct(void* chan, void* value, void* drop);
void __vesk_chan_send_owned(void* chan, void* value, void* release);
void* __vesk_chan_recv_held(void* chan);
void __vesk_chan_recv_struct(void* chan, void* dst, int64_t size);
}

// The count header of an array value.
inline int64_t array_len(const void* data) { return static_cast<const int64_t*>(data)[-1]; }

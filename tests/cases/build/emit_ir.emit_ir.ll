; VeskScript — módulo: emit_ir
target triple = "x86_64-pc-linux-gnu"
target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"

; Runtime prelude: the C library and runtime functions generated code calls,
; and the small helpers defined right here so that they inline.

declare ptr @malloc(i64)
declare void @free(ptr)
declare i32 @printf(ptr, ...)
declare i32 @snprintf(ptr, i64, ptr, ...)
declare ptr @__vesk_text_buffer(i32)
declare ptr @__vesk_interp(ptr, ...)

; The length of an array lives in the 8 bytes before its data.
define linkonce_odr i64 @__vesk_array_len(ptr %data) {
entry:
  %hdr = getelementptr inbounds i8, ptr %data, i64 -8
  %n = load i64, ptr %hdr
  ret i64 %n
}

; Float to integer conversions saturate: NaN gives 0, a value out of range its nearest bound.
declare i1 @llvm.fptosi.sat.i1.f32(float)
declare i1 @llvm.fptosi.sat.i1.f64(double)
declare i8 @llvm.fptosi.sat.i8.f32(float)
declare i8 @llvm.fptosi.sat.i8.f64(double)
declare i16 @llvm.fptosi.sat.i16.f32(float)
declare i16 @llvm.fptosi.sat.i16.f64(double)
declare i32 @llvm.fptosi.sat.i32.f32(float)
declare i32 @llvm.fptosi.sat.i32.f64(double)
declare i64 @llvm.fptosi.sat.i64.f32(float)
declare i64 @llvm.fptosi.sat.i64.f64(double)
declare i128 @llvm.fptosi.sat.i128.f32(float)
declare i128 @llvm.fptosi.sat.i128.f64(double)
declare i1 @llvm.fptoui.sat.i1.f32(float)
declare i1 @llvm.fptoui.sat.i1.f64(double)
declare i8 @llvm.fptoui.sat.i8.f32(float)
declare i8 @llvm.fptoui.sat.i8.f64(double)
declare i16 @llvm.fptoui.sat.i16.f32(float)
declare i16 @llvm.fptoui.sat.i16.f64(double)
declare i32 @llvm.fptoui.sat.i32.f32(float)
declare i32 @llvm.fptoui.sat.i32.f64(double)
declare i64 @llvm.fptoui.sat.i64.f32(float)
declare i64 @llvm.fptoui.sat.i64.f64(double)
declare i128 @llvm.fptoui.sat.i128.f32(float)
declare i128 @llvm.fptoui.sat.i128.f64(double)
declare double @llvm.pow.f64(double, double)
declare float @llvm.pow.f32(float, float)
declare ptr @fgets(ptr, i32, ptr)
declare i64 @strcspn(ptr, ptr)
declare i64 @strlen(ptr)
declare i32 @strcmp(ptr, ptr)
declare ptr @strcpy(ptr, ptr)
declare ptr @strcat(ptr, ptr)
declare ptr @strstr(ptr, ptr)
declare i32 @strncmp(ptr, ptr, i64)
declare void @llvm.memcpy.p0.p0.i64(ptr, ptr, i64, i1)

; Always a 64-bit length, whatever the target's pointer size.
define linkonce_odr ptr @__vesk_memcpy(ptr %d, ptr %s, i64 %n) {
entry:
  call void @llvm.memcpy.p0.p0.i64(ptr %d, ptr %s, i64 %n, i1 false)
  ret ptr %d
}

; Both lengths are measured once and the bytes copied by length: strcat
; would scan the first text again.
define linkonce_odr ptr @__vesk_str_concat(ptr %a, ptr %b) {
entry:
  %la = call i64 @strlen(ptr %a)
  %lb = call i64 @strlen(ptr %b)
  %sum = add i64 %la, %lb
  %size = add i64 %sum, 1
  %buf = call ptr @__vesk_prelude_alloc(i64 %size)
  call void @llvm.memcpy.p0.p0.i64(ptr %buf, ptr %a, i64 %la, i1 false)
  %tail = getelementptr inbounds i8, ptr %buf, i64 %la
  %lb1 = add i64 %lb, 1
  call void @llvm.memcpy.p0.p0.i64(ptr %tail, ptr %b, i64 %lb1, i1 false)
  ret ptr %buf
}

; Two null texts are equal; a null text equals nothing else.
define linkonce_odr i1 @__vesk_str_eq(ptr %a, ptr %b) {
entry:
  %an = icmp eq ptr %a, null
  %bn = icmp eq ptr %b, null
  %either = or i1 %an, %bn
  br i1 %either, label %nulls, label %compare
nulls:
  %both = and i1 %an, %bn
  ret i1 %both
compare:
  %c = call i32 @strcmp(ptr %a, ptr %b)
  %eq = icmp eq i32 %c, 0
  ret i1 %eq
}

define linkonce_odr i1 @__vesk_str_contains(ptr %hay, ptr %needle) {
entry:
  %m = call ptr @strstr(ptr %hay, ptr %needle)
  %found = icmp ne ptr %m, null
  ret i1 %found
}

define linkonce_odr i1 @__vesk_str_starts_with(ptr %s, ptr %prefix) {
entry:
  %n = call i64 @strlen(ptr %prefix)
  %c = call i32 @strncmp(ptr %s, ptr %prefix, i64 %n)
  %r = icmp eq i32 %c, 0
  ret i1 %r
}

define linkonce_odr i1 @__vesk_str_ends_with(ptr %s, ptr %suffix) {
entry:
  %ls = call i64 @strlen(ptr %s)
  %lx = call i64 @strlen(ptr %suffix)
  %short = icmp ult i64 %ls, %lx
  br i1 %short, label %no, label %compare
no:
  ret i1 false
compare:
  %off = sub i64 %ls, %lx
  %tail = getelementptr inbounds i8, ptr %s, i64 %off
  %c = call i32 @strcmp(ptr %tail, ptr %suffix)
  %r = icmp eq i32 %c, 0
  ret i1 %r
}

define linkonce_odr i64 @__vesk_str_index_of(ptr %hay, ptr %needle) {
entry:
  %m = call ptr @strstr(ptr %hay, ptr %needle)
  %none = icmp eq ptr %m, null
  %pm = ptrtoint ptr %m to i64
  %ph = ptrtoint ptr %hay to i64
  %off = sub i64 %pm, %ph
  %r = select i1 %none, i64 -1, i64 %off
  ret i64 %r
}

; Trims space, tab, line feed and carriage return at both ends into a new text.
define linkonce_odr ptr @__vesk_str_trim(ptr %s) {
entry:
  %len = call i64 @strlen(ptr %s)
  br label %lead
lead:
  %i = phi i64 [ 0, %entry ], [ %i1, %lead_next ]
  %p = getelementptr inbounds i8, ptr %s, i64 %i
  %c = load i8, ptr %p
  switch i8 %c, label %trail [ i8 32, label %lead_next
                               i8 9, label %lead_next
                               i8 10, label %lead_next
                               i8 13, label %lead_next ]
lead_next:
  %i1 = add i64 %i, 1
  br label %lead
trail:
  %e = phi i64 [ %len, %lead ], [ %e1, %trail_next ]
  %more = icmp ugt i64 %e, %i
  br i1 %more, label %trail_test, label %copy
trail_test:
  %e1 = sub i64 %e, 1
  %q = getelementptr inbounds i8, ptr %s, i64 %e1
  %d = load i8, ptr %q
  switch i8 %d, label %copy [ i8 32, label %trail_next
                              i8 9, label %trail_next
                              i8 10, label %trail_next
                              i8 13, label %trail_next ]
trail_next:
  br label %trail
copy:
  %n = sub i64 %e, %i
  %size = add i64 %n, 1
  %buf = call ptr @__vesk_prelude_alloc(i64 %size)
  %src = getelementptr inbounds i8, ptr %s, i64 %i
  call ptr @__vesk_memcpy(ptr %buf, ptr %src, i64 %n)
  %z = getelementptr inbounds i8, ptr %buf, i64 %n
  store i8 0, ptr %z
  ret ptr %buf
}

; Bytes start to end (exclusive), both clamped to the text; end never below start.
define linkonce_odr ptr @__vesk_str_substring(ptr %s, i32 %start, i32 %end) {
entry:
  %len = call i64 @strlen(ptr %s)
  %a0 = sext i32 %start to i64
  %b0 = sext i32 %end to i64
  %aneg = icmp slt i64 %a0, 0
  %a1 = select i1 %aneg, i64 0, i64 %a0
  %abig = icmp sgt i64 %a1, %len
  %a = select i1 %abig, i64 %len, i64 %a1
  %bneg = icmp slt i64 %b0, 0
  %b1 = select i1 %bneg, i64 0, i64 %b0
  %bbig = icmp sgt i64 %b1, %len
  %b2 = select i1 %bbig, i64 %len, i64 %b1
  %bsmall = icmp slt i64 %b2, %a
  %b = select i1 %bsmall, i64 %a, i64 %b2
  %n = sub i64 %b, %a
  %size = add i64 %n, 1
  %buf = call ptr @__vesk_prelude_alloc(i64 %size)
  %src = getelementptr inbounds i8, ptr %s, i64 %a
  call ptr @__vesk_memcpy(ptr %buf, ptr %src, i64 %n)
  %z = getelementptr inbounds i8, ptr %buf, i64 %n
  store i8 0, ptr %z
  ret ptr %buf
}

; Integer powers by squaring, wrapping at the width. A negative exponent has an
; integer result only for the bases 1 and -1; every other base gives 0.
define linkonce_odr i64 @__vesk_pow_u64(i64 %b, i64 %e) {
entry:
  br label %loop
loop:
  %acc = phi i64 [ 1, %entry ], [ %acc1, %step ]
  %base = phi i64 [ %b, %entry ], [ %base1, %step ]
  %exp = phi i64 [ %e, %entry ], [ %exp1, %step ]
  %done = icmp eq i64 %exp, 0
  br i1 %done, label %out, label %step
step:
  %bit = and i64 %exp, 1
  %odd = icmp ne i64 %bit, 0
  %m = mul i64 %acc, %base
  %acc1 = select i1 %odd, i64 %m, i64 %acc
  %base1 = mul i64 %base, %base
  %exp1 = lshr i64 %exp, 1
  br label %loop
out:
  ret i64 %acc
}

define linkonce_odr i64 @__vesk_pow_i64(i64 %b, i64 %e) {
entry:
  %neg = icmp slt i64 %e, 0
  br i1 %neg, label %negative, label %plain
plain:
  %r = call i64 @__vesk_pow_u64(i64 %b, i64 %e)
  ret i64 %r
negative:
  %one = icmp eq i64 %b, 1
  %minus = icmp eq i64 %b, -1
  %bit = and i64 %e, 1
  %odd = icmp ne i64 %bit, 0
  %sign = select i1 %odd, i64 -1, i64 1
  %r1 = select i1 %minus, i64 %sign, i64 0
  %r2 = select i1 %one, i64 1, i64 %r1
  ret i64 %r2
}

define linkonce_odr i128 @__vesk_pow_u128(i128 %b, i128 %e) {
entry:
  br label %loop
loop:
  %acc = phi i128 [ 1, %entry ], [ %acc1, %step ]
  %base = phi i128 [ %b, %entry ], [ %base1, %step ]
  %exp = phi i128 [ %e, %entry ], [ %exp1, %step ]
  %done = icmp eq i128 %exp, 0
  br i1 %done, label %out, label %step
step:
  %bit = and i128 %exp, 1
  %odd = icmp ne i128 %bit, 0
  %m = mul i128 %acc, %base
  %acc1 = select i1 %odd, i128 %m, i128 %acc
  %base1 = mul i128 %base, %base
  %exp1 = lshr i128 %exp, 1
  br label %loop
out:
  ret i128 %acc
}

define linkonce_odr i128 @__vesk_pow_i128(i128 %b, i128 %e) {
entry:
  %neg = icmp slt i128 %e, 0
  br i1 %neg, label %negative, label %plain
plain:
  %r = call i128 @__vesk_pow_u128(i128 %b, i128 %e)
  ret i128 %r
negative:
  %one = icmp eq i128 %b, 1
  %minus = icmp eq i128 %b, -1
  %bit = and i128 %e, 1
  %odd = icmp ne i128 %bit, 0
  %sign = select i1 %odd, i128 -1, i128 1
  %r1 = select i1 %minus, i128 %sign, i128 0
  %r2 = select i1 %one, i128 1, i128 %r1
  ret i128 %r2
}

declare ptr @realloc(ptr, i64)

; Maps of text to text.
declare ptr @__vesk_map_ss_new()
declare void @__vesk_map_ss_set(ptr, ptr, ptr)
declare ptr @__vesk_map_ss_get(ptr, ptr)
declare i32 @__vesk_map_ss_has(ptr, ptr)
declare i64 @__vesk_map_ss_len(ptr)
declare void @__vesk_map_ss_delete(ptr, ptr)
declare void @__vesk_map_ss_free(ptr)

; Maps of text to i32.
declare ptr @__vesk_map_si_new()
declare void @__vesk_map_si_set(ptr, ptr, i32)
declare i32 @__vesk_map_si_get(ptr, ptr)
declare i32 @__vesk_map_si_has(ptr, ptr)
declare i64 @__vesk_map_si_len(ptr)
declare void @__vesk_map_si_delete(ptr, ptr)
declare void @__vesk_map_si_free(ptr)

; Maps of text to struct copies.
declare ptr @__vesk_map_sp_new()
declare void @__vesk_map_sp_set(ptr, ptr, ptr)
declare ptr @__vesk_map_sp_get(ptr, ptr)
declare i32 @__vesk_map_sp_has(ptr, ptr)
declare i64 @__vesk_map_sp_len(ptr)
declare void @__vesk_map_sp_delete(ptr, ptr)
declare void @__vesk_map_sp_free(ptr)
declare ptr @__vesk_map_sp_keys(ptr)
declare ptr @__vesk_map_sp_values(ptr)
declare ptr @__vesk_map_sp_new_structs(ptr)
declare ptr @__vesk_map_sp_get_present(ptr, ptr)
declare ptr @__vesk_map_ss_dup(ptr)
declare ptr @__vesk_map_si_dup(ptr)
declare ptr @__vesk_map_sp_dup_with(ptr, ptr)
declare ptr @__vesk_map_box_values(ptr, i64)
declare ptr @__vesk_map_to_s(ptr, ptr)

; Results.
declare ptr @__vesk_ok_i(i32)
declare ptr @__vesk_ok_l(i64)
declare ptr @__vesk_ok_d(double)
declare ptr @__vesk_ok_p(ptr)
declare ptr @__vesk_ok_struct(ptr, ptr, ptr)
declare ptr @__vesk_ok_s(ptr)
declare ptr @__vesk_err_s(ptr)
declare i32 @__vesk_is_ok(ptr)
declare i32 @__vesk_unwrap_i(ptr)
declare i64 @__vesk_unwrap_l(ptr)
declare double @__vesk_unwrap_d(ptr)
declare ptr @__vesk_unwrap_p(ptr)
declare ptr @__vesk_unwrap_s(ptr)
declare ptr @__vesk_unwrap_err(ptr)
declare void @__vesk_result_free(ptr)
declare ptr @__vesk_result_dup(ptr)
; Ok owning a copy of a collection, enum or Json payload (its kind, element
; size, copy and release, and the element struct's clone and drop), and that
; payload read back as a copy of the caller's own.
declare ptr @__vesk_ok_owned(ptr, i32, i64, ptr, ptr, ptr, ptr)
declare ptr @__vesk_unwrap_owned(ptr)

; Arrays, closures and text lists.
declare ptr @__vesk_array_push_ptr(ptr, ptr)
declare ptr @__vesk_array_push_raw(ptr, ptr)
declare ptr @__vesk_array_dup_data(ptr, i64)
declare void @__vesk_array_free_structs(ptr, ptr)
declare ptr @__vesk_array_dup_structs(ptr, ptr)
declare void @__vesk_array_free_rows(ptr, ptr)
declare ptr @__vesk_array_dup_rows(ptr, ptr)
declare void @__vesk_array_free_nested(ptr)
declare ptr @__vesk_closure_retain(ptr)
declare void @__vesk_closure_release(ptr)
declare ptr @__vesk_cell_dup(ptr, i64)
declare ptr @__vesk_opt_clone(ptr, ptr)
declare void @__vesk_opt_release(ptr, ptr)
declare ptr @__vesk_strs_new()
declare void @__vesk_strs_push(ptr, ptr)
declare i64 @__vesk_strs_len(ptr)
declare ptr @__vesk_strs_get(ptr, i64)
declare void @__vesk_strs_set(ptr, i64, ptr)
declare void @__vesk_strs_free(ptr)
declare void @__vesk_array_free_closures(ptr)
declare ptr @__vesk_array_dup_closures(ptr)
declare void @__vesk_array_free_nested_ptr(ptr)
declare void @__vesk_array_free_boxed(ptr, ptr)
declare ptr @__vesk_array_dup_boxed(ptr, ptr)

; Any-values, model rules and map views.
declare i64 @__vesk_any_as_i64(ptr)
declare i128 @__vesk_any_as_w128(ptr)
declare double @__vesk_any_as_f64(ptr)
declare i32 @__vesk_any_as_bool(ptr)
declare ptr @__vesk_any_as_str(ptr)
declare ptr @__vesk_any_as_bytes(ptr)
declare ptr @__vesk_any_kind(ptr)
declare ptr @__vesk_any_box_array(ptr, i32, i64)
declare ptr @__vesk_map_box(ptr, i32)
declare ptr @__vesk_map_any_get(ptr, ptr)
declare ptr @__vesk_rule_check(ptr, ptr, ptr, ptr, double)
declare ptr @__vesk_any_as_str_or_null(ptr)
declare ptr @__vesk_any_as_str_or_empty(ptr)
declare ptr @__vesk_any_from_str_or_null(ptr)
declare i32 @__vesk_any_tag(ptr)
declare void @__vesk_any_clear(ptr)
declare void @__vesk_any_set_w128(ptr, i128, i32)
declare void @__vesk_any_assign(ptr, ptr)
declare ptr @__vesk_any_heap_copy(ptr)
declare void @__vesk_any_heap_free(ptr)
declare ptr @__vesk_map_any_dup(ptr)
declare ptr @__vesk_any_array_to_s(ptr)
declare ptr @__vesk_any_array_dup(ptr)
declare void @__vesk_any_array_free(ptr)
declare ptr @__vesk_any_array_dup_nested(ptr)
declare void @__vesk_any_array_free_nested(ptr)
declare ptr @__vesk_any_array_nested_to_s(ptr)
declare ptr @__vesk_map_any_new()
declare void @__vesk_map_any_set(ptr, ptr, ptr)
declare ptr @__vesk_map_any_values_as(ptr, i32, i64)
declare ptr @__vesk_array_dup_ptr(ptr)
declare ptr @__vesk_array_dup_nested(ptr, i64)
declare ptr @__vesk_array_dup_nested_ptr(ptr)
declare ptr @__vesk_array_pop_ptr(ptr)
declare ptr @__vesk_array_new_ptr()
declare ptr @__vesk_map_ss_keys(ptr)
declare ptr @__vesk_map_si_keys(ptr)
declare ptr @__vesk_map_ss_values(ptr)
declare ptr @__vesk_map_si_values(ptr)
declare ptr @__vesk_any_to_s(ptr)

; Bounds and generations.
; A failed check is the rare path, laid out and optimised as such. It is not
; declared noreturn: the values live across it stay where the leak checker
; run at the program's end still finds them.
declare void @__vesk_bounds_fail(i64, i64, ptr) nounwind cold
declare ptr @__vesk_gen_alloc(i64)
declare i64 @__vesk_gen_of(ptr)
declare void @__vesk_gen_free(ptr)
declare void @__vesk_gen_stale(i64, i64, ptr, ptr)
@__vesk_gen_stack_counter = external thread_local global i64

; Threads.
declare ptr @__vesk_thread_spawn(ptr, ptr)
declare ptr @__vesk_thread_spawn_owning(ptr, ptr, ptr)
declare i64 @__vesk_thread_join(ptr)
declare void @__vesk_thread_free(ptr)
declare ptr @__vesk_thread_retain(ptr)

; Processes.
declare ptr @__vesk_proc_run(ptr)
declare ptr @__vesk_proc_exec(ptr)
declare ptr @__vesk_proc_out(ptr)
declare ptr @__vesk_proc_err(ptr)
declare i64 @__vesk_proc_code(ptr)
declare i64 @__vesk_proc_ok(ptr)
declare void @__vesk_proc_free(ptr)
declare ptr @__vesk_proc_retain(ptr)

; JSON.
declare ptr @__vesk_json_parse(ptr)
declare ptr @__vesk_json_stringify(ptr)
declare ptr @__vesk_json_get(ptr, ptr)
declare ptr @__vesk_json_at(ptr, i64)
declare i64 @__vesk_json_len(ptr)
declare ptr @__vesk_json_key_at(ptr, i64)
declare i64 @__vesk_json_kind(ptr)
declare ptr @__vesk_json_text(ptr)
declare double @__vesk_json_number(ptr)
declare i64 @__vesk_json_truth(ptr)
declare ptr @__vesk_json_object()
declare ptr @__vesk_json_array()
declare ptr @__vesk_json_str(ptr)
declare ptr @__vesk_json_num(double)
declare ptr @__vesk_json_bool(i64)
declare ptr @__vesk_json_set(ptr, ptr, ptr)
declare ptr @__vesk_json_push(ptr, ptr)
declare void @__vesk_json_free(ptr)
declare ptr @__vesk_json_retain(ptr)

; Formatting and system.
declare ptr @__vesk_format(ptr, ptr, ptr, ptr, ptr)
declare ptr @__vesk_i_to_s(i64)
declare ptr @__vesk_i128_to_s(i128)
declare ptr @__vesk_u128_to_s(i128)
declare ptr @__vesk_f_to_s(double)
declare ptr @__vesk_b_to_s(i64)
declare i64 @__vesk_time_mono_ms()
declare i64 @__vesk_time_wall_ms()
declare void @__vesk_sleep_ms(i64)
declare void @__vesk_set_args(i32, ptr)
declare i64 @__vesk_arg_count()
declare ptr @__vesk_arg_at(i64)
declare ptr @__vesk_env(ptr)
declare void @__vesk_exit(i64)
declare void @__vesk_seed(i64)
declare void @__vesk_seed_time()
declare i64 @__vesk_rand()
declare i64 @__vesk_rand_range(i64, i64)
declare ptr @__vesk_sort_i32(ptr)
declare ptr @__vesk_sort_i64(ptr)
declare ptr @__vesk_sort_f64(ptr)
declare ptr @__vesk_sort_str(ptr)
declare ptr @__vesk_sort_i8(ptr)
declare ptr @__vesk_sort_u8(ptr)
declare ptr @__vesk_sort_i16(ptr)
declare ptr @__vesk_sort_u16(ptr)
declare ptr @__vesk_sort_u32(ptr)
declare ptr @__vesk_sort_u64(ptr)
declare ptr @__vesk_sort_f32(ptr)
declare ptr @__vesk_sort_i128(ptr)
declare ptr @__vesk_sort_u128(ptr)
declare void @__vesk_parallel_for(i64, i64, ptr, ptr, i64)

; Tests.
declare void @__vesk_test_begin(ptr)
declare void @__vesk_test_end()
declare i64 @__vesk_test_report()
declare void @__vesk_assert(i64, ptr)
declare void @__vesk_assert_eq_i(i64, i64, ptr)
declare void @__vesk_assert_ne_i(i64, i64, ptr)
declare void @__vesk_assert_eq_s(ptr, ptr, ptr)
declare void @__vesk_assert_ne_s(ptr, ptr, ptr)
declare void @__vesk_assert_eq_t(i64, ptr, ptr, ptr)
declare void @__vesk_assert_ne_t(i64, ptr, ptr)
declare void @__vesk_assert_eq_f(double, double, ptr)
declare void @__vesk_assert_ne_f(double, double, ptr)
declare void @__vesk_test_try_failed(ptr, ptr)

; Channels.
declare ptr @__vesk_chan_new(i64)
declare void @__vesk_chan_send(ptr, i64)
declare i64 @__vesk_chan_recv(ptr)
declare i64 @__vesk_chan_len(ptr)
declare void @__vesk_chan_close(ptr)
declare void @__vesk_chan_free(ptr)
declare void @__vesk_chan_send_str(ptr, ptr)
declare ptr @__vesk_chan_recv_str(ptr)
declare void @__vesk_chan_send_f64(ptr, double)
declare double @__vesk_chan_recv_f64(ptr)
declare void @__vesk_chan_send_struct(ptr, ptr, ptr)
declare void @__vesk_chan_recv_struct(ptr, ptr, i64)
declare ptr @__vesk_chan_retain(ptr)

; Array release and text.
declare void @__vesk_array_free_ptr(ptr)
declare void @__vesk_array_free_data(ptr)
declare ptr @__vesk_str_dup(ptr)
declare void @__vesk_global_str_release(ptr)
declare ptr @__vesk_str_split(ptr, ptr)

; Files.
declare ptr @__vesk_read_file(ptr)
declare i32 @__vesk_write_file(ptr, ptr)
declare i32 @__vesk_append_file(ptr, ptr)
declare i32 @__vesk_file_exists(ptr)

; Enums with payload.
declare ptr @__vesk_enum_unit(i32)
declare ptr @__vesk_enum_i(i32, i32)
declare ptr @__vesk_enum_s(i32, ptr)
declare i32 @__vesk_enum_tag(ptr)
declare i32 @__vesk_enum_data_i(ptr)
declare ptr @__vesk_enum_data_s(ptr)
declare void @__vesk_enum_free(ptr)
declare ptr @__vesk_enum_dup(ptr)
declare ptr @__vesk_enum_l(i32, i64)
declare ptr @__vesk_enum_w(i32, i128)
declare ptr @__vesk_enum_d(i32, double)
declare ptr @__vesk_enum_p(i32, ptr)
declare ptr @__vesk_enum_json(i32, ptr)
declare i64 @__vesk_enum_data_l(ptr)
declare i128 @__vesk_enum_data_w(ptr)
declare double @__vesk_enum_data_d(ptr)
declare ptr @__vesk_enum_data_p(ptr)
declare ptr @__vesk_array_dup_enums(ptr)
declare void @__vesk_array_free_enums(ptr)
declare ptr @__vesk_enum_box(i32, ptr, ptr, ptr)
declare void @__vesk_enum_named(ptr, ptr)
declare ptr @__vesk_enum_to_s(ptr)

; i32 arrays grow and shrink in the runtime, which checks every allocation and
; ends the program on a pop from an empty array.
declare ptr @__vesk_array_push_i32(ptr, i32)
declare i32 @__vesk_array_pop_i32(ptr)
declare ptr @__vesk_array_push_i8(ptr, i8)
declare i8 @__vesk_array_pop_i8(ptr)
declare ptr @__vesk_array_push_i16(ptr, i16)
declare i16 @__vesk_array_pop_i16(ptr)
declare ptr @__vesk_array_push_i64(ptr, i64)
declare i64 @__vesk_array_pop_i64(ptr)
declare ptr @__vesk_array_push_f32(ptr, float)
declare float @__vesk_array_pop_f32(ptr)
declare ptr @__vesk_array_push_f64(ptr, double)
declare double @__vesk_array_pop_f64(ptr)
declare ptr @__vesk_array_push_w128(ptr, i128)
declare i128 @__vesk_array_pop_w128(ptr)
; The printed form of an array: element kind, then the levels of nesting below.
declare ptr @__vesk_array_to_s(ptr, i32, i32)
; A struct's printed form and order: quoted string fields, struct arrays
; through the struct's generated text and order functions.
declare ptr @__vesk_str_quote(ptr)
declare ptr @__vesk_struct_array_to_s(ptr, ptr)
declare ptr @__vesk_sort_structs(ptr, ptr)
declare i32 @__vesk_str_order(ptr, ptr)
declare i32 @__vesk_array_order(ptr, ptr, i32, i32)
declare i32 @__vesk_array_with_order(ptr, ptr, i64, ptr)
declare i32 @__vesk_ref_order(ptr, ptr, ptr)
declare ptr @__vesk_struct_or_null_to_s(ptr, ptr)
declare ptr @__vesk_array_with_to_s(ptr, i64, ptr)
declare ptr @__vesk_cell_to_s(ptr, i32)

; Every text the prelude makes is allocated here: running out of memory ends
; the program with a message instead of a write through a null pointer.
define linkonce_odr ptr @__vesk_prelude_alloc(i64 %size) {
entry:
  %p = call ptr @malloc(i64 %size)
  %none = icmp eq ptr %p, null
  br i1 %none, label %oom, label %ok
oom:
  %err = load ptr, ptr @stderr
  call i32 @fputs(ptr @__vesk_oom_msg, ptr %err)
  call void @exit(i32 1)
  unreachable
ok:
  ret ptr %p
}

declare i32 @fputs(ptr, ptr)
declare void @exit(i32)
@stderr = external global ptr
@__vesk_oom_msg = linkonce_odr unnamed_addr constant [21 x i8] c"vesk: out of memory\0A\00"

@stdin = external global ptr

; A checked division that failed: the output so far is flushed, the reason
; and the function go to standard error, and the program ends with status 1.
define linkonce_odr void @__vesk_div_fail(ptr %why, ptr %fn) noinline cold noreturn {
entry:
  %out = load ptr, ptr @stdout
  call i32 @fflush(ptr %out)
  %err = load ptr, ptr @stderr
  call i32 @fputs(ptr @__vesk_div_msg_head, ptr %err)
  call i32 @fputs(ptr %why, ptr %err)
  call i32 @fputs(ptr @__vesk_div_msg_in, ptr %err)
  call i32 @fputs(ptr %fn, ptr %err)
  call i32 @fputs(ptr @__vesk_div_msg_tail, ptr %err)
  call void @exit(i32 1)
  unreachable
}

declare i32 @fflush(ptr)
@stdout = external global ptr
@__vesk_div_msg_head = linkonce_odr unnamed_addr constant [7 x i8] c"vesk: \00"
@__vesk_div_msg_in = linkonce_odr unnamed_addr constant [15 x i8] c" in function '\00"
@__vesk_div_msg_tail = linkonce_odr unnamed_addr constant [3 x i8] c"'\0A\00"
@__vesk_nl = linkonce_odr unnamed_addr constant [2 x i8] c"\0A\00"

; Ok holding a counted reference of its own (a Json value).

; String module variables read and replaced under the runtime's lock.
declare ptr @__vesk_global_str_copy(ptr)
declare void @__vesk_global_str_set(ptr, ptr)

; Channels of counted values (Json).
declare void @__vesk_chan_send_held(ptr, ptr, ptr, ptr)
declare ptr @__vesk_chan_recv_held(ptr)
declare void @__vesk_chan_send_owned(ptr, ptr, ptr)

; Reads one whole line of standard input into a new text (empty at end of input).
declare ptr @__vesk_input()

; The std modules' directories, dates, cryptography, HTTP server and client.
declare i32 @__vesk_mkdir_p(ptr, i32)
declare i32 @__vesk_is_dir(ptr)
declare ptr @__vesk_home_dir()
declare ptr @__vesk_user_dir(ptr)
declare ptr @__vesk_fs_error()
declare void @__vesk_fs_fail(ptr, i32)
declare i64 @__vesk_date_parse_iso(ptr)
declare ptr @__vesk_date_iso(i64)
declare ptr @__vesk_date_format(i64, ptr, i32)
declare i64 @__vesk_date_part(i64, ptr, i32)
declare i64 @__vesk_date_add(i64, i64, ptr)
declare i64 @__vesk_date_start_of_day(i64, i32)
declare i32 @__vesk_date_tz_offset(i64)
declare i32 @__vesk_crypto_available()
declare ptr @__vesk_crypto_error()
declare ptr @__vesk_crypto_random(i32)
declare ptr @__vesk_crypto_seal(ptr, ptr)
declare ptr @__vesk_crypto_open(ptr, ptr)
declare ptr @__vesk_crypto_pwhash(ptr)
declare i32 @__vesk_crypto_pwverify(ptr, ptr)
declare ptr @__vesk_crypto_sha256(ptr)
declare ptr @__vesk_crypto_hmac_sha256(ptr, ptr)
declare i32 @__vesk_crypto_equals(ptr, ptr)
declare ptr @__vesk_crypto_app_key(ptr)
declare i32 @__vesk_server_listen(ptr, i32)
declare i32 @__vesk_server_port(i32)
declare i32 @__vesk_server_accept(i32)
declare ptr @__vesk_server_method(i32)
declare ptr @__vesk_server_path(i32)
declare ptr @__vesk_server_query(i32)
declare ptr @__vesk_server_body(i32)
declare ptr @__vesk_server_peer(i32)
declare ptr @__vesk_server_headers(i32)
declare ptr @__vesk_server_header(i32, ptr)
declare void @__vesk_server_respond(i32, i32, ptr, ptr)
declare void @__vesk_server_drop(i32)
declare void @__vesk_server_close(i32)
declare ptr @__vesk_server_url_decode(ptr)
declare i32 @__vesk_http_request(ptr, ptr, ptr, ptr)
declare i32 @__vesk_http_download(ptr, ptr)
declare i32 @__vesk_http_upload(ptr, ptr, ptr, ptr)
declare i32 @__vesk_http_status(i32)
declare ptr @__vesk_http_body(i32)
declare ptr @__vesk_http_headers(i32)
declare ptr @__vesk_http_error(i32)
declare void @__vesk_http_free(i32)
declare ptr @__vesk_http_find_header(i32, ptr)
declare void @__vesk_http_set_timeout(i32)
declare void @__vesk_http_set_bearer(ptr)
declare void @__vesk_http_set_pin(ptr)
declare void @__vesk_http_set_user_agent(ptr)

; s = s + t on a text the caller owns and gives up: it grows in place. The
; second formats its piece as __vesk_interp does, straight onto the end.
declare ptr @__vesk_str_append(ptr, ptr)
declare ptr @__vesk_str_append_fmt(ptr, ptr, ...)

%VeskAny = type { i32, i64, double, ptr, ptr }

@__vesk_gen_nullhdr = internal global [32 x i8] zeroinitializer

@str_5240597348523405765 = private unnamed_addr constant [13 x i8] c"Hello, vesk!\00", align 1
@str_10479947501129735867 = private unnamed_addr constant [4 x i8] c"%s\0A\00", align 1

define i32 @main(i32 %__argc, ptr %__argv) {
entry_0:
  call void @__vesk_set_args(i32 %__argc, ptr %__argv)
  call i32 (ptr, ...) @printf(ptr @str_10479947501129735867, ptr @str_5240597348523405765)
  ret i32 0
}

define internal void @__vesk_drop_VeskAny(ptr %v0) {
entry_0:
  %v1 = getelementptr inbounds %VeskAny, ptr %v0, i32 0, i32 3
  %v2 = load ptr, ptr %v1
  call void @free(ptr %v2)
  store ptr null, ptr %v1
  %v3 = getelementptr inbounds %VeskAny, ptr %v0, i32 0, i32 4
  %v4 = load ptr, ptr %v3
  call void @__vesk_array_free_data(ptr %v4)
  store ptr null, ptr %v3
  ret void
}

define internal void @__vesk_copy_VeskAny(ptr %v0, ptr %v1) {
entry_0:
  %v2 = getelementptr inbounds %VeskAny, ptr %v1, i32 0, i32 0
  %v3 = getelementptr inbounds %VeskAny, ptr %v0, i32 0, i32 0
  %v4 = load i32, ptr %v2
  store i32 %v4, ptr %v3
  %v5 = getelementptr inbounds %VeskAny, ptr %v1, i32 0, i32 1
  %v6 = getelementptr inbounds %VeskAny, ptr %v0, i32 0, i32 1
  %v7 = load i64, ptr %v5
  store i64 %v7, ptr %v6
  %v8 = getelementptr inbounds %VeskAny, ptr %v1, i32 0, i32 2
  %v9 = getelementptr inbounds %VeskAny, ptr %v0, i32 0, i32 2
  %v10 = load double, ptr %v8
  store double %v10, ptr %v9
  %v11 = getelementptr inbounds %VeskAny, ptr %v1, i32 0, i32 3
  %v12 = getelementptr inbounds %VeskAny, ptr %v0, i32 0, i32 3
  %v13 = load ptr, ptr %v11
  %v14 = call ptr @__vesk_str_dup(ptr %v13)
  store ptr %v14, ptr %v12
  %v15 = getelementptr inbounds %VeskAny, ptr %v1, i32 0, i32 4
  %v16 = getelementptr inbounds %VeskAny, ptr %v0, i32 0, i32 4
  %v17 = load ptr, ptr %v15
  %v18 = call ptr @__vesk_array_dup_data(ptr %v17, i64 1)
  store ptr %v18, ptr %v16
  ret void
}

define internal ptr @__vesk_clone_VeskAny(ptr %v0) {
entry_0:
  %__sz0 = ptrtoint ptr getelementptr (%VeskAny, ptr null, i32 1) to i64
  %v1 = call ptr @__vesk_gen_alloc(i64 %__sz0)
  call void @__vesk_copy_VeskAny(ptr %v1, ptr %v0)
  ret ptr %v1
}


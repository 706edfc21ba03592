; Runtime prelude: the C library and runtime functions generated code calls,
; and the small helpers defined right here so that they inline.

;@declare basics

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
;@declare c_text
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

;@declare c_realloc

; Maps of text to text.
;@declare maps_ss

; Maps of text to i32.
;@declare maps_si

; Maps of text to struct copies.
;@declare maps_sp

; Results.
;@declare results
; Ok owning a copy of a collection, enum or Json payload (its kind, element
; size, copy and release, and the element struct's clone and drop), and that
; payload read back as a copy of the caller's own.
;@declare owned_results

; Arrays, closures and text lists.
;@declare arrays

; Any-values, model rules and map views.
;@declare any_values

; Bounds and generations.
; A failed check is the rare path, laid out and optimised as such. It is not
; declared noreturn: the values live across it stay where the leak checker
; run at the program's end still finds them.
;@declare bounds_gens
@__vesk_gen_stack_counter = external thread_local global i64

; Threads.
;@declare threads

; Processes.
;@declare processes

; JSON.
;@declare json

; Formatting and system.
;@declare system

; Tests.
;@declare tests

; Channels.
;@declare channels

; Array release and text.
;@declare array_release

; Files.
;@declare files

; Enums with payload.
;@declare enums

; i32 arrays grow and shrink in the runtime, which checks every allocation and
; ends the program on a pop from an empty array.
;@declare scalar_arrays
; The printed form of an array: element kind, then the levels of nesting below.
;@declare array_text
; A struct's printed form and order: quoted string fields, struct arrays
; through the struct's generated text and order functions.
;@declare struct_text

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

;@declare c_errors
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
;@declare global_strings

; Channels of counted values (Json).
;@declare held_channels

; Reads one whole line of standard input into a new text (empty at end of input).
;@declare input

; The std modules' directories, dates, cryptography, HTTP server and client.
;@declare std_fs
;@declare std_date
;@declare std_crypto
;@declare std_server
;@declare std_http

; s = s + t on a text the caller owns and gives up: it grows in place. The
; second formats its piece as __vesk_interp does, straight onto the end.
;@declare appends


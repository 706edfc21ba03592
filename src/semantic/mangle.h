#pragma once
// Short texts for types, from which the names of generic instances are built
// ("Pair__i32__s_User"). The checker and the lowering both name instances with
// these functions, so the two always agree on which instance a name means.
//
// Every type has its own text, and decode_mangled_type reads back exactly the
// type that mangle_type wrote:
//   i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64
//   bool char str void any json process      the payload-free kinds
//   t                                        <unknown>
//   s_N, p_N                                 named type N, type parameter N
//   arr_T opt_T ptr_T flux_T task_T chan_T   one inner type
//   map_L_K_V, res_L_O_E                     two parts; L is the byte length of K (O)
//   fn_C_L1_P1_..._LC_PC_R                   C parameters, each with its length, then R
// The texts hold "__" (the separator of instance names) only when a name in
// them holds it, begins with '_' or, inside a two-part form, ends with '_'.

#include <span>
#include <string>
#include <string_view>

#include "semantic/types.h"

namespace vevez {

std::string mangle_type(const Type& t);
void mangle_type_to(const Type& t, std::string& out);

// The type a text of mangle_type stands for; a text that it never writes gives
// <unknown> (or, inside a form, <unknown> in place of the unreadable part), and
// so do the parts nested deeper than any type a program can write.
Type decode_mangled_type(std::string_view text);

// base, then "__" and the mangled binding of each parameter in order
// (<unknown> for a parameter without one).
std::string generic_instance_name(std::string_view base, const Bindings& bindings,
                                  std::span<const std::string> type_params);

}  // namespace vevez

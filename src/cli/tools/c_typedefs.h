#pragma once
// The typedefs of a preprocessed C header, so that a prototype written with
// typedef names (`uLong crc32 (uLong, const Bytef *, uInt)`) can be mapped
// through the types those names stand for.

#include <string>
#include <string_view>
#include <unordered_map>

namespace vevez {

// Typedef name -> the C type text it stands for, as written in its
// declaration ("unsigned long", "Byte", "struct z_stream_s *", "int (*)(void *)").
// A struct or union defined in the typedef is "struct <tag>" (a made-up tag
// when it has none); an enum is "int", the type its values have.
using CTypedefs = std::unordered_map<std::string, std::string>;

// Reads every file-scope typedef of `gcc -E -P` output. Declarations it
// cannot read are passed over: a prototype that names one is then reported
// as unmapped, as before.
CTypedefs read_c_typedefs(std::string_view preprocessed);

// The type text with every typedef name replaced by what it stands for,
// repeatedly, so that the result names only C's own words, tags and
// punctuation. `const` before a pointer typedef qualifies the pointer, not
// what it points to, and is moved after the expansion. Chains deeper than a
// fixed limit (a typedef loop cannot be written in C) stop expanding.
std::string expand_c_typedefs(std::string_view type, const CTypedefs& typedefs);

}  // namespace vevez

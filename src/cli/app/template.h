#pragma once
// Filling the quoted templates of generated text: "{{" and "}}" stand for
// single braces, "{n}" for argument n and a bare "{}" for the argument after
// the one used just before it ("{0}{}" is argument 0, then argument 1).

#include <initializer_list>
#include <string>
#include <string_view>

namespace vevez::app {

// A placeholder past the last argument is a fault of the template itself;
// it stops in test builds and is left as written otherwise.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args);

}  // namespace vevez::app

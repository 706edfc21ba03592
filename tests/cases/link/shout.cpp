#include <string>

// A C++ source with a C interface: the link needs the C++ library.
extern "C" int shout_length(int n) {
    std::string text(static_cast<size_t>(n), '!');
    text += "?";
    return static_cast<int>(text.size());
}

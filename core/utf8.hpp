// UTF-8 checking and repair of text that comes from files and file names.
#pragma once

#include <string>
#include <string_view>

namespace vornask {

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUtf8(std::string_view s);

// `s` with every ill-formed part replaced by U+FFFD, one replacement per maximal ill-formed
// subsequence (the practice Unicode recommends, which browsers and Python's "replace" follow);
// well-formed text comes back unchanged. For outputs that must be UTF-8 (json, SVG, Python str).
std::string toValidUtf8(std::string_view s);

}  // namespace vornask

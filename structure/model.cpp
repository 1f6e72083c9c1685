// The element-key rule of the structure records.
#include "model.hpp"

namespace vornask {

// Spaces are trimmed only to match C, N, CA and O exactly. Any other name gives the second
// character of the untrimmed name, so " FE " gives "F", and a name shorter than two characters
// gives an empty string.
std::string name2eltx(std::string name) {
  std::size_t b = 0, e = name.size();
  while (b < e && name[b] == ' ') ++b;
  while (e > b && name[e - 1] == ' ') --e;
  const std::size_t len = e - b;
  const char* s = name.data() + b;
  if (len == 1 && s[0] == 'C') return "C";
  if (len == 1 && s[0] == 'N') return "N";
  if (len == 2 && s[0] == 'C' && s[1] == 'A') return "CA";
  if (len == 1 && s[0] == 'O') return "O";
  if (name.size() < 2) return std::string();
  return std::string(1, name[1]);
}

}  // namespace vornask

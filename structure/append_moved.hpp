// Appending what a reader gathered to the caller's lists once the whole file was read.
#pragma once

#include <iterator>
#include <utility>
#include <vector>

namespace vornask {
namespace detail {

// Moves the elements of `from` to the end of `to` (the whole list when `to` is empty).
template <class T>
void appendMoved(std::vector<T>& to, std::vector<T>& from) {
  if (to.empty()) {
    to = std::move(from);
  } else {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }
  from.clear();
}

}  // namespace detail
}  // namespace vornask

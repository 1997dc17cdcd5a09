// A stable sort of the figures' small lists (samples, values, candidates):
// insertion for up to 20 items, a merge sort through one buffer beyond. Our
// own rather than std::stable_sort: it stays within its items even when the
// order is not a strict weak one (a NaN among the values).
#pragma once

#include <cstddef>
#include <algorithm>
#include <utility>
#include <vector>

namespace dwem {

template <class T, class Less>
void stable_sort_by(std::vector<T>& items, Less less) {
  const std::size_t n = items.size();
  if (n <= 20) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    }
    return;
  }
  std::vector<T> buffer;
  buffer.reserve(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    buffer.clear();
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t a = lo, b = mid;
      while (a < mid && b < hi) buffer.push_back(std::move(less(items[b], items[a]) ? items[b++] : items[a++]));
      while (a < mid) buffer.push_back(std::move(items[a++]));
      while (b < hi) buffer.push_back(std::move(items[b++]));
    }
    items.swap(buffer);
  }
}

template <class T>
void stable_sort_ascending(std::vector<T>& items) {
  stable_sort_by(items, [](const T& a, const T& b) { return a < b; });
}

}  // namespace dwem

#include "build.hpp"

#include <cstring>

namespace vortelle::syntax {

TokenBuilder& TokenBuilder::punct(const char* chars) {
  size_t n = std::strlen(chars);
  for (size_t i = 0; i < n; ++i) ts_.push_back(make_punct(chars[i], i + 1 < n, span_));
  return *this;
}

}  // namespace vortelle::syntax

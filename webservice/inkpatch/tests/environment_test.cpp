// Test runs start many Tesseract processes at once (ctest -j); each one is
// kept to a single thread so that they do not starve one another.
#include <cstdlib>

namespace {
const bool kSingleThreadedOcr = [] {
  setenv("OMP_THREAD_LIMIT", "1", 0);
  return true;
}();
}  // namespace

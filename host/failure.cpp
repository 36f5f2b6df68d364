/*
 * Reports a broken internal promise on standard error, then aborts.
 */
#include "failure.h"

#include <cstdio>
#include <cstdlib>

namespace morvane {

void internal_error(std::string_view what) {
  std::fprintf(stderr, "internal error: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace morvane

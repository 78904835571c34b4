/*
 * Reads the factor once per process; unset, unreadable or outside 1 to 100 gives 1.
 */
#include "testsupport/time_scale.h"

#include <cstdlib>

namespace testsupport {

int timeScale() {
  static const int scale = [] {
    const char* text = std::getenv("FOLVAN_TEST_TIME_SCALE");
    const int value = text ? std::atoi(text) : 1;
    return value >= 1 && value <= 100 ? value : 1;
  }();
  return scale;
}

}  // namespace testsupport

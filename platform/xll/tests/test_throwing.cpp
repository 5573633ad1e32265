// A procedure of the second library that fails by throwing, as a C++ procedure may.
#include <stdexcept>

#include "vexa/xll/xloper.h"

extern "C" __attribute__((visibility("default"))) LPXLOPER LibThrow(LPXLOPER) {
  throw std::runtime_error("LibThrow always fails");
}

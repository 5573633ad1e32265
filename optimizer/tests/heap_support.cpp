// The library state the shared heap and the value set ask for, so that their tests run them directly.
#include "library.h"

namespace gx {

ProcessState& Process() {
  static ProcessState state;
  return state;
}

bool DebugFlag(int32_t flag) { return (Process().debugFlags & flag) != 0; }

}  // namespace gx

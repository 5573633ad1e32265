/*
 * Holds the one registered accelerator pointer; registering again replaces it, null clears it.
 */
#include "accelerator_link.h"

namespace kestra {
namespace {

AcceleratorLink* registered = nullptr;

}  // namespace

AcceleratorLink* Accelerator() { return registered; }
void RegisterAccelerator(AcceleratorLink* link) { registered = link; }

}  // namespace kestra

/*
 * Passes the pulse to the current runtime, so callers need no instance.
 */
#include "scene/ui/vibrate.h"

#include "platform/runtime.h"

namespace mill {

void Vibrate::VibrateDevice() { Runtime::current().vibrate(); }

}  // namespace mill

/*
 * Applies a stored or newly chosen on/off value to a switch's label and audio source.
 */
#include "scene/ui/audio_switch.h"

#include "scene/ui/object_helpers.h"

namespace mill {
namespace {

void apply(const AudioSwitch& audioSwitch, bool off) {
    show(audioSwitch.onText, !off);
    if (audioSwitch.source) audioSwitch.source->setMute(off);
}

}  // namespace

void restoreSwitch(const Settings& store, const AudioSwitch& audioSwitch) {
    const bool off = store.getInt(audioSwitch.key) == 1;
    apply(audioSwitch, off);
    // Set without notifying, so restoring does not trigger the slider's change handling.
    if (audioSwitch.slider) audioSwitch.slider->setValueWithoutNotify(off ? 1.0F : 0.0F);
}

void changeSwitch(Settings& store, const AudioSwitch& audioSwitch, float value) {
    // The cast drops the fraction: 0.9 becomes 0 and counts as on.
    const int v = static_cast<int>(value);
    apply(audioSwitch, v != 0);
    store.setInt(audioSwitch.key, v);
}

}  // namespace mill

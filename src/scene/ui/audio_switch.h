// The sound and music switches of the main menu and the in-game menu: a
// slider at 0 (on) or 1 (off), a label shown while on, the value stored under
// "Sound" or "Music", and the audio source it mutes (none where the switch
// only records its value).
#pragma once

#include <string_view>

#include "platform/audio.h"
#include "platform/controls.h"
#include "platform/object.h"
#include "platform/store/settings.h"

namespace mill {

struct AudioSwitch {
    std::string_view key;  // "Sound" or "Music"
    Slider* slider = nullptr;
    Ref<SceneObject> onText;
    AudioSource* source = nullptr;
};

// Sets the switch as stored: 1 is off; anything else, or nothing stored, is on.
void restoreSwitch(const Settings& store, const AudioSwitch& audioSwitch);
// The switch moved to `value`, cut to an integer v: the label shows while v is
// 0, the source is muted while v is not, and v is stored.
void changeSwitch(Settings& store, const AudioSwitch& audioSwitch, float value);

}  // namespace mill

// An audio source attached to a scene object: short clips over each other,
// or one looping music track, with mute and volume.
#pragma once

#include <string>

#include "platform/object.h"

namespace mill {

class AudioSource : public Behaviour {
public:
    ~AudioSource() override;
    std::string clip;     // what play() plays (a file path)
    float volume = 1.0F;  // 0..1
    bool loop = false;    // play() starts `clip` as the looping music
    bool playOnAwake = false;

    bool mute() const { return mute_; }
    // A muted source plays nothing; muting music keeps it running silently.
    void setMute(bool mute);

    void play();
    // Plays `other` once over whatever plays.
    void playOneShot(const std::string& other, float volumeScale = 1.0F);
    // Stops this source's music.
    void stop();
    // This source's music is running.
    bool isPlaying() const;

    void awake() override;
    void onDestroy() override { stop(); }

private:
    float audibleVolume() const { return mute_ ? 0.0F : volume; }
    bool mute_ = false;
};

}  // namespace mill

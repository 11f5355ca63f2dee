#include "platform/audio.h"

#include "platform/runtime.h"

namespace mill {
namespace {

// The source whose music is running (one music track at a time); a source
// clears it when it goes.
const AudioSource* musicSource = nullptr;

}  // namespace

void AudioSource::setMute(bool mute) {
    mute_ = mute;
    if (isPlaying()) runtime().audio().setMusicVolume(audibleVolume());
}

void AudioSource::play() {
    if (clip.empty()) return;
    if (loop) {
        musicSource = this;
        runtime().audio().playMusic(clip, audibleVolume());
    } else if (!mute_) {
        runtime().audio().playClip(clip, volume);
    }
}

void AudioSource::playOneShot(const std::string& other, float volumeScale) {
    if (!mute_ && !other.empty()) runtime().audio().playClip(other, volume * volumeScale);
}

void AudioSource::stop() {
    if (!isPlaying()) return;
    musicSource = nullptr;
    runtime().audio().stopMusic();
}

bool AudioSource::isPlaying() const { return musicSource == this; }

AudioSource::~AudioSource() {
    if (musicSource == this) musicSource = nullptr;
}

void AudioSource::awake() {
    if (playOnAwake) play();
}

}  // namespace mill

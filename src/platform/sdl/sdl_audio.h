// Sound through SDL2_mixer: clips (WAV or OGG files) mixed over each other and
// one looping music track. Without an audio device every call is silent.
#pragma once

#include <SDL_mixer.h>

#include <map>
#include <string>

#include "platform/backend.h"

namespace mill::sdl {

class SdlAudio final : public AudioDevice {
public:
    // Opens the default audio device; when there is none, logs one line and stays silent.
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Whether sound reaches a device.
    bool available() const { return open_; }

    void playClip(const std::string& clip, float volume) override;
    void playMusic(const std::string& clip, float volume) override;
    void setMusicVolume(float volume) override;
    void stopMusic() override;

private:
    // The loaded clip, loaded on first use; null (logged once) when unreadable.
    Mix_Chunk* chunk(const std::string& clip);

    bool open_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;
    Mix_Music* music_ = nullptr;
};

}  // namespace mill::sdl

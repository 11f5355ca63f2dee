/*
 * Plays clips and one looping music track through SDL2_mixer. The constructor sets open_ only when
 * the device opened, and the public calls do nothing without it. Clips stay loaded in chunks_
 * until the destructor, while the music track is freed when it is stopped or replaced.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

#include "log/log.h"

namespace mill::sdl {

namespace {

// Clamped before scaling to the mixer's range of 0 to 128: 0.5 gives 64, and 1.5 gives 128.
int mixerVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0F, 1.0F) * MIX_MAX_VOLUME)); }

// ALSA writes each step of a failed device search to standard error (eight
// lines on a machine without sound); the one line that matters is ours.
void quietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/, const char* /*format*/,
               ...) {}

}  // namespace

SdlAudio::SdlAudio() {
    snd_lib_error_set_handler(quietAlsa);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::info(std::string("No audio device (") + SDL_GetError() + "): the game plays silently");
        return;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log::info(std::string("No audio device (") + Mix_GetError() + "): the game plays silently");
        // Undone here because the destructor does nothing while open_ is false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    Mix_AllocateChannels(16);
    open_ = true;
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    // Playback is halted before the sounds are freed, and they are freed before the mixer closes.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_ != nullptr) Mix_FreeMusic(music_);
    for (auto& [clip, loaded] : chunks_) {
        if (loaded != nullptr) Mix_FreeChunk(loaded);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk(const std::string& clip) {
    // A failed load leaves its null in the map, so the file is not tried again.
    const auto [it, added] = chunks_.try_emplace(clip, nullptr);
    if (added) {
        it->second = Mix_LoadWAV(clip.c_str());
        if (it->second == nullptr) log::error("Sound " + clip + " not loaded: " + Mix_GetError());
    }
    return it->second;
}

void SdlAudio::playClip(const std::string& clip, float volume) {
    if (!open_) return;
    Mix_Chunk* loaded = chunk(clip);
    if (loaded == nullptr) return;
    // Takes any free channel; with all 16 busy the result is -1 and the clip is dropped.
    const int channel = Mix_PlayChannel(-1, loaded, 0);
    if (channel >= 0) Mix_Volume(channel, mixerVolume(volume));
}

void SdlAudio::playMusic(const std::string& clip, float volume) {
    if (!open_) return;
    stopMusic();
    music_ = Mix_LoadMUS(clip.c_str());
    if (music_ == nullptr) {
        log::error("Music " + clip + " not loaded: " + Mix_GetError());
        return;
    }
    Mix_VolumeMusic(mixerVolume(volume));
    Mix_PlayMusic(music_, -1);
}

void SdlAudio::setMusicVolume(float volume) {
    if (open_) Mix_VolumeMusic(mixerVolume(volume));
}

void SdlAudio::stopMusic() {
    if (!open_ || music_ == nullptr) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
}

}  // namespace mill::sdl

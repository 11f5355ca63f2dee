// The desktop back end on SDL2: a resizable window showing the logical portrait
// space letterboxed, mouse, touch and key input mapped into that space, the SDL
// canvas, SDL2_mixer audio, PNG screen capture, frame pacing at 60 frames per
// second (idle frames sleep until then or until input comes), haptic
// vibration, keeping the screen awake. Where the GL driver rasterises on the
// processor (Mesa's llvmpipe, as under Xvfb) it draws with SDL's software
// renderer on the window's own framebuffer and sends a frame's changed areas
// alone.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_canvas.h"

namespace mill::sdl {

class SdlBackend final : public Backend {
public:
    struct Options {
        std::string title = "Mill";
        int width = 0, height = 0;  // window size in screen units; 0 fits the display
        std::string fontFamily = "DejaVu Sans";
        Color bars{14, 16, 22, 255};  // colour of the letterbox bars
        int framesPerSecond = 60;     // 0 presents as fast as the renderer goes
    };

    // Opens the window; throws std::runtime_error when there is no display.
    explicit SdlBackend(const Options& options);
    SdlBackend() : SdlBackend(Options{}) {}
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void pollInput(std::vector<InputEvent>& events) override;
    void advance(float seconds) override;
    Canvas& canvas() override;
    // Starts a frame drawn over the one shown last, in place, when it fits the
    // window (else as canvas()); canvas() afterwards starts a whole frame.
    Canvas& canvasWithin(Rect area) override;
    void present() override;
    float pixelsPerUnit() const override { return letterbox().scale(); }
    bool mustRedraw() const override;
    void idle() override;
    void rest(double seconds) override;
    void wake() override;
    bool captureScreen(const std::filesystem::path& png) override;
    AudioDevice& audio() override { return audio_; }
    VideoPlayer& video() override;
    // Replaces the video player (the back end plays none of its own: each clip is skipped with a line).
    void setVideo(std::unique_ptr<VideoPlayer> player);
    void vibrate() override;
    void keepScreenAwake(bool on) override;
    void setTextInput(bool on) override;
    PlatformKind platform() const override { return PlatformKind::Other; }

    // The mapping of the window as it is now.
    Letterbox letterbox() const;
    // Resizes the window (screen units).
    void resize(int width, int height);
    // The canvas with its caches (for tests).
    SdlCanvas& sdlCanvas() { return *canvas_; }

private:
    struct Sdl {
        Sdl();
        ~Sdl();
    };
    template <auto destroy>
    struct Deleter {
        void operator()(auto* p) const { destroy(p); }
    };
    using Texture = std::unique_ptr<SDL_Texture, Deleter<SDL_DestroyTexture>>;

    // The window's renderer: the GPU's, or SDL's own software one where the
    // GL driver rasterises on the processor anyway.
    void makeRenderer();
    void beginFrame();
    // The logical point under a window position given in screen units.
    Vec2 toLogical(float x, float y) const;
    // Waits for the frame's time; with `wakeForInput` it returns early when input arrives.
    void waitForNextFrame(bool wakeForInput);
    // Size of the window's drawable area, at least one pixel each way.
    SDL_Point pixelSize() const;
    // Whether a frame texture has the window's size.
    bool fitsWindow(const Texture& frame) const;
    // The lowest pointer number (from 1) no finger down holds.
    int freePointer() const;

    Sdl sdl_;
    Options options_;
    std::unique_ptr<SDL_Window, Deleter<SDL_DestroyWindow>> window_;
    std::unique_ptr<SDL_Renderer, Deleter<SDL_DestroyRenderer>> renderer_;
    std::unique_ptr<SdlCanvas> canvas_;
    SdlAudio audio_;
    std::unique_ptr<VideoPlayer> video_;
    std::unique_ptr<SDL_Haptic, Deleter<SDL_HapticClose>> haptic_;
    Texture drawing_, shown_;  // this frame and the last presented one
    bool frameOpen_ = false;
    bool inPlace_ = false;                 // this frame is drawn over the shown one (shown_), not on drawing_
    bool exposed_ = true;                  // the window shows nothing of ours yet, or was uncovered
    bool pacedByVsync_ = false;            // present() waits for the display's 60 Hz refresh, not a timer
    bool showsAreas_ = false;              // the window shows the areas drawn in place alone (software renderer)
    std::vector<SDL_Rect> changed_;        // pixels drawn in place this frame
    Uint64 nextFrame_ = 0;                 // performance counter
    std::map<SDL_FingerID, int> fingers_;  // fingers down and their pointer numbers
};

}  // namespace mill::sdl

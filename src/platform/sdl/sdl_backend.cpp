/*
 * Shows frames in an SDL window, turns SDL events into input events in logical coordinates, and
 * paces the loop. Two textures of the window's pixel size carry the picture: canvas() draws a
 * whole new frame into drawing_, while canvasWithin() repaints areas of shown_ in place. present()
 * copies the result to the window, swaps the textures after a whole frame, and waits for the next
 * frame's time; idle() only waits. mustRedraw() tells the caller when repainting areas is not
 * enough, because the window lost its content or changed size.
 */
#include "platform/sdl/sdl_backend.h"

#include <SDL_image.h>
#include <SDL_opengl.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "log/log.h"

namespace mill::sdl {

namespace {

// Video is not decoded here: a clip "plays" for no time, with one line each.
class NoVideo final : public VideoPlayer {
public:
    void play(const std::string& clip) override { log::info("Video playback not available: " + clip + " skipped"); }
    void stop() override {}
    bool isPlaying() const override { return false; }
};

// Reads SDL's last error, so it must be called before another SDL call can replace that.
std::runtime_error sdlFailure(const std::string& what) { return std::runtime_error(what + ": " + SDL_GetError()); }

// A portrait window as tall as most of the display.
SDL_Point defaultWindowSize() {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) return {540, 960};
    // Nine tenths of the usable height at 9:16: 1000 usable pixels give a window 506 wide and 900
    // high.
    const int height = usable.h * 9 / 10;
    return {height * 9 / 16, height};
}

// Whether the renderer's GL driver rasterises on the processor (Mesa's
// llvmpipe and softpipe, as under Xvfb).
bool rasterisesOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // The first six letters also match SDL's "opengles" and "opengles2" renderers. For other
    // renderers no GL context can be assumed, so GL is not asked.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).substr(0, 6) != "opengl") return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    // Fetched through SDL, which spares a direct link to a GL library.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;  // the renderer's context is current
    if (name == nullptr) return false;
    const std::string_view driver(reinterpret_cast<const char*>(name));
    return driver.find("llvmpipe") != std::string_view::npos || driver.find("softpipe") != std::string_view::npos ||
           driver.find("Software Rasterizer") != std::string_view::npos;
}

}  // namespace

SdlBackend::Sdl::Sdl() {
    // Otherwise SDL would also report a finger as a mouse, and one touch would arrive twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // SDL holds the screen saver off by default; this leaves the choice to keepScreenAwake().
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw sdlFailure("SDL video not started");
    if (TTF_Init() != 0) {
        // A constructor that throws gets no destructor call, so SDL is shut down here.
        SDL_Quit();
        throw std::runtime_error(std::string("SDL_ttf not started: ") + TTF_GetError());
    }
    IMG_Init(IMG_INIT_PNG);
}

SdlBackend::Sdl::~Sdl() {
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
}

SdlBackend::SdlBackend(const Options& options) : options_(options), video_(std::make_unique<NoVideo>()) {
    SDL_Point size = defaultWindowSize();
    // Both sides must be given; one alone is ignored and the default size stands.
    if (options.width > 0 && options.height > 0) size = {options.width, options.height};
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                   size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) throw sdlFailure("Window not opened");
    SDL_SetWindowMinimumSize(window_.get(), 180, 320);
    makeRenderer();

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_.get(), &info);
    SDL_DisplayMode mode{};
    const bool sixtyHertz = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_.get()), &mode) == 0 &&
                            mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
    // Vsync may replace the timer only when the renderer waits for it, the display runs at about
    // 60 Hz and 60 frames are wanted. On a 144 Hz display vsync alone would run the game too fast.
    // The range from 59 to 61 allows for modes such as 59.94 Hz, reported as a whole number.
    pacedByVsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && sixtyHertz && options.framesPerSecond == 60;
    log::info(std::string("Video ") + SDL_GetCurrentVideoDriver() + ", renderer " + info.name +
              (showsAreas_ ? " (changed areas shown alone)" : "") +
              (pacedByVsync_ ? ", paced by vsync" : ", paced by a timer"));

    canvas_ = std::make_unique<SdlCanvas>(renderer_.get(), options.fontFamily);
    // SDL may start with text input on; it stays off until setTextInput() asks for it.
    SDL_StopTextInput();

    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
        haptic_.reset(SDL_HapticOpen(0));
        // A device that cannot rumble is let go, so a set haptic_ means that vibrate() can use it.
        if (haptic_ && SDL_HapticRumbleInit(haptic_.get()) != 0) haptic_.reset();
    }
    if (!haptic_) log::info("No haptic device: vibration is logged only");
}

void SdlBackend::makeRenderer() {
    // Without a frame limit the renderer must not wait for the display either.
    const Uint32 vsync = options_.framesPerSecond > 0 ? SDL_RENDERER_PRESENTVSYNC : 0;
    const auto make = [this](Uint32 flags) {
        // Frames are drawn into textures, hence the render target flag on each attempt.
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, flags | SDL_RENDERER_TARGETTEXTURE));
    };
    make(SDL_RENDERER_ACCELERATED | vsync);
    if (renderer_ && rasterisesOnTheProcessor(renderer_.get())) {
        // Such a driver redraws and sends the whole window each frame, on every
        // core. The software renderer on the window's own framebuffer sends a
        // frame's changed areas alone.
        renderer_.reset();
        // Keeps SDL from passing the window's framebuffer through an accelerated renderer, which
        // would lead back to the same driver.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        make(SDL_RENDERER_SOFTWARE);
        // Only this renderer draws straight into the window's surface, on which present() relies
        // when it sends single areas.
        showsAreas_ = renderer_ != nullptr;
        // Back to the slow driver rather than none; showsAreas_ is false then, and frames are
        // presented whole.
        if (!renderer_) make(SDL_RENDERER_ACCELERATED | vsync);
    }
    if (!renderer_) make(SDL_RENDERER_SOFTWARE);
    if (!renderer_) throw sdlFailure("Renderer not made");
}

SdlBackend::~SdlBackend() {
    // The player may hold pictures of the canvas; textures and fonts go before
    // the renderer, the renderer before the window.
    video_.reset();
    drawing_.reset();
    shown_.reset();
    canvas_.reset();
    renderer_.reset();
    window_.reset();
}

Letterbox SdlBackend::letterbox() const {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_.get(), &width, &height);
    return {width, height};
}

void SdlBackend::resize(int width, int height) { SDL_SetWindowSize(window_.get(), width, height); }

Vec2 SdlBackend::toLogical(float x, float y) const {
    int windowWidth = 0;
    int windowHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSize(window_.get(), &windowWidth, &windowHeight);
    SDL_GetWindowSizeInPixels(window_.get(), &pixelWidth, &pixelHeight);
    // Events count in window units and drawing in pixels, which differ on high-density displays: a
    // window 400 units wide with 800 pixels has ratio 2, so x = 100 is pixel 200 before the
    // letterbox is undone.
    const float ratioX = windowWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(windowWidth) : 1.0F;
    const float ratioY = windowHeight > 0 ? static_cast<float>(pixelHeight) / static_cast<float>(windowHeight) : 1.0F;
    return Letterbox(pixelWidth, pixelHeight).toLogical({x * ratioX, y * ratioY});
}

void SdlBackend::pollInput(std::vector<InputEvent>& events) {
    using Kind = InputEvent::Kind;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_.get(), &windowWidth, &windowHeight);
    const auto pointer = [&](Kind kind, float x, float y, int index) {
        // Back only fills the key field here; a pointer event has no key.
        events.push_back({kind, toLogical(x, y), index, Key::Back, {}});
    };
    const auto finger = [&](Kind kind, const SDL_TouchFingerEvent& touch) {
        // SDL's finger ids can be any number, so each finger gets a small index on its first event
        // and keeps it until it lifts.
        auto it = fingers_.find(touch.fingerId);
        if (it == fingers_.end()) it = fingers_.emplace(touch.fingerId, freePointer()).first;
        // SDL gives touches as fractions of the window: 0.5 in a window 400 wide is 200, the same
        // units as the mouse.
        pointer(kind, touch.x * static_cast<float>(windowWidth), touch.y * static_cast<float>(windowHeight),
                it->second);
        // Released after the event is queued, so the up event still carries the finger's index.
        if (kind == Kind::PointerUp) fingers_.erase(it);
    };
    const auto key = [&](Key which) { events.push_back({Kind::KeyDown, {}, 0, which, {}}); };

    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING: events.push_back({Kind::Quit, {}, 0, Key::Back, {}}); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // The mouse is pointer 0, and only its left button counts. Mouse events that SDL
                // makes from touches are passed over, since the finger events report them.
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                    pointer(event.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                            static_cast<float>(event.button.x), static_cast<float>(event.button.y), 0);
                }
                break;
            case SDL_MOUSEMOTION:
                // Motion without the left button held is dropped: there is no hovering.
                if ((event.motion.state & SDL_BUTTON_LMASK) != 0 && event.motion.which != SDL_TOUCH_MOUSEID) {
                    pointer(Kind::PointerMove, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y),
                            0);
                }
                break;
            case SDL_FINGERDOWN: finger(Kind::PointerDown, event.tfinger); break;
            case SDL_FINGERMOTION: finger(Kind::PointerMove, event.tfinger); break;
            case SDL_FINGERUP: finger(Kind::PointerUp, event.tfinger); break;
            case SDL_KEYDOWN:
                switch (event.key.keysym.scancode) {
                    case SDL_SCANCODE_ESCAPE:
                    case SDL_SCANCODE_AC_BACK: key(Key::Back); break;
                    case SDL_SCANCODE_BACKSPACE: key(Key::Backspace); break;
                    case SDL_SCANCODE_RETURN:
                    case SDL_SCANCODE_KP_ENTER: key(Key::Enter); break;
                    default: break;
                }
                break;
            case SDL_TEXTINPUT: events.push_back({Kind::Text, {}, 0, Key::Back, event.text.text}); break;
            case SDL_APP_WILLENTERBACKGROUND: events.push_back({Kind::Hidden, {}, 0, Key::Back, {}}); break;
            case SDL_APP_DIDENTERFOREGROUND: events.push_back({Kind::Shown, {}, 0, Key::Back, {}}); break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_HIDDEN:
                    case SDL_WINDOWEVENT_MINIMIZED: events.push_back({Kind::Hidden, {}, 0, Key::Back, {}}); break;
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        events.push_back({Kind::Shown, {}, 0, Key::Back, {}});
                        // The window may have lost its picture while it was away, so the next
                        // frame is drawn whole even if nothing in the game changed.
                        exposed_ = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED: exposed_ = true; break;
                    default: break;
                }
                break;
            default: break;
        }
    }
}

int SdlBackend::freePointer() const {
    // The lowest free number from 1, as 0 is the mouse: with 1 and 3 held, the next finger gets 2.
    for (int pointer = 1;; ++pointer) {
        const bool taken =
            std::ranges::any_of(fingers_, [pointer](const auto& held) { return held.second == pointer; });
        if (!taken) return pointer;
    }
}

// Nothing here runs on the frame's length; pacing uses SDL's own counter.
void SdlBackend::advance(float /*seconds*/) {}

SDL_Point SdlBackend::pixelSize() const {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_.get(), &width, &height);
    return {std::max(width, 1), std::max(height, 1)};  // a minimised window may have no pixels
}

void SdlBackend::beginFrame() {
    // The old texture may be the current target, so it is unbound before it can be replaced below.
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    const auto [width, height] = pixelSize();
    int textureWidth = 0;
    int textureHeight = 0;
    if (drawing_) SDL_QueryTexture(drawing_.get(), nullptr, nullptr, &textureWidth, &textureHeight);
    if (!drawing_ || textureWidth != width || textureHeight != height) {
        drawing_.reset(
            SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height));
        if (!drawing_) log::error(std::string("Frame texture not made: ") + SDL_GetError());
        // Copying the frame must overwrite the window's pixels, whatever alpha the drawing left in
        // the texture.
        SDL_SetTextureBlendMode(drawing_.get(), SDL_BLENDMODE_NONE);
    }
    SDL_SetRenderTarget(renderer_.get(), drawing_.get());
    canvas_->beginFrame(Letterbox(width, height), options_.bars);
    frameOpen_ = true;
    inPlace_ = false;
}

// A frame opened by canvasWithin() points at shown_, so asking for the whole canvas after it
// begins again in drawing_.
Canvas& SdlBackend::canvas() {
    // A frame opened before the window changed size is begun again at the new size.
    if (!frameOpen_ || inPlace_ || !fitsWindow(drawing_)) beginFrame();
    return *canvas_;
}

Canvas& SdlBackend::canvasWithin(Rect area) {
    // Areas can only be repainted over a complete frame of the present size. Without one the
    // caller gets the whole canvas, and the area is ignored.
    if (!fitsWindow(shown_)) return canvas();
    // The first area after a present starts a new list; further ones add to it.
    if (!inPlace_) changed_.clear();
    SDL_SetRenderTarget(renderer_.get(), shown_.get());
    const SDL_Rect within = canvas_->beginFrameWithin(letterbox(), area);
    // An empty area still yields a canvas, enough to load pictures or measure text, but leaves
    // nothing to send.
    if (!SDL_RectEmpty(&within)) changed_.push_back(within);
    frameOpen_ = inPlace_ = true;
    return *canvas_;
}

void SdlBackend::present() {
    // Presenting without having asked for a canvas shows an empty frame.
    if (!frameOpen_) beginFrame();
    canvas_->endFrame();
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    // A clip left over from the drawing would cut the copy to the window.
    SDL_RenderSetClipRect(renderer_.get(), nullptr);
    if (inPlace_ && showsAreas_) {
        // The window keeps what it showed: only the changed areas are copied and sent.
        for (const SDL_Rect& area : changed_) SDL_RenderCopy(renderer_.get(), shown_.get(), &area, &area);
        // SDL queues its drawing commands; they must reach the window's surface before its areas
        // are sent.
        SDL_RenderFlush(renderer_.get());
        if (!changed_.empty())
            SDL_UpdateWindowSurfaceRects(window_.get(), changed_.data(), static_cast<int>(changed_.size()));
    } else {
        // After a present the back buffer's content is undefined, so the full picture is copied
        // even when only areas of it were repainted.
        SDL_RenderCopy(renderer_.get(), inPlace_ ? shown_.get() : drawing_.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer_.get());
    }
    changed_.clear();
    // A frame repainted in place is in shown_ already; a swap would bring back an older picture.
    if (!inPlace_) std::swap(drawing_, shown_);
    frameOpen_ = inPlace_ = false;
    exposed_ = false;
    waitForNextFrame(false);
}

bool SdlBackend::fitsWindow(const Texture& frame) const {
    int width = 0;
    int height = 0;
    // No texture, or one that cannot be queried, counts as not fitting and so leads to a whole new
    // frame.
    if (!frame || SDL_QueryTexture(frame.get(), nullptr, nullptr, &width, &height) != 0) return false;
    const SDL_Point size = pixelSize();
    return width == size.x && height == size.y;
}

// The size alone is not enough: an uncovered window needs its picture again even when the texture
// still fits.
bool SdlBackend::mustRedraw() const { return exposed_ || !fitsWindow(shown_); }

void SdlBackend::idle() { waitForNextFrame(true); }

void SdlBackend::rest(double seconds) {
    // Cut to whole milliseconds: 0.1 seconds waits 100, and less than 0.001 returns at once.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000.0));  // what arrives stays queued
}

void SdlBackend::wake() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;  // the loop's own: input polling passes it by
    // SDL allows this call from other threads, so posted work can end a wait on the main one.
    SDL_PushEvent(&event);
}

void SdlBackend::waitForNextFrame(bool wakeForInput) {
    if (options_.framesPerSecond <= 0) return;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    // Length of a frame in counter ticks: at a frequency of 1,000,000,000 and 60 frames it is
    // 16,666,666.
    const Uint64 period = frequency / static_cast<Uint64>(options_.framesPerSecond);
    Uint64 now = SDL_GetPerformanceCounter();
    // Holds only after a present. An idle frame presents nothing, so no refresh has held it back
    // and it must wait by the timer.
    if (pacedByVsync_ && !wakeForInput) {  // the display's refresh paced this frame
        nextFrame_ = now + period;
        return;
    }
    while (now < nextFrame_) {
        // Whole milliseconds, rounded down: with 2.6 left this is 2, so an idle frame waits 3,
        // while a drawn one sleeps 1 and goes round again.
        const Uint64 left = (nextFrame_ - now) * 1000 / frequency;
        if (wakeForInput) {
            // Nothing is drawn: sleep the whole time, or until input comes (it stays queued).
            if (SDL_WaitEventTimeout(nullptr, static_cast<int>(left + 1)) == 1) return;
        } else {
            // Sleep to a millisecond before the frame's time, then yield until it comes.
            SDL_Delay(left > 1 ? static_cast<Uint32>(left - 1) : 0);
        }
        // Read again because a sleep may end early or late; the loop leaves only once the time has
        // come.
        now = SDL_GetPerformanceCounter();
    }
    // A frame that ran long starts the beat again instead of rushing to catch up.
    nextFrame_ = now > nextFrame_ + period ? now + period : nextFrame_ + period;
}

bool SdlBackend::captureScreen(const std::filesystem::path& png) {
    if (!shown_) {
        log::error("Screen capture failed: no frame shown yet");
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_QueryTexture(shown_.get(), nullptr, nullptr, &width, &height);
    const std::unique_ptr<SDL_Surface, Deleter<SDL_FreeSurface>> picture(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24));
    // A frame may be open for drawing, so its target is remembered and put back after the read.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_.get());
    SDL_SetRenderTarget(renderer_.get(), shown_.get());
    // Read from the frame's texture, not the window, whose pixels need not survive a present. A
    // surface that could not be made also counts as a failed read.
    const bool read = picture && SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB24, picture->pixels,
                                                      picture->pitch) == 0;
    SDL_SetRenderTarget(renderer_.get(), target);
    if (!read) {
        log::error(std::string("Screen capture failed: ") + SDL_GetError());
        return false;
    }
    if (IMG_SavePNG(picture.get(), png.c_str()) != 0) {
        log::error("Screen capture not saved to " + png.string() + ": " + IMG_GetError());
        return false;
    }
    return true;
}

VideoPlayer& SdlBackend::video() { return *video_; }

void SdlBackend::setVideo(std::unique_ptr<VideoPlayer> player) {
    // A null player is ignored, so video() still has one to return.
    if (player) video_ = std::move(player);
}

void SdlBackend::vibrate() {
    if (haptic_) {
        // Three quarters of full strength for 200 milliseconds.
        SDL_HapticRumblePlay(haptic_.get(), 0.75F, 200);
    } else {
        log::info("Vibrate: no haptic device");
    }
}

void SdlBackend::keepScreenAwake(bool on) {
    if (on) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

void SdlBackend::setTextInput(bool on) {
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

}  // namespace mill::sdl

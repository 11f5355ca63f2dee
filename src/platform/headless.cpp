/*
 * Runs the runtime without a window and keeps what it drew, played and captured for inspection.
 * Headless puts scripted events in the back end's queue and steps a frame; pollInput hands the
 * queue over, and the drawing lands in RecordingCanvas, where shownTexts reads it. Texts reported
 * are those of the last frame drawn, so a change made directly on the runtime needs a step before
 * it can be seen there. The free functions build the one-colour PNG that captureScreen writes.
 */
#include "platform/headless.h"
#include "platform/task.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace mill {
namespace {

// The mask 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so no branch is
// needed. Inverting on entry and exit lets an earlier result be passed as `crc` to continue.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// `type` must hold at least four characters. The length counts the data alone, while the checksum
// covers type and data, hence the joined body.
void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBig32(png, crc32(body.data(), body.size()));
}

// A 24-bit RGB PNG of one colour, its pixels in uncompressed deflate blocks.
std::vector<std::uint8_t> solidPng(std::uint32_t width, std::uint32_t height, Color c) {
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (std::uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {c.r, c.g, c.b});
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    // A stored block has a 16-bit length, so longer data is split. The 180 x 320 capture has 320
    // rows of 541 bytes, 173120 in all, and takes blocks of 65535, 65535 and 42050.
    for (std::size_t at = 0; at < raw.size();) {
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(65535, raw.size() - at));
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(),
                 {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8U), static_cast<std::uint8_t>(~n),
                  static_cast<std::uint8_t>(static_cast<std::uint16_t>(~n) >> 8U)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    // Adler-32 of the unpacked bytes, filter bytes included, which ends the zlib stream with its
    // high byte first.
    std::uint32_t a = 1, b = 0;
    for (auto byte : raw) {
        a = (a + byte) % 65521U;
        b = (b + a) % 65521U;
    }
    putBig32(z, (b << 16U) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, width);
    putBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace

// --- RecordingCanvas

void RecordingCanvas::clear(Color color) {
    // Starts a new record with the background at the front, where captureScreen looks for it.
    commands_.clear();
    commands_.push_back({DrawCommand::Kind::Clear, {0, 0, kLogicalWidth, kLogicalHeight}, {}, {}, 0.0F, color, {}});
}

void RecordingCanvas::fillCircle(Vec2 c, float radius, Fill fill, std::optional<Shadow>) {
    commands_.push_back({DrawCommand::Kind::FillCircle,
                         {c.x - radius, c.y - radius, 2 * radius, 2 * radius},
                         {},
                         {},
                         0.0F,
                         fill.top,
                         {}});
}

void RecordingCanvas::strokeCircle(Vec2 c, float radius, float width, Color color) {
    commands_.push_back({DrawCommand::Kind::StrokeCircle,
                         {c.x - radius, c.y - radius, 2 * radius, 2 * radius},
                         {},
                         {},
                         width,
                         color,
                         {}});
}

void RecordingCanvas::line(Vec2 from, Vec2 to, float width, Color color) {
    commands_.push_back({DrawCommand::Kind::Line, {}, from, to, width, color, {}});
}

void RecordingCanvas::fillRoundRect(Rect box, float, Fill fill, std::optional<Shadow>) {
    commands_.push_back({DrawCommand::Kind::FillRoundRect, box, {}, {}, 0.0F, fill.top, {}});
}

void RecordingCanvas::strokeRoundRect(Rect box, float, float width, Color color) {
    commands_.push_back({DrawCommand::Kind::StrokeRoundRect, box, {}, {}, width, color, {}});
}

// No file is read, so any path gets a handle. A repeated path gets its first handle again, and
// since entries stay through clear, handles remain valid across frames.
ImageHandle RecordingCanvas::loadImage(const std::string& path) {
    auto it = std::find(images_.begin(), images_.end(), path);
    if (it == images_.end()) it = images_.insert(images_.end(), path);
    return {static_cast<std::uint32_t>(it - images_.begin() + 1)};
}

Vec2 RecordingCanvas::imageSize(ImageHandle image) const { return image ? Vec2{64.0F, 64.0F} : Vec2{}; }

void RecordingCanvas::image(ImageHandle image, Rect box, Color tint, float) {
    const std::string path = image && image.id <= images_.size() ? images_[image.id - 1] : std::string();
    commands_.push_back({DrawCommand::Kind::Image, box, {}, {}, 0.0F, tint, path});
}

void RecordingCanvas::text(std::string_view utf8, Rect box, const TextStyle& style) {
    commands_.push_back({DrawCommand::Kind::Text, box, {}, {}, 0.0F, style.color, std::string(utf8)});
}

Vec2 RecordingCanvas::measureText(std::string_view utf8, float size, bool, float wrapWidth) {
    const float advance = size * 0.55F;
    std::size_t longest = 0, current = 0, lines = 1;
    for (char c : utf8) {
        if (c == '\n') {
            ++lines;
            current = 0;
            continue;
        }
        // Skips UTF-8 continuation bytes, so a character of several bytes counts once.
        if ((static_cast<unsigned char>(c) & 0xC0U) == 0x80U) continue;
        ++current;
        if (wrapWidth > 0.0F && static_cast<float>(current) * advance > wrapWidth) {
            ++lines;
            current = 1;
        }
        longest = std::max(longest, current);
    }
    const float width = static_cast<float>(longest) * advance;
    return {wrapWidth > 0.0F ? std::min(width, wrapWidth) : width, static_cast<float>(lines) * size * 1.2F};
}

// --- audio and video

void RecordingAudio::playMusic(const std::string& clip, float volume) {
    music_ = clip;
    musicVolume_ = volume;
}

std::vector<std::string> RecordingAudio::clips() const {
    std::vector<std::string> out;
    for (const auto& s : sounds_) out.push_back(s.clip);
    return out;
}

void ScriptedVideo::play(const std::string& clip) {
    played_.push_back(clip);
    const auto it = lengths_.find(clip);
    remaining_ = it != lengths_.end() ? it->second : 1.0;
}

// --- HeadlessBackend

void HeadlessBackend::pollInput(std::vector<InputEvent>& events) {
    events.insert(events.end(), queued_.begin(), queued_.end());
    queued_.clear();
}

// Writes the background alone, taken from the first recorded command, without shapes or texts.
bool HeadlessBackend::captureScreen(const std::filesystem::path& png) {
    const auto& commands = canvas_.commands();
    const Color background = commands.empty() ? Color{} : commands.front().color;
    const auto bytes = solidPng(180, 320, background);
    std::ofstream out(png, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        log::error("Screen capture could not be written to " + png.string());
        return false;
    }
    captures_.push_back(png);
    return true;
}

void HeadlessBackend::vibrate() {
    ++vibrations_;
    log::info("Vibration: no haptic device here");
}

// --- Headless

Headless::Headless(float frameSeconds, bool forwardLog)
    : log_(forwardLog), runtime_(backend_), frameSeconds_(frameSeconds) {}

// Runs before the members are destroyed, so work delivered by drain still finds the runtime and
// the back end. The condition is asked again on each pass, which covers work started by a
// delivered reply.
Headless::~Headless() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backgroundWorkPending() && std::chrono::steady_clock::now() < deadline) {
        Dispatcher::main().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Headless::step(int frames) {
    for (int i = 0; i < frames; ++i) runtime_.frame(frameSeconds_);
}

void Headless::stepSeconds(double seconds) {
    // Rounds up to whole frames: at 1/60 s, 1.5 s gives 90 and 0.02 s gives 2. The tiny amount
    // taken off keeps a rounding error in the division from adding a frame.
    const auto frames = static_cast<int>(std::ceil(seconds / static_cast<double>(frameSeconds_) - 1e-9));
    step(frames);
}

// `done` is asked before the first frame and ahead of each deadline check, so nothing runs when it
// already holds and a success in the last frame still counts. The pause is skipped while
// deliveries are waiting.
bool Headless::stepUntil(const std::function<bool()>& done, double realSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        if (!Dispatcher::main().pending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Just the object's position is passed on; the events carry no reference to the object. A failed
// lookup throws before anything is queued.
void Headless::tap(std::string_view path) {
    SceneObject* object = runtime_.find(path);
    if (!object || !object->activeInHierarchy())
        throw std::invalid_argument("no shown object at '" + std::string(path) + "'");
    tapAt(object->worldPosition());
}

void Headless::tapAt(Vec2 position) {
    backend_.queue({InputEvent::Kind::PointerDown, position, 0, Key::Back, {}});
    backend_.queue({InputEvent::Kind::PointerUp, position, 0, Key::Back, {}});
    step();
}

// One move goes straight to `to`, with no points between, all within one frame.
void Headless::drag(Vec2 from, Vec2 to) {
    backend_.queue({InputEvent::Kind::PointerDown, from, 0, Key::Back, {}});
    backend_.queue({InputEvent::Kind::PointerMove, to, 0, Key::Back, {}});
    backend_.queue({InputEvent::Kind::PointerUp, to, 0, Key::Back, {}});
    step();
}

void Headless::type(std::string text) {
    backend_.queue({InputEvent::Kind::Text, {}, 0, Key::Back, std::move(text)});
    step();
}

void Headless::pressKey(Key key) {
    backend_.queue({InputEvent::Kind::KeyDown, {}, 0, key, {}});
    step();
}

void Headless::setWindowHidden(bool hidden) {
    backend_.queue({hidden ? InputEvent::Kind::Hidden : InputEvent::Kind::Shown, {}, 0, Key::Back, {}});
    step();
}

// Leaves out fully transparent texts, but keeps those clipped, covered or off the screen, as the
// recording ignores clips.
std::vector<std::string> Headless::shownTexts() const {
    std::vector<std::string> out;
    for (const auto& c : backend_.recordedCommands())
        if (c.kind == DrawCommand::Kind::Text && c.color.a > 0) out.push_back(c.text);
    return out;
}

// The whole text must match: "You Win" does not find "You Win ...!!!".
bool Headless::showsText(std::string_view text) const {
    const auto texts = shownTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Asks the scene and not the recording, so an object off the screen can also count as shown.
bool Headless::isShown(std::string_view path) const {
    const SceneObject* object = runtime_.find(path);
    return object && object->activeInHierarchy() && object->placement().alpha > 0.0F;
}

}  // namespace mill

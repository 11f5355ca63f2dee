/*
 * Turns a video file into RGBA pictures by chaining FFmpeg's demuxer, decoder and scaler. open()
 * builds the chain in a State and wraps it in a decoder only after every step has succeeded, so an
 * early return frees whatever was made so far. next() then alternates between asking the codec for
 * a picture and feeding it packets, and receive() converts the picture and works out its time. The
 * frame, packet, scaler and scratch buffer stay in State and are reused from picture to picture.
 */
#include "platform/video/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cerrno>
#include <limits>

#include "log/log.h"

namespace mill {

namespace {

// FFmpeg's free functions take the address of a pointer and null it, so the deleter passes the
// address of its own copy.
template <auto destroy>
struct Deleter {
    template <class T>
    void operator()(T* p) const {
        destroy(&p);
    }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

std::string describe(int code) {
    std::array<char, 128> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// FFmpeg's end-of-file code (AVERROR_EOF), spelt without its macro's C casts.
constexpr int kEndOfFile = -static_cast<int>('E' | ('O' << 8) | ('F' << 16) | (' ' << 24));
const int kTryAgain = AVERROR(EAGAIN);
constexpr std::size_t kScratchPadding = 256;
constexpr std::int64_t kNoTimestamp = std::numeric_limits<std::int64_t>::min();

}  // namespace

struct VideoDecoder::State {
    std::string path;
    std::unique_ptr<AVFormatContext, Deleter<avformat_close_input>> format;
    std::unique_ptr<AVCodecContext, Deleter<avcodec_free_context>> codec;
    std::unique_ptr<AVFrame, Deleter<av_frame_free>> picture{av_frame_alloc()};
    std::unique_ptr<AVPacket, Deleter<av_packet_free>> packet{av_packet_alloc()};
    std::unique_ptr<SwsContext, SwsDeleter> scaler;
    int stream = -1;
    double timeBase = 0.0;
    bool drained = false;  // the end of the file was sent to the decoder
    std::vector<std::uint8_t> scratch;
};

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path) {
    // Failures reach the game's log with FFmpeg's reason; its own console lines stay quiet.
    av_log_set_level(AV_LOG_FATAL);
    auto s = std::make_unique<State>();
    s->path = path;
    AVFormatContext* format = nullptr;
    if (const int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr); rc < 0) {
        log::error("Video clip not opened: " + path + ": " + describe(rc));
        return nullptr;
    }
    // Ownership passes to State only here, because avformat_open_input() leaves nothing to free
    // when it fails.
    s->format.reset(format);
    if (const int rc = avformat_find_stream_info(format, nullptr); rc < 0) {
        log::error("Video clip not readable: " + path + ": " + describe(rc));
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    s->stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s->stream < 0 || !decoder) {
        log::error("Video clip has no video stream: " + path);
        return nullptr;
    }
    const AVStream* stream = format->streams[s->stream];
    s->codec.reset(avcodec_alloc_context3(decoder));
    if (!s->codec || avcodec_parameters_to_context(s->codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(s->codec.get(), decoder, nullptr) < 0 || s->codec->width <= 0 || s->codec->height <= 0) {
        log::error("Video decoder not started: " + path);
        return nullptr;
    }
    s->timeBase = av_q2d(stream->time_base);
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(s)));
}

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const { return state_->codec->width; }
int VideoDecoder::height() const { return state_->codec->height; }

bool VideoDecoder::next(VideoFrame& frame) {
    State& s = *state_;
    for (;;) {
        // Output is asked for before input, since one packet may yield no picture or several. Only
        // "try again" leads on to reading another packet.
        const int rc = avcodec_receive_frame(s.codec.get(), s.picture.get());
        if (rc == 0) return receive(frame);
        if (rc == kEndOfFile) return false;
        if (rc != kTryAgain) {
            log::error("Video frame not decoded: " + s.path + ": " + describe(rc));
            return false;
        }
        if (s.drained) return false;
        // Feed the decoder the next packet of our stream (or the end of the file).
        const int read = av_read_frame(s.format.get(), s.packet.get());
        if (read == kEndOfFile) {
            s.drained = true;
            // A null packet starts draining: pictures the codec held back for reordering still
            // come out, one per call, until it reports the end of the file.
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        if (read < 0) {
            log::error("Video clip not read: " + s.path + ": " + describe(read));
            return false;
        }
        // Packets of other streams, such as sound, are dropped and count as sent.
        const bool ours = s.packet->stream_index == s.stream;
        const int sent = ours ? avcodec_send_packet(s.codec.get(), s.packet.get()) : 0;
        // Released whether it was sent or not; the codec keeps its own reference to the data it
        // needs.
        av_packet_unref(s.packet.get());
        if (sent < 0 && sent != kTryAgain) {
            log::error("Video packet refused: " + s.path + ": " + describe(sent));
            return false;
        }
    }
}

bool VideoDecoder::receive(VideoFrame& frame) {
    State& s = *state_;
    const AVFrame& p = *s.picture;
    // sws_getCachedContext() takes over the old context and either returns it or frees it when
    // size or format changed, hence release() rather than get().
    s.scaler.reset(sws_getCachedContext(s.scaler.release(), p.width, p.height, static_cast<AVPixelFormat>(p.format),
                                        p.width, p.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!s.scaler) {
        log::error("Video frame not converted: " + s.path);
        av_frame_unref(s.picture.get());
        return false;
    }
    frame.width = p.width;
    frame.height = p.height;
    // The scaler may write a little past a row's end, so it fills an aligned,
    // padded picture that is then copied out.
    const int pitch = p.width * 4;
    const auto bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(p.height);
    // The buffer only ever grows. A picture of 640 by 360 needs 2560 * 360 = 921600 bytes plus the
    // padding.
    if (s.scratch.size() < bytes + kScratchPadding) s.scratch.assign(bytes + kScratchPadding, 0);
    std::array<std::uint8_t*, 4> rows{s.scratch.data(), nullptr, nullptr, nullptr};
    std::array<int, 4> pitches{pitch, 0, 0, 0};
    sws_scale(s.scaler.get(), p.data, p.linesize, 0, p.height, rows.data(), pitches.data());
    frame.rgba.assign(s.scratch.begin(), s.scratch.begin() + static_cast<std::ptrdiff_t>(bytes));
    const std::int64_t stamp = p.best_effort_timestamp;
    const std::int64_t start = s.format->streams[s.stream]->start_time;
    // Times count from the stream's own start: with a time base of 1/90000, a start of 1000 and a
    // stamp of 4600 give 3600 / 90000 = 0.04 s. A missing start counts as 0, and a picture without
    // a stamp gets 0.0.
    frame.seconds =
        stamp == kNoTimestamp ? 0.0 : static_cast<double>(stamp - (start == kNoTimestamp ? 0 : start)) * s.timeBase;
    // This resets the fields that p refers to, so size, pixels and stamp must be read before it.
    av_frame_unref(s.picture.get());
    return true;
}

}  // namespace mill

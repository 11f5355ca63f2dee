// Decodes the pictures of a video file with FFmpeg, one frame at a time, into
// RGBA pixels of the clip's own size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mill {

// One decoded picture: rows of RGBA bytes, `width` * 4 bytes each.
struct VideoFrame {
    int width = 0;
    int height = 0;
    double seconds = 0.0;  // when it is shown, from the clip's start
    std::vector<std::uint8_t> rgba;
};

class VideoDecoder {
public:
    // Opens the first video stream of `path`; nullptr (with an error line) when
    // the file is missing or holds no decodable video.
    static std::unique_ptr<VideoDecoder> open(const std::string& path);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    int width() const;
    int height() const;
    // Decodes the next picture into `frame`; false at the end of the clip or
    // on a decoding error (logged).
    bool next(VideoFrame& frame);

private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);
    bool receive(VideoFrame& frame);
    std::unique_ptr<State> state_;
};

}  // namespace mill

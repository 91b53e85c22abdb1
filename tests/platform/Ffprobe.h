#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// What ffprobe (from Debian's ffmpeg, a declared dependency installed by scripts/install-deps)
// reads from the first video stream of a movie: decoding every frame, so the frame count is
// what a player would show. An empty map means ffprobe is missing or refused the file; the
// ADD_FAILURE says which. Lines that are no key=value pair (decoder complaints) are gathered
// under "errors".
namespace korvo::testing {

inline std::map<std::string, std::string> ProbeVideo(const std::filesystem::path& movie) {
    std::map<std::string, std::string> fields;
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "ffprobe is not installed: install Debian's ffmpeg (scripts/install-deps) "
                         "to check the movies this test writes";
        return fields;
    }
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,r_frame_rate,nb_read_frames,pix_fmt "
        "-of default=noprint_wrappers=1 '" + movie.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start ffprobe";
        return fields;
    }
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << "ffprobe refused " << movie << ":\n" << out;
        return {};
    }
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
        else if (!line.empty()) fields["errors"] += line + "\n";   // decoder complaints
        start = end + 1;
    }
    return fields;
}

// The movie's first video stream has the codec, the size, the whole frame rate and the frame
// count, and decodes without complaint.
inline void ExpectVideo(const std::filesystem::path& movie, const std::string& codec, int width, int height,
                        int rate, int frames) {
    auto info = ProbeVideo(movie);
    EXPECT_EQ(info["codec_name"], codec) << movie;
    EXPECT_EQ(info["width"], std::to_string(width)) << movie;
    EXPECT_EQ(info["height"], std::to_string(height)) << movie;
    EXPECT_EQ(info["r_frame_rate"], std::to_string(rate) + "/1") << movie;
    EXPECT_EQ(info["nb_read_frames"], std::to_string(frames)) << movie;
    EXPECT_EQ(info["errors"], "") << movie;
}

// Every frame of the movie decoded by ffmpeg as rows of red, green, blue bytes, one frame
// after another; empty (with a failure) when ffmpeg is missing or fails.
inline std::vector<unsigned char> DecodeRgb(const std::filesystem::path& movie) {
    std::vector<unsigned char> bytes;
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "ffmpeg is not installed: install Debian's ffmpeg (scripts/install-deps)";
        return bytes;
    }
    const std::string command = "ffmpeg -v error -i '" + movie.string() + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start ffmpeg";
        return bytes;
    }
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    if (pclose(pipe) != 0) {
        ADD_FAILURE() << "ffmpeg could not decode " << movie;
        bytes.clear();
    }
    return bytes;
}

}  // namespace korvo::testing

// Patch files: the line-based text that describes a render, and its reader.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/atom.h"

namespace korvel {

struct patch_object {
    int line;
    std::string name;  // the patch's own name for the instance
    std::string class_name;
    std::vector<t_atom> args;
};

struct patch_cord {
    int line;
    std::string from;
    int outlet;
    std::string to;
    int inlet;
};

struct patch_feed {
    int line;
    std::string to;
    int inlet;
    bool from_file;
    std::string file;  // as written in the patch, relative to the patch's folder
    float value;
    // A piecewise-linear signal through these breakpoints (times in seconds, not decreasing),
    // holding the first value before the first time and the last after the last.
    bool from_line = false;
    std::vector<double> times_s;
    std::vector<float> values;
};

struct patch_message {
    int line;
    double time_s;
    std::string to;
    int inlet;
    std::vector<t_atom> atoms;
};

struct patch_write {
    int line;
    std::string from;
    int outlet;
    std::string file;  // relative to the output folder
};

struct patch {
    std::string path;
    float sample_rate = 0;  // 0: not given
    int block_size = 0;
    double duration_s = 1.0;
    std::vector<patch_object> objects;
    std::vector<patch_cord> cords;
    std::vector<patch_feed> feeds;
    std::vector<patch_message> messages;  // in time order, ties in file order
    std::vector<patch_write> writes;
};

// Limits of what a patch may ask for, checked when it is read.
inline constexpr long long max_patch_bytes = 1 << 20;
inline constexpr double min_rate = 1.0;
inline constexpr double max_rate = 1e6;

// "FILE:LINE: message", or "FILE: message" for the file as a whole (line 0).
class patch_error : public std::runtime_error {
public:
    patch_error(const std::string& file, int line, const std::string& message);
};

// Opens a file for reading only when it is a regular file of at most limit_bytes, without
// blocking on a FIFO or a device; fd and size, or false with the system's reason.
bool open_regular_file(const std::string& path, long long limit_bytes, int& fd, long long& size, std::string& why);

// Throws patch_error on anything it cannot read. Names of instances are checked here; class
// names, inlet and outlet numbers when the patch is built.
patch read_patch(const std::string& path);
patch parse_patch(std::string_view text, const std::string& path);

}  // namespace korvel

// The command-line program: `korvel render PATCH...` and `korvel info CLASS`.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "headless/render.h"

namespace {

int usage() {
    std::cerr << "usage: korvel render PATCH... [--plugins DIR]... [--out DIR] [--rate HZ] [--block N]\n"
                 "                             [--shared-buffers] [--threaded-messages]\n"
                 "       korvel info CLASS [--plugins DIR]...\n";
    return 2;
}

bool parse_positive(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value > 0 && value <= 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    korvel::render_options options;
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        double number = 0;
        if (arg == "--plugins") {
            const char* v = value();
            if (!v) return usage();
            options.plugin_dirs.push_back(v);
        } else if (arg == "--out") {
            const char* v = value();
            if (!v) return usage();
            options.output_dir = v;
        } else if (arg == "--rate") {
            const char* v = value();
            if (!v || !parse_positive(v, number)) return usage();
            options.sample_rate = static_cast<float>(number);
        } else if (arg == "--block") {
            const char* v = value();
            if (!v || !parse_positive(v, number) || number != static_cast<int>(number) || number > 65536)
                return usage();
            options.block_size = static_cast<int>(number);
        } else if (arg == "--shared-buffers") {
            options.buffers = korvel::buffer_mode::shared;
        } else if (arg == "--threaded-messages") {
            options.threaded_messages = true;
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty()) return usage();
    if (command == "info") {
        if (names.size() != 1) return usage();
        return korvel::info(names[0], options.plugin_dirs, std::cout, std::cerr);
    }
    if (command != "render") return usage();
    int status = 0;
    for (const auto& patch : names)
        if (korvel::render(patch, options, std::cout, std::cerr) != 0) status = 1;
    return status;
}

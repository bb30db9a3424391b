// The command-line program: `korvel render PATCH...` and `korvel info CLASS [ARGS...]`.
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "headless/patch.h"
#include "headless/render.h"

#ifndef KORVEL_VERSION
// Stands in when the build passes no version of its own; `korvel --version` then prints "korvel
// unknown".
#define KORVEL_VERSION "unknown"
#endif

namespace {

const char* const usage_text =
    "usage: korvel render PATCH... [--plugins DIR]... [--out DIR] [--rate HZ] [--block N]\n"
    "                             [--shared-buffers] [--threaded-messages] [--strict]\n"
    "       korvel info CLASS [ARGS...] [--plugins DIR]...\n"
    "       korvel info --reference [--plugins DIR]...\n"
    "       korvel --help | --version\n";

// Returns the exit status as well as printing, so that main can end a wrong command line with
// `return usage()`. The text goes to standard error, which keeps standard output for results.
int usage() {
    std::cerr << usage_text;
    return 2;
}

// Help that was asked for is a result: the same synopsis as in usage(), but on standard output and
// with status 0.
int help() {
    std::cout << usage_text
              << "\n"
                 "render   runs each patch and writes the outlets it names as WAV files under --out\n"
                 "         (default: the current folder); one summary line per file on standard output,\n"
                 "         console errors and a count of them on standard error.\n"
                 "         --rate HZ (1 to 1000000) and --block N (1 to 65536) override the patch;\n"
                 "         --shared-buffers hands each outlet the storage of its inlet, as hosts do;\n"
                 "         --threaded-messages delivers messages from a second thread while audio runs;\n"
                 "         --strict fails the render, writing nothing, on any console error entry, lost\n"
                 "         console entry, undelivered message or non-finite written sample.\n"
                 "info     describes a class: names, creation arguments position by position, inlets,\n"
                 "         outlets and messages; with ARGS, of the instance those creation atoms make.\n"
                 "         --reference writes the class reference of every class found (docs/classes.md).\n"
                 "Exit status: 0 on success, 1 when a render or description failed, 2 on a usage error.\n";
    return 0;
}

// The first interrupt ends the render cleanly (no file written); a second one, as usual, the program.
extern "C" void on_interrupt(int signal) {
    korvel::interrupt_renders();
    // Only the signal that arrived gets its default action back; the other one still has this
    // handler.
    std::signal(signal, SIG_DFL);
}

// Accepts text only when strtod consumes the whole of it: "48000" passes, while "48k" and the
// empty string fail. NaN fails both comparisons and an infinity falls outside finite bounds, so
// neither gets through. value is overwritten even when the result is false.
bool parse_number(const char* text, double least, double most, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= least && value <= most;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return help();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "korvel " << KORVEL_VERSION << '\n';
        return 0;
    }
    if (argc < 3) return usage();
    const std::string command = argv[1];
    korvel::render_options options;
    // Progress is on only when standard error is a terminal; redirected to a file or a pipe, it
    // stays off.
    options.progress = isatty(STDERR_FILENO) == 1;
    std::vector<std::string> names;
    bool reference = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i, so the loop does not see the value again as an argument of its own. It takes
        // the next argument whatever it looks like, even one that begins with "--", and gives
        // nullptr at the end of the line.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        double number = 0;
        if (arg == "--plugins") {
            const char* v = value();
            if (!v) return usage();
            // This option adds up when repeated, whereas a repeated --out, --rate or --block keeps
            // the last value.
            options.plugin_dirs.push_back(v);
        } else if (arg == "--out") {
            const char* v = value();
            if (!v) return usage();
            options.output_dir = v;
        } else if (arg == "--rate") {
            const char* v = value();
            if (!v || !parse_number(v, korvel::min_rate, korvel::max_rate, number)) return usage();
            options.sample_rate = static_cast<float>(number);
        } else if (arg == "--block") {
            const char* v = value();
            // The range test comes first, so the cast to int cannot overflow; comparing afterwards
            // rejects fractions: 64 passes, 64.5 does not.
            if (!v || !parse_number(v, 1, 65536, number) || number != static_cast<int>(number)) return usage();
            options.block_size = static_cast<int>(number);
        } else if (arg == "--shared-buffers") {
            options.buffers = korvel::buffer_mode::shared;
        } else if (arg == "--threaded-messages") {
            options.threaded_messages = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--reference" && command == "info") {
            // Tied to info here, so `render --reference` falls through to the next branch and is a
            // usage error.
            reference = true;
        } else if (arg.rfind("--", 0) == 0) {
            // Only a double dash marks an option. "-1" is kept as a name, which lets `korvel info
            // delay -1` pass a negative creation argument.
            return usage();
        } else {
            names.push_back(arg);
        }
    }
    if (command == "info") {
        if (reference) return names.empty() ? korvel::reference(options.plugin_dirs, std::cout, std::cerr) : usage();
        if (names.empty()) return usage();
        if (names.size() == 1) return korvel::info(names[0], options.plugin_dirs, std::cout, std::cerr);
        std::string text;
        // The words after the class name are joined with spaces and parsed as one text, so a
        // quoted "1 2" reads the same as 1 2.
        for (std::size_t i = 1; i < names.size(); ++i) text += names[i] + " ";
        const auto args = korvel::parse_atoms(text);
        return korvel::info(names[0], &args, options.plugin_dirs, std::cout, std::cerr);
    }
    if (command != "render" || names.empty()) return usage();
    // Installed only once the command line has proved valid, and before the first patch starts.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    int status = 0;
    // A failed patch does not stop the loop: the later ones still get their turn, and one failure
    // is enough to make the exit status 1.
    for (const auto& patch : names)
        if (korvel::render(patch, options, std::cout, std::cerr) != 0) status = 1;
    return status;
}

// Rendering a patch to audio files, and describing a class: the command-line program's work.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "headless/headless.h"

namespace korvel {

struct render_options {
    std::vector<std::string> plugin_dirs;  // searched after the build's plug-in folder
    std::string output_dir = ".";
    float sample_rate = 0;  // 0: the patch's, else 44100
    int block_size = 0;     // 0: the patch's, else 64
    buffer_mode buffers = buffer_mode::separate;
    bool threaded_messages = false;  // deliver messages from a second thread
};

// Renders on a fresh thread; prints one summary line per written file to out, errors
// (naming the file and line) and the error channel of the console to err. 0 on success.
int render(const std::string& patch_path, const render_options& options, std::ostream& out, std::ostream& err);

int info(const std::string& class_name, const std::vector<std::string>& plugin_dirs, std::ostream& out,
         std::ostream& err);

}  // namespace korvel

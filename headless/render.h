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
    // Any console error entry, lost entry, undelivered message or non-finite written sample
    // fails the render, and nothing is written.
    bool strict = false;
    bool progress = false;  // show how far a long render has come (on a terminal)
};

// What a render may take: a fed file's size on disk, and the samples it holds in memory (the
// fed files' samples up to the render's length, and a block per written outlet).
inline constexpr long long max_feed_bytes = 4LL << 30;
inline constexpr long long max_render_memory = 2LL << 30;

// Whether a mono float file of this many samples needs RF64: its data would pass the 32-bit
// lengths of a WAV header.
bool needs_rf64(long long samples);

// Set (from a signal handler) to stop every render at its next block boundary: it fails and
// writes nothing, so that an interrupted render leaves no file behind.
void interrupt_renders();

// Renders on a fresh thread; prints one summary line per written file to out, errors
// (naming the file and line) and the error channel of the console to err. 0 on success.
int render(const std::string& patch_path, const render_options& options, std::ostream& out, std::ostream& err);

// A class's names, creation-argument layout, inlets and outlets and messages; with args, of
// the instance those creation atoms make.
int info(const std::string& class_name, const std::vector<std::string>& plugin_dirs, std::ostream& out,
         std::ostream& err);
int info(const std::string& class_name, const std::vector<t_atom>* args, const std::vector<std::string>& plugin_dirs,
         std::ostream& out, std::ostream& err);

// The class reference (Markdown): one section per class that the plug-ins found register, in
// order of name, with what info prints.
int reference(const std::vector<std::string>& plugin_dirs, std::ostream& out, std::ostream& err);

}  // namespace korvel

// Rendering a patch to WAV files and describing a class, for the command-line program.
#include "headless/render.h"

#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "headless/objects/host_classes.h"
#include "headless/patch.h"
#include "host/console.h"

namespace korvel {

namespace {

std::ostream* console_out = nullptr;
std::ostream* console_err = nullptr;

void print_entry(const console_entry& entry) {
    std::ostream* to = entry.channel == console_channel::post ? console_out : console_err;
    if (to) *to << entry.text << '\n';
}

struct console_scope {
    console_scope(std::ostream& out, std::ostream& err) {
        console_take();
        console_dropped();
        console_out = &out;
        console_err = &err;
        console_set_sink(print_entry);
        // What print objects write goes where the summary lines go: standard output for the CLI.
        set_print_sink([&out](const std::string& line) { out << line << '\n'; });
    }
    ~console_scope() {
        console_drain();
        set_print_sink(nullptr);
        console_set_sink(nullptr);
        console_out = nullptr;
        console_err = nullptr;
    }
};

// Hands the console to the sink, and says so when entries were lost because the ring filled
// up between two drains: a render whose console output is incomplete must not look complete.
void drain_console(const std::string& patch_path, std::ostream& err) {
    console_drain();
    if (const long lost = console_dropped(); lost > 0)
        err << patch_path << ": " << lost << " console entries were lost: more than " << console_capacity
            << " arrived between two blocks\n";
}

bool read_wav(const std::string& path, float rate, std::vector<float>& samples, std::string& why) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        why = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    bool ok = true;
    if (info.channels < 1 || info.frames < 0 || info.frames > (sf_count_t{1} << 31)) {
        why = path + ": unusable channel count or length";
        ok = false;
    } else if (info.samplerate != static_cast<int>(std::lround(rate))) {
        why = path + ": sample rate " + std::to_string(info.samplerate) + " differs from the render's " +
              std::to_string(static_cast<int>(std::lround(rate)));
        ok = false;
    } else {
        std::vector<float> frames(static_cast<std::size_t>(info.frames) * info.channels);
        const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
        samples.resize(static_cast<std::size_t>(got));
        // The first channel feeds the inlet.
        for (sf_count_t i = 0; i < got; ++i) samples[i] = frames[static_cast<std::size_t>(i) * info.channels];
    }
    sf_close(file);
    return ok;
}

bool write_wav(const std::string& path, float rate, const float* samples, long count, std::string& why) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        why = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // The peak chunk carries the time of writing; without it the same render gives the same bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t written = sf_writef_float(file, samples, count);
    const int closed = sf_close(file);
    if (written != count || closed != 0) {
        why = "cannot write all of " + path;
        return false;
    }
    return true;
}

// The breakpoints of a line feed, sampled at the render's rate for the whole render.
std::vector<float> line_samples(const patch_feed& f, float rate, long count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    std::size_t k = 0;  // the segment from breakpoint k to k + 1
    const std::size_t last = f.times_s.size() - 1;
    for (long n = 0; n < count; ++n) {
        const double t = n / static_cast<double>(rate);
        while (k < last && f.times_s[k + 1] <= t) ++k;
        if (k == last || t <= f.times_s[k]) {
            samples[n] = f.values[k];
        } else {
            const double share = (t - f.times_s[k]) / (f.times_s[k + 1] - f.times_s[k]);
            samples[n] = static_cast<float>(f.values[k] + share * (static_cast<double>(f.values[k + 1]) - f.values[k]));
        }
    }
    return samples;
}

struct render_failure {
    std::string text;
};

struct built_patch {
    std::map<std::string, int> ids;
};

void build(host& h, const patch& p, const std::filesystem::path& patch_dir, float rate, built_patch& b) {
    auto fail = [&](int line, const std::string& text) {
        throw render_failure{p.path + ":" + std::to_string(line) + ": " + text};
    };
    for (const auto& o : p.objects) {
        std::string why;
        if (!h.load(o.class_name, &why)) fail(o.line, why);
        const int id = h.create(o.class_name, o.args);
        console_drain();
        if (id < 0) fail(o.line, o.class_name + " refused its creation arguments (see the console)");
        b.ids[o.name] = id;
    }
    for (const auto& c : p.cords) {
        std::string why;
        if (!h.connect(b.ids[c.from], c.outlet, b.ids[c.to], c.inlet, &why)) fail(c.line, why);
    }
    for (const auto& f : p.feeds) {
        t_object* x = h.object(b.ids[f.to]);
        if (f.inlet >= object_inlet_count(x) || object_inlet_kind(x, f.inlet) != xlet_kind::signal)
            fail(f.line, f.to + " has no signal inlet " + std::to_string(f.inlet));
        if (f.from_line) {
            h.set_signal(b.ids[f.to], f.inlet,
                         line_samples(f, rate, static_cast<long>(std::ceil(p.duration_s * rate))));
        } else if (f.from_file) {
            std::vector<float> samples;
            std::string why;
            const std::filesystem::path file = patch_dir / f.file;  // an absolute path stays as it is
            if (!read_wav(file.string(), rate, samples, why)) fail(f.line, why);
            h.set_signal(b.ids[f.to], f.inlet, std::move(samples));
        } else {
            h.set_signal_constant(b.ids[f.to], f.inlet, f.value);
        }
    }
    for (const auto& m : p.messages) {
        t_object* x = h.object(b.ids[m.to]);
        if (m.inlet >= object_inlet_count(x)) fail(m.line, m.to + " has no inlet " + std::to_string(m.inlet));
    }
    for (const auto& w : p.writes) {
        t_object* x = h.object(b.ids[w.from]);
        if (w.outlet >= object_outlet_count(x) || object_outlet_kind(x, w.outlet) != xlet_kind::signal)
            fail(w.line, w.from + " has no signal outlet " + std::to_string(w.outlet));
    }
}

int render_on_this_thread(const patch& p, const render_options& options, std::ostream& out, std::ostream& err) {
    const float rate = options.sample_rate > 0 ? options.sample_rate : p.sample_rate > 0 ? p.sample_rate : 44100.0f;
    const int block = options.block_size > 0 ? options.block_size : p.block_size > 0 ? p.block_size : 64;
    host h;
    for (const auto& dir : options.plugin_dirs) h.add_plugin_dir(dir);
    if (!h.set_audio(rate, block)) {
        err << p.path << ": unusable rate or block size\n";
        return 1;
    }
    h.set_buffer_mode(options.buffers);
    built_patch b;
    try {
        build(h, p, std::filesystem::path(p.path).parent_path(), rate, b);
    } catch (const render_failure& f) {
        drain_console(p.path, err);
        err << f.text << '\n';
        return 1;
    }
    std::string why;
    if (!h.start(&why)) {
        err << p.path << ": " << why << '\n';
        return 1;
    }
    const long total = static_cast<long>(std::ceil(p.duration_s * rate));
    const long blocks = (total + block - 1) / block;
    // A message goes in at the first block boundary at or after its time. A time far beyond
    // the render is taken as its end before the conversion, which could not hold it.
    auto due_block = [&](const patch_message& m) {
        const double due = std::ceil(m.time_s * rate / block - 1e-9);
        return due < static_cast<double>(blocks) ? static_cast<long>(due) : blocks;
    };
    for (const auto& m : p.messages)
        if (due_block(m) >= blocks)
            err << p.path << ":" << m.line << ": the message comes after the end of the render and is not delivered\n";

    if (options.threaded_messages) {
        // The messenger sends each message once the blocks before its due block are done, so it
        // may arrive while that block runs; the audio thread waits only for messages due before
        // the block it starts, so a message is never more than one block late.
        std::atomic<long> blocks_finished{0};
        std::atomic<std::size_t> delivered{0};
        std::thread messenger([&] {
            for (const auto& m : p.messages) {
                const long due = due_block(m);
                if (due >= blocks) break;
                while (blocks_finished.load() < due) std::this_thread::yield();
                h.send_message(b.ids.at(m.to), m.inlet, m.atoms);
                delivered.fetch_add(1);
            }
        });
        std::size_t due_before = 0;
        for (long k = 0; k < blocks; ++k) {
            while (due_before < p.messages.size() && due_block(p.messages[due_before]) < k) ++due_before;
            while (delivered.load() < due_before) std::this_thread::yield();
            h.run(1);
            blocks_finished.store(k + 1);
            drain_console(p.path, err);
        }
        messenger.join();
    } else {
        std::size_t next = 0;
        for (long k = 0; k < blocks; ++k) {
            while (next < p.messages.size() && due_block(p.messages[next]) <= k) {
                h.send_message(b.ids.at(p.messages[next].to), p.messages[next].inlet, p.messages[next].atoms);
                ++next;
            }
            h.run(1);
            drain_console(p.path, err);
        }
    }
    h.stop();
    int status = 0;
    for (const auto& w : p.writes) {
        const std::vector<float>& samples = h.signal_output(b.ids[w.from], w.outlet);
        const long count = std::min<long>(total, static_cast<long>(samples.size()));
        const std::filesystem::path file = std::filesystem::path(options.output_dir) / w.file;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (!write_wav(file.string(), rate, samples.data(), count, why)) {
            err << p.path << ":" << w.line << ": " << why << '\n';
            status = 1;
            continue;
        }
        double peak = 0, sum = 0;
        for (long i = 0; i < count; ++i) {
            peak = std::max(peak, std::fabs(static_cast<double>(samples[i])));
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        const double rms = count > 0 ? std::sqrt(sum / count) : 0.0;
        char line[512];
        std::snprintf(line, sizeof line, "%s: %ld samples (%.3f s), peak %.6f, RMS %.6f", file.string().c_str(), count,
                      count / static_cast<double>(rate), peak, rms);
        out << line << '\n';
    }
    return status;
}

}  // namespace

int render(const std::string& patch_path, const render_options& options, std::ostream& out, std::ostream& err) {
    patch p;
    try {
        p = read_patch(patch_path);
    } catch (const patch_error& e) {
        err << e.what() << '\n';
        return 1;
    }
    int status = 1;
    console_scope console(out, err);
    try {
        run_on_fresh_thread([&] { status = render_on_this_thread(p, options, out, err); });
    } catch (const std::exception& e) {
        err << patch_path << ": " << e.what() << '\n';
        status = 1;
    }
    return status;
}

int info(const std::string& class_name, const std::vector<std::string>& plugin_dirs, std::ostream& out,
         std::ostream& err) {
    host h;
    for (const auto& dir : plugin_dirs) h.add_plugin_dir(dir);
    class_description d;
    std::string why;
    const bool ok = h.describe(class_name, d, &why);
    // What the probe instance posted is not part of the description.
    for (const auto& entry : console_take())
        if (!ok && entry.channel == console_channel::error) err << entry.text << '\n';
    if (!ok) {
        err << why << '\n';
        return 1;
    }
    out << "class " << d.names[0] << (d.signal ? " (signal object)" : " (control object)") << '\n';
    for (std::size_t i = 1; i < d.names.size(); ++i) out << "alias " << d.names[i] << '\n';
    out << "arguments " << d.arguments << '\n';
    for (std::size_t i = 0; i < d.inlets.size(); ++i)
        out << "inlet " << i << ' ' << kind_name(d.inlets[i].kind) << (d.inlets[i].assist.empty() ? "" : " \"")
            << d.inlets[i].assist << (d.inlets[i].assist.empty() ? "" : "\"") << '\n';
    for (std::size_t i = 0; i < d.outlets.size(); ++i)
        out << "outlet " << i << ' ' << kind_name(d.outlets[i].kind) << (d.outlets[i].assist.empty() ? "" : " \"")
            << d.outlets[i].assist << (d.outlets[i].assist.empty() ? "" : "\"") << '\n';
    for (const auto& m : d.methods)
        out << "method inlet " << m.inlet << ' ' << m.selector << (m.arguments.empty() ? "" : " ") << m.arguments
            << '\n';
    return 0;
}

}  // namespace korvel

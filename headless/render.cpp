// Rendering a patch to WAV files and describing a class, for the command-line program.
#include "headless/render.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "headless/objects/host_classes.h"
#include "headless/patch.h"
#include "host/console.h"

namespace korvel {

namespace {

// Runs a patch block by block into WAV files, and prints descriptions of classes. render reads the
// patch, routes the console to the caller's streams and starts render_on_this_thread, which opens
// temporary output files, builds the patch in a host, runs it and renames the files only if
// nothing failed. Samples go from the host through after_block into output_file::add. info and
// reference need no patch: they ask a host for class descriptions through describe_class. The flag
// below is set by interrupt_renders and read after each block; the console streams and error count
// are shared in the same way.
std::atomic<bool> interrupted{false};

// Set only while a console_scope exists, and null otherwise. There is one pair for the whole
// process, so two scopes must not overlap.
std::ostream* console_out = nullptr;
std::ostream* console_err = nullptr;
long console_errors = 0;  // entries on the error channel since the scope began

void print_entry(const console_entry& entry) {
    // Whatever is not a plain post counts as an error and goes to the error stream. The count
    // later decides whether a strict render fails.
    const bool error = entry.channel != console_channel::post;
    if (error) ++console_errors;
    std::ostream* to = error ? console_err : console_out;
    if (to) *to << entry.text << '\n';
}

// Ties the console and the print objects to two streams for as long as it lives. Both streams must
// outlive it.
struct console_scope {
    console_scope(std::ostream& out, std::ostream& err) {
        // Entries and losses from before this scope are thrown away first, so that they are
        // neither printed nor counted for this render.
        console_take();
        console_dropped();
        console_out = &out;
        console_err = &err;
        console_errors = 0;
        console_set_sink(print_entry);
        // What print objects write goes where the summary lines go: standard output for the CLI.
        set_print_sink([&out](const std::string& line) { out << line << '\n'; });
    }
    ~console_scope() {
        // Must come first: entries still waiting need the sink and the stream pointers that the
        // next lines remove. The print sink refers to the caller's stream, so it must not stay
        // installed either.
        console_drain();
        set_print_sink(nullptr);
        console_set_sink(nullptr);
        console_out = nullptr;
        console_err = nullptr;
    }
};

// Hands the console to the sink, and says so when entries were lost because the ring filled
// up between two drains: a render whose console output is incomplete must not look complete.
// The number lost, 0 when none.
long drain_console(const std::string& patch_path, std::ostream& err) {
    // The drain comes before the count of losses, so the entries that did arrive are printed ahead
    // of the notice that others are missing.
    console_drain();
    const long lost = console_dropped();
    if (lost > 0)
        err << patch_path << ": " << lost << " console entries were lost: more than " << console_capacity
            << " arrived between two blocks\n";
    return lost;
}

// Reads errno, so it must be called before another system call can overwrite the reason.
std::string system_reason() { return std::strerror(errno); }

// Reads at most max_frames frames (the render's length: later samples would never be fed).
bool read_wav(const std::string& path, float rate, long max_frames, std::vector<float>& samples, std::string& why) {
    int fd = -1;
    long long bytes = 0;
    if (!open_regular_file(path, max_feed_bytes, fd, bytes, why)) {
        why = "cannot read " + path + ": " + why;
        return false;
    }
    SF_INFO info{};
    // With SF_FALSE the library leaves the descriptor open when it closes the sound file, so this
    // function closes it on both paths.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file == nullptr) {
        why = "cannot read " + path + ": " + sf_strerror(nullptr);
        close(fd);
        return false;
    }
    bool ok = true;
    // The channel count is used below as a buffer factor and as a stride, and the length as a size
    // to reserve, so both are bounded before use.
    if (info.channels < 1 || info.frames < 0 || info.frames > (sf_count_t{1} << 31)) {
        why = path + ": unusable channel count or length";
        ok = false;
    } else if (info.samplerate != static_cast<int>(std::lround(rate))) {
        why = path + ": sample rate " + std::to_string(info.samplerate) + " differs from the render's " +
              std::to_string(static_cast<int>(std::lround(rate)));
        ok = false;
    } else {
        // A file shorter than the render gives fewer samples than max_frames; they are not padded
        // here.
        const sf_count_t wanted = std::min<sf_count_t>(info.frames, max_frames);
        samples.reserve(static_cast<std::size_t>(wanted));
        // In chunks, so that only the first channel of the whole file is held.
        constexpr sf_count_t chunk = 4096;
        std::vector<float> frames(static_cast<std::size_t>(chunk) * info.channels);
        while (static_cast<sf_count_t>(samples.size()) < wanted) {
            const sf_count_t got =
                sf_readf_float(file, frames.data(), std::min(chunk, wanted - static_cast<sf_count_t>(samples.size())));
            // A file that ends before its stated length is accepted with the samples that were
            // read.
            if (got <= 0) break;
            // Frames are interleaved, so the first channel of frame i sits at i times the channel
            // count: in a stereo file, frame 2 starts at index 4.
            for (sf_count_t i = 0; i < got; ++i) samples.push_back(frames[static_cast<std::size_t>(i) * info.channels]);
        }
    }
    sf_close(file);
    close(fd);
    return ok;
}

// The breakpoints of a line feed, sampled at the render's rate for the whole render.
std::vector<float> line_samples(const patch_feed& f, float rate, long count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    std::size_t k = 0;  // the segment from breakpoint k to k + 1
    // Needs at least one breakpoint, or the subtraction would wrap round. The parser sees to that
    // by refusing a line feed without a time and a value.
    const std::size_t last = f.times_s.size() - 1;
    for (long n = 0; n < count; ++n) {
        // Worked out from n each time instead of adding up a step, so rounding errors do not grow
        // over a long render.
        const double t = n / static_cast<double>(rate);
        while (k < last && f.times_s[k + 1] <= t) ++k;
        // Holds the first value up to the first time and the last value from the last time on.
        if (k == last || t <= f.times_s[k]) {
            samples[n] = f.values[k];
        } else {
            // The divisor cannot be 0: here the time lies strictly after breakpoint k and strictly
            // before the next one. Between 0 at 0 s and 10 at 2 s, a time of 0.5 s gives a share
            // of 0.25 and a sample of 2.5.
            const double share = (t - f.times_s[k]) / (f.times_s[k + 1] - f.times_s[k]);
            samples[n] = static_cast<float>(f.values[k] + share * (static_cast<double>(f.values[k + 1]) - f.values[k]));
        }
    }
    return samples;
}

// Thrown by build and caught in render_on_this_thread. It does not derive from std::exception, so
// the general handler in render would not catch it.
struct render_failure {
    std::string text;
};

// Maps the names used in the patch to the host's object numbers. build fills it, and the render
// loop looks up message targets and written outlets in it.
struct built_patch {
    std::map<std::string, int> ids;
};

// Creates the objects first, as cords, feeds, messages and writes all need their numbers. The []
// lookups rely on the parser having checked each name; an unknown one would quietly be added with
// number 0. The first problem ends the build with a render_failure that names the patch line.
void build(host& h, const patch& p, const std::filesystem::path& patch_dir, float rate, long total, built_patch& b) {
    auto fail = [&](int line, const std::string& text) {
        throw render_failure{p.path + ":" + std::to_string(line) + ": " + text};
    };
    for (const auto& o : p.objects) {
        std::string why;
        if (!h.load(o.class_name, &why)) fail(o.line, why);
        const int id = h.create(o.class_name, o.args);
        // Drained after each object, so what its creation posted is printed before the error that
        // refers to the console.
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
        // The number is checked against the count before the kind is asked for. The parser has
        // already ruled out negative numbers.
        if (f.inlet >= object_inlet_count(x) || object_inlet_kind(x, f.inlet) != xlet_kind::signal)
            fail(f.line, f.to + " has no signal inlet " + std::to_string(f.inlet));
        if (f.from_line) {
            h.set_signal(b.ids[f.to], f.inlet,
                         line_samples(f, rate, static_cast<long>(std::ceil(p.duration_s * rate))));
        } else if (f.from_file) {
            std::vector<float> samples;
            std::string why;
            const std::filesystem::path file = patch_dir / f.file;  // an absolute path stays as it is
            if (!read_wav(file.string(), rate, total, samples, why)) fail(f.line, why);
            h.set_signal(b.ids[f.to], f.inlet, std::move(samples));
        } else {
            h.set_signal_constant(b.ids[f.to], f.inlet, f.value);
        }
    }
    for (const auto& m : p.messages) {
        t_object* x = h.object(b.ids[m.to]);
        // Unlike a feed, a message may go to an inlet of whatever kind, so only its existence is
        // checked. Delivery comes later, in the render loop.
        if (m.inlet >= object_inlet_count(x)) fail(m.line, m.to + " has no inlet " + std::to_string(m.inlet));
    }
    std::vector<std::pair<int, int>> recorded;
    for (const auto& w : p.writes) {
        t_object* x = h.object(b.ids[w.from]);
        if (w.outlet >= object_outlet_count(x) || object_outlet_kind(x, w.outlet) != xlet_kind::signal)
            fail(w.line, w.from + " has no signal outlet " + std::to_string(w.outlet));
        // The same pair can appear twice, when two files are written from one outlet.
        recorded.emplace_back(b.ids[w.from], w.outlet);
    }
    // Tells the host which outlets to record; after_block fetches these same outlets after each
    // block.
    h.record_only(recorded);
}

// One written file: opened under a temporary name inside its folder when the patch is read,
// filled block by block, renamed to its name when the render is complete.
struct output_file {
    // Points into the patch's list of writes, so the patch must outlive this record and the list
    // must not change.
    const patch_write* write = nullptr;
    std::string shown;  // the name as the summary line gives it
    int folder = -1;    // the file's folder, reached from the output folder without following links
    std::string leaf;
    std::string temporary;
    int fd = -1;
    SNDFILE* sound = nullptr;
    // Samples handed to add so far. It also tells after_block how much of the render is still to
    // be written.
    long count = 0;
    double peak = 0;
    double sum = 0;
    // Position counted from the start of the file, or -1 while the samples have been finite.
    long first_non_finite = -1;
    float non_finite_value = 0;
    // Keeps the first failure while writing or closing, as later ones are often its consequences.
    // Empty means that none has happened.
    std::string failure;

    void add(const float* samples, long n) {
        // Does nothing once finish has closed the sound file.
        if (sound == nullptr || n <= 0) return;
        for (long i = 0; i < n; ++i) {
            const double v = samples[i];
            if (!std::isfinite(v)) {
                if (first_non_finite < 0) {
                    first_non_finite = count + i;
                    non_finite_value = samples[i];
                }
                // Left out of the peak and the sum, where a single NaN or infinity would spoil the
                // result. The sample itself is still written to the file and counted.
                continue;
            }
            peak = std::max(peak, std::fabs(v));
            sum += v * v;
        }
        if (sf_writef_float(sound, samples, n) != n && failure.empty())
            failure = "cannot write all of " + shown + ": " + sf_strerror(sound);
        // Advances even when the write failed, so the position stays in step with the render.
        count += n;
    }

    // Closes the sound file; the temporary file stays until commit or discard.
    void finish() {
        // Closing can fail too, as the library may still have data and the final header to write.
        // It must come before the descriptor is closed, since those writes go through it. Both
        // handles are reset, so the destructor can call finish again without closing anything
        // twice.
        if (sound != nullptr && sf_close(sound) != 0 && failure.empty()) failure = "cannot write all of " + shown;
        sound = nullptr;
        if (fd >= 0 && close(fd) != 0 && failure.empty())
            failure = "cannot write all of " + shown + ": " + system_reason();
        fd = -1;
    }

    bool commit() {
        // Call after finish. The rename stays within one folder, so a reader of the final name
        // sees either the old file or the complete new one.
        if (renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0) {
            failure = "cannot rename the finished file to " + shown + ": " + system_reason();
            return false;
        }
        // An empty name tells the destructor that there is no temporary file left to delete.
        temporary.clear();
        return true;
    }

    // A record destroyed without a successful commit deletes its temporary file, which is how
    // failed and interrupted renders clean up. The folder is closed last because unlinkat works
    // relative to it.
    ~output_file() {
        finish();
        if (!temporary.empty()) unlinkat(folder, temporary.c_str(), 0);
        if (folder >= 0) close(folder);
    }
};

// Opens (creating when missing) the folders of a relative name one part at a time below
// root, never following a symbolic link; the last part is left in leaf.
int open_folders(int root, const std::string& name, std::string& leaf, std::string& why) {
    // A duplicate, so that the loop can close each folder as it moves on while root stays open for
    // the caller. On success the caller owns the returned descriptor.
    int folder = dup(root);
    if (folder < 0) {
        why = system_reason();
        return -1;
    }
    std::size_t from = 0;
    // For a/b/c.wav the loop opens a below root, then b below a, and c.wav is left over as the
    // leaf. A name without a slash skips the loop and gives the root folder itself.
    for (std::size_t slash; (slash = name.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string part = name.substr(from, slash - from);
        int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Only a missing folder is created. It is then opened with the same flags, so a link put
        // in its place meanwhile would still be refused.
        if (next < 0 && errno == ENOENT && mkdirat(folder, part.c_str(), 0777) == 0)
            next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved at once, because the fstatat that checks for a link may change errno.
            const std::string reason = system_reason();
            struct stat st {};
            const bool link = fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            why = link ? name.substr(0, slash) + " is a symbolic link, which the output folder does not follow"
                       : "cannot use the folder " + name.substr(0, slash) + ": " + reason;
            close(folder);
            return -1;
        }
        // The parent is closed only now, since the next folder had to be opened relative to it.
        close(folder);
        folder = next;
    }
    leaf = name.substr(from);
    return folder;
}

// Everything that can be known about the output before the render: the output folder, each
// file's folder, name and temporary file. Fails with "FILE:LINE: ..." or "FILE: ...".
bool open_outputs(const patch& p, const render_options& options, float rate, long total,
                  std::vector<std::unique_ptr<output_file>>& files, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A patch that writes nothing creates no folder.
    if (!p.writes.empty() && !fs::exists(options.output_dir, ec)) fs::create_directories(options.output_dir, ec);
    if (ec) {
        why = p.path + ": cannot create the output folder " + options.output_dir + ": " + ec.message();
        return false;
    }
    if (p.writes.empty()) return true;
    // Opened without O_NOFOLLOW, so the output folder itself may be a link. The refusal of links
    // applies to what lies below it.
    const int root = open(options.output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        why = p.path + ": cannot open the output folder " + options.output_dir + ": " + system_reason();
        return false;
    }
    bool ok = true;
    // Stops at the first failure. Files opened before it stay in the caller's list, and their
    // destructors remove the temporaries.
    for (std::size_t k = 0; ok && k < p.writes.size(); ++k) {
        const patch_write& w = p.writes[k];
        auto f = std::make_unique<output_file>();
        f->write = &w;
        f->shown = (fs::path(options.output_dir) / w.file).string();
        // Only records the failure; the breaks below are what leave the loop.
        auto fail = [&](const std::string& text) {
            why = p.path + ":" + std::to_string(w.line) + ": " + text;
            ok = false;
        };
        std::string reason;
        f->folder = open_folders(root, w.file, f->leaf, reason);
        if (f->folder < 0) {
            fail(f->shown + ": " + reason);
            break;
        }
        struct stat st {};
        // An existing ordinary file is no obstacle: it stays untouched until commit renames the
        // new one over it. The only acceptable error is that nothing of that name exists.
        if (fstatat(f->folder, f->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                fail(f->shown + " is a symbolic link, which the output folder does not follow");
            else if (S_ISDIR(st.st_mode))
                fail(f->shown + " is a folder");
        } else if (errno != ENOENT) {
            fail("cannot write " + f->shown + ": " + system_reason());
        }
        if (!ok) break;
        // The process number keeps processes running at the same time apart, and the index keeps
        // apart several outputs in one folder. With O_EXCL an existing file of that name is
        // refused, not overwritten.
        f->temporary = ".korvel-" + std::to_string(getpid()) + "-" + std::to_string(k) + ".part";
        f->fd = openat(f->folder, f->temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (f->fd < 0) {
            // This call created no file, so the destructor must not delete one that happens to
            // have the name.
            f->temporary.clear();
            fail("cannot write " + f->shown + ": " + system_reason());
            break;
        }
        SF_INFO info{};
        info.samplerate = static_cast<int>(std::lround(rate));
        info.channels = 1;
        // Above the WAV header's reach the file is RF64, which holds 64-bit lengths.
        info.format = (needs_rf64(total) ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
        f->sound = sf_open_fd(f->fd, SFM_WRITE, &info, SF_FALSE);
        if (f->sound == nullptr) {
            fail("cannot write " + f->shown + ": " + sf_strerror(nullptr));
            files.push_back(std::move(f));
            break;
        }
        // The peak chunk carries the time of writing; without it the same render gives the same bytes.
        sf_command(f->sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        files.push_back(std::move(f));
    }
    // Each record holds its own folder descriptor, so root is no longer needed.
    close(root);
    return ok;
}

// Shows how far a long render has come, on a terminal, after a few seconds and then twice a
// second, on one line that it rewrites.
struct progress_line {
    bool on;
    const std::string& patch_path;
    std::ostream& err;
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown{};
    bool any = false;

    void update(long done, long blocks) {
        if (!on) return;
        const auto now = std::chrono::steady_clock::now();
        // Stays silent for the first three seconds, so short renders print nothing. The time of
        // the last display starts at the clock's epoch, which lets the first line through without
        // a further wait.
        if (now - begun < std::chrono::seconds(3) || now - shown < std::chrono::milliseconds(500)) return;
        shown = now;
        any = true;
        err << '\r' << patch_path << ": " << (100 * done / std::max(1L, blocks)) << "% rendered" << std::flush;
    }
    ~progress_line() {
        if (any) err << '\r' << patch_path << ": 100% rendered\n";
    }
};

int render_on_this_thread(const patch& p, const render_options& options, std::ostream& out, std::ostream& err) {
    // The caller's option wins over the patch, and the patch over the default of 44100. A value of
    // 0 means not given; the block size below follows the same order.
    const float rate = options.sample_rate > 0 ? options.sample_rate : p.sample_rate > 0 ? p.sample_rate : 44100.0f;
    const int block = options.block_size > 0 ? options.block_size : p.block_size > 0 ? p.block_size : 64;
    if (!(rate >= min_rate) || rate > max_rate) {
        err << p.path << ": rate must lie from 1 to 1000000\n";
        return 1;
    }
    // Both divisions round up. One second at 44100 is 44100 samples, which in blocks of 64 makes
    // 690 blocks; the last one has only 4 samples that belong to the file.
    const long total = static_cast<long>(std::ceil(p.duration_s * rate));
    const long blocks = (total + block - 1) / block;

    // What the render holds in memory grows with its length only through the fed files; the
    // written outlets go to their files block by block.
    long long feeds = 0;
    for (const auto& f : p.feeds) feeds += f.from_file;
    // Computed in 64 bits, since long renders pass the range of an int. An hour at 48000 is
    // 172800000 samples, or about 659 MiB for each fed file.
    const long long estimate =
        static_cast<long long>(sizeof(float)) *
        (static_cast<long long>(total) * feeds + static_cast<long long>(block) * p.writes.size());
    if (estimate > max_render_memory) {
        err << p.path << ": the render would hold about " << (estimate >> 20) << " MiB of samples (" << total
            << " samples for each of " << feeds << " fed files), more than the limit of " << (max_render_memory >> 20)
            << " MiB\n";
        return 1;
    }
    std::vector<std::unique_ptr<output_file>> files;
    std::string why;
    // Done before the host loads or builds anything, so an output that cannot be written is
    // reported before the long work begins.
    if (!open_outputs(p, options, rate, total, files, why)) {
        err << why << '\n';
        return 1;
    }

    host h;
    for (const auto& dir : options.plugin_dirs) h.add_plugin_dir(dir);
    auto warn_skipped = [&] {
        for (const auto& w : h.take_warnings()) err << p.path << ": warning: " << w << '\n';
    };
    if (!h.set_audio(rate, block)) {
        err << p.path << ": unusable rate or block size\n";
        return 1;
    }
    h.set_buffer_mode(options.buffers);
    built_patch b;
    try {
        build(h, p, std::filesystem::path(p.path).parent_path(), rate, total, b);
    } catch (const render_failure& f) {
        warn_skipped();
        // Prints what the objects posted before the failure itself, so the cause comes first.
        drain_console(p.path, err);
        err << f.text << '\n';
        return 1;
    }
    warn_skipped();
    if (!h.start(&why)) {
        err << p.path << ": " << why << '\n';
        return 1;
    }
    // A message goes in at the first block boundary at or after its time. A time far beyond
    // the render is taken as its end before the conversion, which could not hold it.
    auto due_block = [&](const patch_message& m) {
        // Time is turned into blocks and rounded up: 0.01 s at 44100 in blocks of 64 is 6.89, so
        // the message goes in before block 7. The small amount taken off keeps a time that lies on
        // a boundary, but computes as slightly more, from slipping to the next block.
        const double due = std::ceil(m.time_s * rate / block - 1e-9);
        return due < static_cast<double>(blocks) ? static_cast<long>(due) : blocks;
    };
    long undelivered = 0;
    for (const auto& m : p.messages) {
        // Reported here once, before the run, and counted because a strict render fails on it.
        // Both delivery loops below leave such messages out.
        if (due_block(m) >= blocks) {
            err << p.path << ":" << m.line << ": the message comes after the end of the render and is not delivered\n";
            ++undelivered;
        }
    }

    long lost = 0;
    // An outlet written to several files is taken once a block and given to each of them.
    std::vector<std::pair<int, int>> sources;
    std::vector<std::size_t> source_of;
    for (const auto& f : files) {
        const std::pair<int, int> source(b.ids[f->write->from], f->write->outlet);
        // The index is taken before the new source is appended. For a new source it equals the old
        // size, which is the place push_back then fills.
        auto found = std::find(sources.begin(), sources.end(), source);
        source_of.push_back(static_cast<std::size_t>(found - sources.begin()));
        if (found == sources.end()) sources.push_back(source);
    }
    std::vector<std::vector<float>> taken(sources.size());
    progress_line progress{options.progress, p.path, err};
    // Runs on the rendering thread after each block: prints the console, fetches each recorded
    // outlet once and passes the samples to the files that want them. Draining this often keeps
    // the console's ring from filling up.
    auto after_block = [&](long k) {
        lost += drain_console(p.path, err);
        for (std::size_t s = 0; s < sources.size(); ++s)
            h.take_signal_output(sources[s].first, sources[s].second, taken[s]);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::vector<float>& samples = taken[source_of[i]];
            // Cuts the last block to the length of the render. With 44100 samples and 44096
            // already written, only 4 of the last 64 are taken.
            files[i]->add(samples.data(), std::min<long>(static_cast<long>(samples.size()), total - files[i]->count));
        }
        progress.update(k + 1, blocks);
    };
    // Two threads share the work here: the messenger sends, and this thread renders. Each
    // publishes a counter that the other waits on, and neither counter ever goes down.
    if (options.threaded_messages) {
        // The messenger sends each message once the blocks before its due block are done. The
        // object layer hands it to the audio thread, which handles it at the start of its
        // object's next block, so the audio thread waits only until the messages due before the
        // block it starts have been sent off, not until they are handled.
        std::atomic<long> blocks_finished{0};
        std::atomic<std::size_t> sent_off{0};
        std::thread messenger([&] {
            for (const auto& m : p.messages) {
                const long due = due_block(m);
                // The messages are in time order, so the ones after the first that comes too late
                // are too late as well.
                if (due >= blocks) break;
                while (blocks_finished.load() < due) std::this_thread::yield();
                // Raised before the call, so the rendering thread can start its next block while
                // send_message is still running.
                sent_off.fetch_add(1);
                // Uses at, not [], because at cannot insert into the map while another thread may
                // be using it.
                h.send_message(b.ids.at(m.to), m.inlet, m.atoms);
            }
        });
        std::size_t due_before = 0;
        // Before block k this thread waits for messages due in blocks before k, not for those due
        // at k itself. A message due at block 3 may thus still be on its way when block 3 starts,
        // but it is sent off before block 4 does.
        for (long k = 0; k < blocks; ++k) {
            while (due_before < p.messages.size() && due_block(p.messages[due_before]) < k) ++due_before;
            while (sent_off.load() < due_before) std::this_thread::yield();
            h.run(1);
            // The block's samples are taken before the messenger may start on the next block.
            after_block(k);
            // Published only after after_block has finished, since this is what allows the
            // messenger to send messages for the next block.
            blocks_finished.store(k + 1);
            if (interrupted.load()) {
                // Each wait of the messenger is for a block number below this one, so it runs
                // through its remaining messages and ends. Without this store the join below would
                // wait for ever.
                blocks_finished.store(blocks);  // releases the messenger
                break;
            }
        }
        // The messenger uses the host and the two counters, so it must have ended before the
        // counters go out of scope and the host is stopped.
        messenger.join();
    } else {
        std::size_t next = 0;
        for (long k = 0; k < blocks; ++k) {
            // Everything happens on one thread here, so a message due at block k is certain to be
            // sent before that block runs.
            while (next < p.messages.size() && due_block(p.messages[next]) <= k) {
                h.send_message(b.ids.at(p.messages[next].to), p.messages[next].inlet, p.messages[next].atoms);
                ++next;
            }
            h.run(1);
            after_block(k);
            if (interrupted.load()) break;
        }
    }
    h.stop();
    // Once more after the stop, so that entries posted since the last block are printed and
    // counted too.
    lost += drain_console(p.path, err);

    int status = 0;
    if (interrupted.load()) {
        err << p.path << ": interrupted; no file written\n";
        status = 1;
    }
    bool non_finite = false;
    // Closes each file even after an interruption, and goes on past a failure so that each file
    // with a problem gets its own message.
    for (auto& f : files) {
        f->finish();
        if (!f->failure.empty()) {
            err << p.path << ":" << f->write->line << ": " << f->failure << '\n';
            status = 1;
        }
        // Non-finite samples do not fail the render by themselves; only the strict option below
        // turns them into a failure.
        if (f->first_non_finite >= 0) {
            non_finite = true;
            char line[512];
            std::snprintf(line, sizeof line,
                          "%s:%d: outlet %d of %s carries a non-finite sample (%g) first at sample %ld", p.path.c_str(),
                          f->write->line, f->write->outlet, f->write->from.c_str(),
                          static_cast<double>(f->non_finite_value), f->first_non_finite);
            err << line << '\n';
        }
    }
    // Lost entries count as errors, since there is no telling which channel they were on.
    const long errors = console_errors + lost;
    err << p.path << ": " << errors << (errors == 1 ? " entry" : " entries") << " on the console's error channel\n";
    // Checked only while the status is still 0, so a render that has already failed does not get a
    // second verdict.
    if (options.strict && status == 0 && (errors > 0 || non_finite || undelivered > 0)) {
        err << p.path << ": --strict: the render failed (" << errors << " error-channel entries"
            << (non_finite ? ", non-finite samples" : "") << (undelivered > 0 ? ", undelivered messages" : "")
            << "); no file written\n";
        status = 1;
    }
    if (status != 0) return status;  // the temporary files go with their records
    // Renaming starts only after each file has been closed without failure, so a write error in
    // one leaves the others unrenamed too. A rename that fails here does not undo the ones before
    // it; the loop reports it and goes on.
    for (auto& f : files) {
        if (!f->commit()) {
            err << p.path << ":" << f->write->line << ": " << f->failure << '\n';
            status = 1;
            continue;
        }
        char line[768];
        if (f->first_non_finite >= 0) {
            std::snprintf(line, sizeof line, "%s: %ld samples (%.3f s), not finite from sample %ld", f->shown.c_str(),
                          f->count, f->count / static_cast<double>(rate), f->first_non_finite);
        } else {
            // A file without samples has an RMS of 0 rather than a division by zero.
            const double rms = f->count > 0 ? std::sqrt(f->sum / f->count) : 0.0;
            std::snprintf(line, sizeof line, "%s: %ld samples (%.3f s), peak %.6f, RMS %.6f", f->shown.c_str(),
                          f->count, f->count / static_cast<double>(rate), f->peak, rms);
        }
        out << line << '\n';
    }
    return status;
}

}  // namespace

// Only sets the flag, so a running render stops after its current block. Nothing here clears it: a
// later render in the same process would end after its first block.
void interrupt_renders() { interrupted.store(true); }

bool needs_rf64(long long samples) {
    // The RIFF length counts the whole file after its first 8 bytes: the data and the header
    // chunks before it, for which a few kilobytes are kept.
    constexpr long long header_room = 4096;
    // Samples are mono floats of 4 bytes, so the limit is 1073740799 of them: about 6.8 hours at
    // 44100 Hz, but just under 18 minutes at the highest rate of 1000000.
    return samples > (0xFFFFFFFFLL - header_room) / static_cast<long long>(sizeof(float));
}

// Returns 0 when the files were written, and 1 otherwise. Problems in the patch text are reported
// before the console is redirected, so they leave earlier console entries alone.
int render(const std::string& patch_path, const render_options& options, std::ostream& out, std::ostream& err) {
    patch p;
    try {
        p = read_patch(patch_path);
    } catch (const patch_error& e) {
        err << e.what() << '\n';
        return 1;
    }
    // Starts as a failure, and only the render itself can change it to success.
    int status = 1;
    console_scope console(out, err);
    try {
        // The lambda refers to local variables, so run_on_fresh_thread must be done with it before
        // it returns. The console scope around it outlives the host created inside.
        run_on_fresh_thread([&] { status = render_on_this_thread(p, options, out, err); });
    } catch (const std::exception& e) {
        err << patch_path << ": " << e.what() << '\n';
        status = 1;
    }
    return status;
}

// Describes the class without creation atoms of the caller's: the null pointer is what tells the
// other overload so.
int info(const std::string& class_name, const std::vector<std::string>& plugin_dirs, std::ostream& out,
         std::ostream& err) {
    return info(class_name, nullptr, plugin_dirs, out, err);
}

namespace {

// Brings its own leading space, so a port without a text leaves no trailing blank on the line.
std::string assist_text(const std::string& text) { return text.empty() ? "" : " \"" + text + "\""; }

// Empty fields take their punctuation with them. A position of 0, name freq, kind float and unit
// Hz without meaning or range gives: argument 0 freq (float, Hz).
std::string argument_line(const argument_record& a) {
    std::string line = "argument " + a.position + " " + a.name + " (" + a.kind;
    if (!a.unit.empty()) line += ", " + a.unit;
    line += ")";
    if (!a.meaning.empty()) line += ": " + a.meaning;
    if (!a.range.empty()) line += "; accepts " + a.range;
    return line;
}

bool describe_class(host& h, const std::string& name, const std::vector<t_atom>* args, class_description& d,
                    std::ostream& err) {
    std::string why;
    // The console is emptied below whether or not this worked, so entries of one class do not show
    // up with the next. Error entries are printed only on failure, where they explain the reason.
    const bool ok = h.describe(name, args, d, &why);
    // What the probe instance posted is not part of the description.
    for (const auto& entry : console_take())
        if (!ok && entry.channel == console_channel::error) err << entry.text << '\n';
    for (const auto& w : h.take_warnings()) err << "warning: " << w << '\n';
    if (!ok) err << why << '\n';
    return ok;
}

// Markdown table cells: a bar would end the cell.
std::string cell(const std::string& text) {
    std::string s;
    for (char c : text) {
        // With the backslash, a|b stays in one cell.
        if (c == '|') s += '\\';
        s += c;
    }
    return s;
}

}  // namespace

int info(const std::string& class_name, const std::vector<t_atom>* args, const std::vector<std::string>& plugin_dirs,
         std::ostream& out, std::ostream& err) {
    host h;
    for (const auto& dir : plugin_dirs) h.add_plugin_dir(dir);
    class_description d;
    if (!describe_class(h, class_name, args, d, err)) return 1;
    // The first name is the class's own; the remaining ones are printed as aliases.
    out << "class " << d.names[0] << (d.signal ? " (signal object)" : " (control object)") << '\n';
    for (std::size_t i = 1; i < d.names.size(); ++i) out << "alias " << d.names[i] << '\n';
    out << "arguments " << d.arguments << '\n';
    for (const auto& a : d.layout) out << argument_line(a) << '\n';
    for (const auto& note : d.layout_notes) out << "note " << note << '\n';
    // Shown only when the caller gave atoms, because the ports listed below are then those of that
    // particular instance.
    if (args != nullptr) {
        out << "instance";
        for (const auto& a : *args) out << ' ' << format_atom(a);
        out << '\n';
    }
    for (std::size_t i = 0; i < d.inlets.size(); ++i)
        out << "inlet " << i << ' ' << kind_name(d.inlets[i].kind) << assist_text(d.inlets[i].assist) << '\n';
    for (std::size_t i = 0; i < d.outlets.size(); ++i)
        out << "outlet " << i << ' ' << kind_name(d.outlets[i].kind) << assist_text(d.outlets[i].assist) << '\n';
    for (const auto& m : d.methods)
        out << "method inlet " << m.inlet << ' ' << m.selector << (m.arguments.empty() ? "" : " ") << m.arguments
            << '\n';
    for (const auto& [message, meaning] : d.message_meanings) out << "message " << message << ": " << meaning << '\n';
    return 0;
}

int reference(const std::vector<std::string>& plugin_dirs, std::ostream& out, std::ostream& err) {
    host h;
    for (const auto& dir : plugin_dirs) h.add_plugin_dir(dir);
    h.load_all();
    for (const auto& w : h.take_warnings()) err << "warning: " << w << '\n';
    // Discards what loading the classes posted, so that it is not printed as the errors of the
    // first class that cannot be described.
    console_take();
    std::vector<std::string> names;
    for (t_class* c : class_list()) names.push_back(class_names(c)[0]);
    // Sorted by name, so the text does not depend on the order in which classes were loaded and
    // two generations can be compared.
    std::sort(names.begin(), names.end());
    out << "# Class reference\n\n"
           "Generated by `korvel info --reference` from what each class records when it registers; a test\n"
           "compares this file with a fresh generation. `korvel info CLASS [ARGS...]` prints the same for one\n"
           "class, or for the instance that the creation atoms ARGS make. Inlets and outlets here are those of\n"
           "an instance created with no arguments (or with 1 for each declared number and x for each declared\n"
           "symbol); where the creation arguments set their number, info with the arguments tells.\n";
    int status = 0;
    for (const auto& name : names) {
        class_description d;
        if (!describe_class(h, name, nullptr, d, err)) {
            // A class that cannot be described is left out and makes the result 1, but the rest of
            // the reference is still written.
            status = 1;
            continue;
        }
        out << "\n## " << d.names[0] << "\n\n" << (d.signal ? "Signal object" : "Control object");
        for (std::size_t i = 1; i < d.names.size(); ++i)
            out << (i == 1 ? "; alias " : ", ") << '`' << d.names[i] << '`';
        out << ". Declared creation arguments: " << d.arguments << ".\n";
        // A table without rows is left out together with its header. The table of ports further
        // down is the exception and is printed even when empty.
        if (!d.layout.empty()) {
            out << "\n| position | name | kind | unit | meaning | accepts |\n|---|---|---|---|---|---|\n";
            for (const auto& a : d.layout)
                out << "| " << cell(a.position) << " | " << cell(a.name) << " | " << cell(a.kind) << " | "
                    << cell(a.unit) << " | " << cell(a.meaning) << " | " << cell(a.range) << " |\n";
        }
        if (!d.layout_notes.empty()) {
            out << '\n';
            for (const auto& note : d.layout_notes) out << note << '\n';
        }
        out << "\n| port | kind | assist |\n|---|---|---|\n";
        for (std::size_t i = 0; i < d.inlets.size(); ++i)
            out << "| inlet " << i << " | " << kind_name(d.inlets[i].kind) << " | " << cell(d.inlets[i].assist)
                << " |\n";
        for (std::size_t i = 0; i < d.outlets.size(); ++i)
            out << "| outlet " << i << " | " << kind_name(d.outlets[i].kind) << " | " << cell(d.outlets[i].assist)
                << " |\n";
        if (!d.methods.empty()) {
            out << "\n| inlet | message | arguments |\n|---|---|---|\n";
            for (const auto& m : d.methods)
                out << "| " << m.inlet << " | " << cell(m.selector) << " | " << cell(m.arguments) << " |\n";
        }
        if (!d.message_meanings.empty()) {
            out << "\n| message | meaning |\n|---|---|\n";
            for (const auto& [message, meaning] : d.message_meanings)
                out << "| " << cell(message) << " | " << cell(meaning) << " |\n";
        }
    }
    return status;
}

}  // namespace korvel

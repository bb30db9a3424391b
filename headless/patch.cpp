// Patch files: reading the line-based render description, with errors naming file and line.
#include "headless/patch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "headless/headless.h"

namespace korvel {

namespace {

// Turns patch text into a patch record, one keyword per line, and throws patch_error at the first
// thing it cannot accept. read_patch gets the bytes through open_regular_file and passes them to
// parse_patch, which splits each line with words_of and checks its words through a reader that
// knows the current line number. Checks that need the whole text, such as names, clashing output
// files and message order, run after the last line.
constexpr int max_block = 1 << 16;
constexpr double max_duration_s = 3600.0;

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        // A comment starts only where a word starts with #, so a#b stays one word. A blank or
        // comment-only line gives no words, which parse_patch skips.
        if (word[0] == '#') break;
        words.push_back(word);
    }
    return words;
}

// Holds a reference to the path, so the string must outlive the reader. The line number is the one
// put into error messages; parse_patch raises it before it looks at a line, so the first line is
// 1.
struct reader {
    const std::string& path;
    int line = 0;

    [[noreturn]] void fail(const std::string& message) const { throw patch_error(path, line, message); }

    double number(const std::string& word, const char* what) const {
        // parse_atoms decides whether the word is a single number, but the value is read again
        // from the text as a double rather than taken from the atom.
        const auto atoms = parse_atoms(word);
        if (atoms.size() != 1 || !atom_isnumber(&atoms[0])) fail(std::string(what) + " must be a number: " + word);
        // Not std::stod: it throws on a value beyond the range of a double ("1e400") or too close
        // to 0 ("1e-400"); an overflow reads as infinite here and is refused below.
        const double v = std::strtod(word.c_str(), nullptr);
        if (!std::isfinite(v)) fail(std::string(what) + " must be finite: " + word);
        return v;
    }

    int index(const std::string& word, const char* what) const {
        const auto atoms = parse_atoms(word);
        // The upper bound also keeps the cast to int below from losing anything.
        if (atoms.size() != 1 || atoms[0].a_type != A_LONG || atoms[0].a_w.w_long < 0 || atoms[0].a_w.w_long > 100000)
            fail(std::string(what) + " must be a whole number from 0: " + word);
        return static_cast<int>(atoms[0].a_w.w_long);
    }

    // The limits include the keyword itself: rate 48000 counts as two words.
    void count(const std::vector<std::string>& w, std::size_t least, std::size_t most, const char* usage) const {
        if (w.size() < least || w.size() > most) fail(std::string("expected: ") + usage);
    }
};

// Output files stay inside the output folder: relative, no "..", no empty parts (a trailing
// "/" names a folder, not a file).
bool safe_output_name(const std::string& file) {
    // The trailing slash needs its own test, because getline yields no empty last part for a name
    // such as a/. An empty part in the middle, as in a//b.wav, is caught by the loop.
    if (file.empty() || file.front() == '/' || file.back() == '/') return false;
    std::istringstream parts(file);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

}  // namespace

namespace {

std::string located(const std::string& file, int line, const std::string& message) {
    std::string text = file;
    if (line > 0) text.append(":").append(std::to_string(line));
    return text.append(": ").append(message);
}

}  // namespace

patch_error::patch_error(const std::string& file, int line, const std::string& message)
    : std::runtime_error(located(file, line, message)) {}

// On success the caller owns fd and must close it. On failure fd is -1, why holds the reason and
// size is left alone.
bool open_regular_file(const std::string& path, long long limit_bytes, int& fd, long long& size, std::string& why) {
    // Non-blocking, so that a FIFO is found out at once instead of waiting for a writer.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the answers hold for the very file that
    // will be read even if the path is replaced meanwhile. A file of exactly limit_bytes is
    // accepted.
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "it is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (st.st_size > limit_bytes) {
        why =
            "it holds " + std::to_string(st.st_size) + " bytes, more than the limit of " + std::to_string(limit_bytes);
    } else {
        size = st.st_size;
        return true;
    }
    close(fd);
    fd = -1;
    return false;
}

patch read_patch(const std::string& path) {
    int fd = -1;
    long long size = 0;
    std::string why;
    if (!open_regular_file(path, max_patch_bytes, fd, size, why))
        throw patch_error(path, 0, "cannot read the patch file: " + why);
    // From here on, a non-empty why means that reading failed.
    why.clear();
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    // read may deliver less than was asked for, so it is repeated from where it stopped. An
    // interrupted call is tried again; a result of 0 means the file has become shorter since its
    // size was taken, and the text is then cut to what arrived.
    while (done < text.size()) {
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) why = std::strerror(errno);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    if (!why.empty()) throw patch_error(path, 0, "cannot read the patch file: " + why);
    text.resize(done);
    return parse_patch(text, path);
}

patch parse_patch(std::string_view text, const std::string& path) {
    patch p;
    p.path = path;
    reader r{path};
    std::set<std::string> names;
    std::set<std::string> seen_settings;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        ++r.line;
        // C functions such as strtod would take the NUL as the end of a word and miss what follows
        // it.
        if (line.find('\0') != std::string::npos) r.fail("the line holds a NUL character");
        const auto w = words_of(line);
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "rate" || key == "block" || key == "duration") {
            r.count(w, 2, 2, (key + " VALUE").c_str());
            if (!seen_settings.insert(key).second) r.fail(key + " is given twice");
            if (key == "rate") {
                const double v = r.number(w[1], "rate");
                // A WAV header holds the rate as a whole number of hertz, at least 1.
                if (!(v >= min_rate) || v > max_rate) r.fail("rate must lie from 1 to 1000000: " + w[1]);
                p.sample_rate = static_cast<float>(v);
            } else if (key == "block") {
                const int v = r.index(w[1], "block");
                if (v < 1 || v > max_block) r.fail("block must lie from 1 to 65536: " + w[1]);
                p.block_size = v;
            } else {
                const double v = r.number(w[1], "duration");
                if (v <= 0 || v > max_duration_s) r.fail("duration must lie above 0 and at most 3600 seconds: " + w[1]);
                p.duration_s = v;
            }
        } else if (key == "object") {
            if (w.size() < 3) r.fail("expected: object NAME CLASS [ARGUMENTS...]");
            // Names must be unique because cords, feeds, messages and writes refer to objects by
            // name alone.
            if (!names.insert(w[1]).second) r.fail("an object named " + w[1] + " already exists");
            std::string args;
            // The words are joined again so that parse_atoms sees the arguments as one text. In
            // object a pack 1 f, that text is made of the words 1 and f.
            for (std::size_t i = 3; i < w.size(); ++i) args += w[i] + " ";
            p.objects.push_back({r.line, w[1], w[2], parse_atoms(args)});
        } else if (key == "connect") {
            r.count(w, 5, 5, "connect FROM OUTLET TO INLET");
            p.cords.push_back({r.line, w[1], r.index(w[2], "outlet"), w[3], r.index(w[4], "inlet")});
        } else if (key == "feed" && w.size() >= 4 && w[3] == "line") {
            const int inlet = r.index(w[2], "inlet");
            if (w.size() < 6 || (w.size() - 4) % 2 != 0) r.fail("expected: feed NAME INLET line T0 V0 [T1 V1...]");
            patch_feed f{r.line, w[1], inlet, false, "", 0.0f, true, {}, {}};
            for (std::size_t i = 4; i < w.size(); i += 2) {
                const double t = r.number(w[i], "time");
                if (t < 0) r.fail("time must not be negative: " + w[i]);
                // Equal times are allowed and make a jump: with 0 0 1 0 1 5 the signal is 0 until
                // one second and 5 from there on.
                if (!f.times_s.empty() && t < f.times_s.back()) r.fail("line times must not decrease: " + w[i]);
                f.times_s.push_back(t);
                f.values.push_back(static_cast<float>(r.number(w[i + 1], "value")));
            }
            p.feeds.push_back(std::move(f));
        } else if (key == "feed") {
            r.count(w, 5, 5, "feed NAME INLET constant VALUE | feed NAME INLET file PATH");
            const int inlet = r.index(w[2], "inlet");
            if (w[3] == "constant") {
                p.feeds.push_back(
                    {r.line, w[1], inlet, false, "", static_cast<float>(r.number(w[4], "value")), false, {}, {}});
            } else if (w[3] == "file") {
                p.feeds.push_back({r.line, w[1], inlet, true, w[4], 0.0f, false, {}, {}});
            } else {
                r.fail("feed takes constant VALUE, file PATH or line T0 V0 T1 V1 ..., not " + w[3]);
            }
        } else if (key == "at") {
            if (w.size() < 5) r.fail("expected: at TIME NAME INLET MESSAGE...");
            const double t = r.number(w[1], "time");
            if (t < 0) r.fail("time must not be negative: " + w[1]);
            std::string message;
            for (std::size_t i = 4; i < w.size(); ++i) message += w[i] + " ";
            p.messages.push_back({r.line, t, w[2], r.index(w[3], "inlet"), parse_atoms(message)});
        } else if (key == "write") {
            r.count(w, 4, 4, "write NAME OUTLET FILE");
            if (!safe_output_name(w[3]))
                r.fail("output file must be a relative path inside the output folder: " + w[3]);
            p.writes.push_back({r.line, w[1], r.index(w[2], "outlet"), w[3]});
        } else {
            r.fail("unknown keyword " + key);
        }
    }
    if (lines.bad()) throw patch_error(path, r.line, "cannot read the patch file");
    // Names are looked up only now, so a line may refer to an object declared further down. The
    // error still gives the line of the reference.
    auto known = [&](const std::string& name, int at) {
        if (!names.count(name)) throw patch_error(path, at, "no object named " + name);
    };
    for (const auto& c : p.cords) {
        known(c.from, c.line);
        known(c.to, c.line);
    }
    for (const auto& f : p.feeds) known(f.to, f.line);
    for (const auto& m : p.messages) known(m.to, m.line);
    std::set<std::string> outputs;
    for (const auto& wr : p.writes) {
        known(wr.from, wr.line);
        // Comparing the text is enough to find names spelled alike, as safe_output_name has
        // already refused the variants with empty, . or .. parts.
        if (!outputs.insert(wr.file).second)
            throw patch_error(path, wr.line, "the file " + wr.file + " is written twice");
    }
    // A file cannot also be a folder of another: "a" and "a/b.wav".
    for (const auto& wr : p.writes)
        for (const auto& other : p.writes)
            if (other.file.size() > wr.file.size() && other.file.compare(0, wr.file.size(), wr.file) == 0 &&
                other.file[wr.file.size()] == '/')
                throw patch_error(path, wr.line,
                                  "the file " + wr.file + " is also a folder of " + other.file + " (line " +
                                      std::to_string(other.line) + ")");
    // The renderer goes through the messages once, front to back, and stops at the first one not
    // yet due, so they must be in time order. The stable sort keeps messages of equal time in the
    // order of the file.
    std::stable_sort(p.messages.begin(), p.messages.end(),
                     [](const patch_message& a, const patch_message& b) { return a.time_s < b.time_s; });
    return p;
}

}  // namespace korvel

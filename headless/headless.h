// Headless host: loads plug-ins, creates and wires instances, runs the signal chain.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/atom.h"
#include "host/object.h"

namespace korvel {

// Atoms read as the host reads them: "1" an integer, "1.0" or "1e3" a float, anything else
// a symbol. Blanks separate atoms.
std::vector<t_atom> parse_atoms(std::string_view text);
std::string format_atom(const t_atom& atom);

// How the host hands vectors to a perform routine: signal outlet j in the same storage as
// signal inlet j (as hosts do), or every vector in storage of its own.
enum class buffer_mode { separate, shared };

// One message that left a control outlet.
struct control_event {
    long sample;           // samples run since the last start when it was sent
    std::string selector;  // "float", "int", "list", "bang" or the selector sent
    std::vector<t_atom> atoms;
};

// Everything a registration recorded about a class, and what an instance created with no
// arguments (or with 1 for each declared number and x for each declared symbol) declares.
struct class_description {
    std::vector<std::string> names;  // primary name first
    std::string arguments;
    std::vector<argument_record> layout;  // the class's own account of its creation arguments
    std::vector<std::string> layout_notes;
    std::vector<std::pair<std::string, std::string>> message_meanings;
    struct xlet {
        xlet_kind kind;
        std::string assist;
    };
    std::vector<xlet> inlets;
    std::vector<xlet> outlets;
    std::vector<method_description> methods;  // the class's, then the probe instance's own
    bool signal = false;
};

std::string_view kind_name(xlet_kind kind);

// The known names closest to a mistyped one (at most three, nearest first), none when no name
// is close.
std::vector<std::string> nearest_names(const std::string& name, const std::vector<std::string>& known);

// Runs fn on a new thread and waits for it, rethrowing what it throws: each run starts with
// the runtime random generator at its first state.
void run_on_fresh_thread(const std::function<void()>& fn);

// Control thread only; one host at a time per process owns the audio settings.
class host {
public:
    // Searches the build's plug-in folder first.
    host();
    ~host();  // frees every instance
    host(const host&) = delete;
    host& operator=(const host&) = delete;

    void add_plugin_dir(const std::string& dir);

    // Loads the plug-in that registers a class under this name (primary name or alias):
    // "<dir>/<name>.so" in each plug-in folder, else every plug-in found, to learn their
    // aliases; of those only modules whose file passes the plug-in check (headless/module_check.h):
    // the others are skipped with a warning (take_warnings). A class already registered loads
    // nothing. false with the reason otherwise: an unknown class's names the nearest known ones.
    bool load(const std::string& name, std::string* why = nullptr);
    // Loads every plug-in found that passes the check, for a reference of all classes.
    void load_all();
    // Warnings of loading (skipped modules) since the last call.
    std::vector<std::string> take_warnings();
    // Inlets and outlets of an instance made with args, or with the default probe atoms.
    bool describe(const std::string& name, class_description& out, std::string* why = nullptr);
    bool describe(const std::string& name, const std::vector<t_atom>* args, class_description& out,
                  std::string* why = nullptr);

    // Before creating instances: objects take the rate and block size when they are created.
    bool set_audio(float sample_rate, int block_size);
    float sample_rate() const;
    int block_size() const;
    void set_buffer_mode(buffer_mode mode);

    // Creates an instance (loading its plug-in when needed); its id, or -1 when the class is
    // unknown or the instance was refused (the reason is on the console). With fail_nth > 0
    // the fail_nth-th allocation that the creation makes (object-layer allocator or runtime
    // heap; see host/memory.h) fails.
    int create(const std::string& name, std::string_view args = "", long fail_nth = 0);
    int create(const std::string& name, const std::vector<t_atom>& args, long fail_nth = 0);
    // Audio may go on running: the object layer takes the instance out of the chain, and its
    // signal cords go with it.
    void free(int id);
    t_object* object(int id) const;

    // A cord from an outlet to an inlet: a signal cord when both are signal (cords into one
    // inlet are summed), else a control cord. Not while audio runs.
    bool connect(int from, int outlet, int to, int inlet, std::string* why = nullptr);

    // Messages, delivered now on this thread.
    void send(int id, int inlet, const std::string& selector, std::string_view atoms = "");
    void send(int id, int inlet, const std::string& selector, const std::vector<t_atom>& atoms);
    void send_float(int id, int inlet, double value);
    void send_list(int id, int inlet, std::string_view atoms);
    // As a patch writes it: a leading symbol is the selector; one number is untagged
    // ("float"), several atoms an untagged list.
    void send_message(int id, int inlet, std::string_view text);
    void send_message(int id, int inlet, const std::vector<t_atom>& atoms);

    // Feeds a signal inlet, from the start of the next run on; zeros after the samples end.
    void set_signal(int id, int inlet, std::vector<float> samples);
    void set_signal_constant(int id, int inlet, float value);

    // Starts audio processing: every signal object's perform routine enters a new chain,
    // in signal-cord order. Outputs recorded so far are cleared.
    bool start(std::string* why = nullptr);
    void stop();
    bool running() const;
    // Runs blocks (starting audio when it does not run); false when it cannot start.
    bool run(int blocks);
    long samples_run() const;

    // Every sample a signal outlet gave since the last start (or the last take).
    const std::vector<float>& signal_output(int id, int outlet) const;
    // Keeps the samples of these (instance, signal outlet) pairs only, from now on; every
    // outlet is recorded until this is called. After creating the instances.
    void record_only(const std::vector<std::pair<int, int>>& outlets);
    // Moves the samples recorded so far out into into (emptied first), so that a long render
    // need not hold them. Not while a block runs.
    void take_signal_output(int id, int outlet, std::vector<float>& into);
    // Every message a control outlet sent since the instance was created or clear_outputs.
    std::vector<control_event> control_output(int id, int outlet) const;
    void clear_outputs();

    // Runtime-heap and host-allocator allocations made inside perform routines since the
    // last start.
    long perform_allocations() const;
    long perform_host_allocations() const;

    // Classes set up through the classic interface (host/classic.h): the lines the instance
    // writes when the patch is saved, and the host's "info" request that opens its inspector
    // (false when the class binds none).
    std::vector<std::vector<t_atom>> save(int id) const;
    bool request_info(int id);
    bool inspector_shown(int id) const;

    int instances() const;

    struct state;

private:
    bool scan_for(const std::string& name);  // name empty: every module
    std::unique_ptr<state> s_;
};

}  // namespace korvel

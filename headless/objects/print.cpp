// print: writes every message it receives as one line, its label and the message as the host reads it.
#include <cstdio>
#include <mutex>

#include "headless/headless.h"
#include "headless/objects/host_classes.h"
#include "headless/objects/host_object.h"
#include "host/console.h"

namespace korvel {

namespace {

// Turns each received message into one labelled line and hands it to a replaceable sink, or to
// standard output when no sink is set. write_line and set_print_sink take the same lock, so the
// sink is not swapped while a line is being written.
std::mutex sink_lock;
// Allocated once and not deleted, so it can still be used while other static objects are destroyed
// at exit. Callers must hold sink_lock.
print_sink& sink() {
    static auto* s = new print_sink;
    return *s;
}

void write_line(const std::string& line) {
    std::lock_guard<std::mutex> guard(sink_lock);
    if (sink()) {
        // The sink runs under the lock and gets the line without a newline. It must not write a
        // line or set a sink itself, as that would lock the same mutex again.
        sink()(line);
    } else {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
}

class print_object : public host_object {
public:
    print_object(t_object* self, std::string label) : host_object(self), label_(std::move(label)) {
        inlet_new(self, xlet_kind::anything, "anything: written as one line");
    }

    bool message(int inlet, t_symbol* selector, int argc, const t_atom* argv) override {
        if (inlet != 0) return false;
        write_line(label_ + ": " + message_text(selector, argc, argv));
        return true;
    }

private:
    const std::string label_;
};

std::unique_ptr<host_object> make(t_object* self, const char* created_as, int argc, const t_atom* argv) {
    if (argc > 1) {
        error("%s: takes one label", created_as);
        return nullptr;
    }
    return std::make_unique<print_object>(self, argc == 1 ? format_atom(argv[0]) : "print");
}

}  // namespace

// An empty sink brings back standard output.
void set_print_sink(print_sink new_sink) {
    std::lock_guard<std::mutex> guard(sink_lock);
    sink() = std::move(new_sink);
}

void register_print() {
    register_host_class({"print",
                         {},
                         "[symbol]",
                         {{0, "anything", "list"}},
                         make,
                         {{"0", "label", "symbol", "", "what each line starts with (optional)", "default print"}},
                         {{"anything", "writes \"LABEL: \" and the message to standard output"}}});
}

}  // namespace korvel

// Frame of the host's own control objects: a C++ body behind each host instance, and the class registration.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/atom.h"
#include "host/object.h"

namespace korvel {

// One instance's behaviour. The host header (t_object) comes first in host memory and points
// here; the body lives on the heap. Handlers run on message threads, and on the thread that
// runs the blocks when a timer fires: a body guards its state with its own lock and releases
// it before it sends, so a cord that leads back into it finds it free.
class host_object {
public:
    explicit host_object(t_object* self) : self_(self) {}
    virtual ~host_object() = default;
    host_object(const host_object&) = delete;
    host_object& operator=(const host_object&) = delete;

    // A message on an inlet; false when the body takes no such message (the frame reports it).
    virtual bool message(int inlet, t_symbol* selector, int argc, const t_atom* argv) = 0;

protected:
    t_object* self() const { return self_; }
    std::mutex lock_;

private:
    t_object* self_;
};

// Makes the body of a new instance after the frame has allocated its header: declares its
// inlets and outlets on self and reads its creation atoms; nullptr (after posting why on the
// error channel) refuses the creation.
using host_object_factory = std::unique_ptr<host_object> (*)(t_object* self, const char* created_as, int argc,
                                                             const t_atom* argv);

struct host_method {
    int inlet;
    const char* selector;
    const char* arguments;  // in the words of the host's description: "float", "list", ""
};

struct host_class {
    const char* name;
    std::vector<const char*> aliases;
    const char* arguments;  // "[float]", "[symbol]", "variable list", as the host describes them
    std::vector<host_method> methods;
    host_object_factory make;
    std::vector<argument_description> layout;  // the creation arguments position by position
    std::vector<message_description> meanings;
};

// Control thread, under the global critical region. Registers the class with the host once
// per process; a class already registered is left as it is.
void register_host_class(const host_class& description);

// The atoms of a message as the host reads it: a number as its number, a list as its atoms,
// any other selector first ("bang", "strike -1").
std::string message_text(t_symbol* selector, int argc, const t_atom* argv);

// Sends atoms as a patch writes them: a leading symbol is the selector, one number travels
// untagged as "float", several atoms as a "list"; nothing for no atoms.
void send_atoms(t_outlet* outlet, std::vector<t_atom>& atoms);

}  // namespace korvel

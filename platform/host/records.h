// Host-private records behind the object and signal interfaces; not for plug-ins.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/object.h"
#include "host/signal.h"

// Holds the host's data about classes, objects and their connections, with no behaviour of its
// own. A wiring record owns its outlets; the object pointers inside an outlet are raw and own
// nothing.
struct t_class {
    std::string name;
    std::vector<std::string> aliases;
    t_newmethod create;
    t_freemethod free;
    t_messagemethod message;
    std::size_t instance_bytes;
    t_dspmethod dsp = nullptr;
    std::string arguments;
    std::vector<method_description> methods;
    std::vector<argument_record> layout;
    std::vector<std::string> layout_notes;
    std::vector<std::pair<std::string, std::string>> message_meanings;
};

struct xlet_record {
    xlet_kind kind;
    std::string assist;
};

struct t_outlet {
    t_object* owner;
    int index;
    std::vector<std::pair<t_object*, int>> cords;
};

struct object_wiring {
    std::vector<xlet_record> inlets;
    std::vector<xlet_record> outlets;
    // Held through unique_ptr, so a t_outlet keeps its address when this vector grows and pointers
    // to it stay valid.
    std::vector<std::unique_ptr<t_outlet>> outlet_records;
    std::vector<method_description> methods;
    bool signal = false;
    int signal_inlets = 0;
};

// The host's own control classes, each registered by its own file; and where print writes.
#pragma once

#include <functional>
#include <string>

namespace korvel {

// Control thread. Registers delay, msg, pack, trigger (alias t), + - * / and print with the
// host; they stay registered for the process, so a second call registers nothing.
void register_host_objects();

// Where print writes its lines (without the newline). Without a sink, standard output.
// Control thread, while no message flows; the sink is called on message threads.
using print_sink = std::function<void(const std::string& line)>;
void set_print_sink(print_sink sink);

void register_delay();
void register_msg();
void register_pack();
void register_trigger();
void register_arithmetic();
void register_print();

}  // namespace korvel

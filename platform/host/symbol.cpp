// Host symbols: a process-wide table of interned names.
#include "host/symbol.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/memory.h"

namespace {

struct symbol_table {
    std::mutex lock;
    // Node-based, so a symbol never moves once made.
    std::unordered_map<std::string, std::unique_ptr<t_symbol>> names;
};

symbol_table& table() {
    static symbol_table* t = new symbol_table;  // never destroyed: symbols outlive every plug-in
    return *t;
}

}  // namespace

t_symbol* gensym(const char* name) {
    if (name == nullptr) name = "";
    heap_exempt bookkeeping;
    symbol_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.names.find(name);
    if (found != t.names.end()) return found->second.get();
    auto [slot, inserted] = t.names.emplace(name, std::make_unique<t_symbol>());
    slot->second->s_name = slot->first.c_str();
    return slot->second.get();
}

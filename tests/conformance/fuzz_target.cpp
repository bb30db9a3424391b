// Fuzz target: creation atoms and message sequences for one plug-in, then blocks, under ASan/UBSan.
//
// KORVEL_FUZZ_PLUGIN names the module. Every input creates one instance from the atoms it
// decodes, sends it messages made from the class's bound selectors, runs blocks between them
// and frees it. An output sample left unwritten or a touched guard region traps.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>

#include "checks.h"
#include "host/console.h"
#include "messages.h"
#include "rig.h"

namespace {

using namespace korvel::conformance;

struct target {
    plugin p;
    class_traits traits;
    std::unique_ptr<korvel::host> h;
    std::vector<method_shape> shapes;
    std::vector<t_atom> documented;
};

target* the_target = nullptr;

// Reads the input as a stream of choices; past its end every choice is 0.
class reader {
public:
    reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int k = 0; k < 4; ++k) w = (w << 8) | byte();
        return w;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

t_atom atom_from(reader& r) {
    static const std::vector<t_atom> hostile = hostile_atoms(level::full);
    const std::uint8_t choice = r.byte();
    t_atom a;
    switch (choice % 4) {
    case 0:
        return hostile[r.byte() % hostile.size()];
    case 1: {
        const std::uint32_t bits = r.word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        atom_setfloat(&a, f);
        return a;
    }
    case 2:
        atom_setlong(&a, static_cast<std::int32_t>(r.word()));
        return a;
    default:
        atom_setlong(&a, static_cast<t_atom_long>(r.byte() % 16) - 2);
        return a;
    }
}

std::vector<t_atom> creation_atoms(reader& r) {
    const std::uint8_t mode = r.byte();
    std::vector<t_atom> atoms;
    if (mode % 2 == 0) {
        // The documented list with a few atoms changed, cut or extended.
        atoms = the_target->documented;
        const int changes = r.byte() % 4;
        for (int k = 0; k < changes && !atoms.empty(); ++k) atoms[r.byte() % atoms.size()] = atom_from(r);
        if (mode & 2) atoms.resize(r.byte() % (atoms.size() + 1));
        if (mode & 4) atoms.push_back(atom_from(r));
    } else {
        const int n = r.byte() % 24;
        for (int k = 0; k < n; ++k) atoms.push_back(atom_from(r));
    }
    return atoms;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("KORVEL_FUZZ_PLUGIN");
    if (!path) {
        std::cerr << "KORVEL_FUZZ_PLUGIN must name the plug-in module to fuzz" << std::endl;
        std::exit(2);
    }
    const std::string full = path;
    const std::size_t slash = full.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : full.substr(0, slash);
    std::string file = slash == std::string::npos ? full : full.substr(slash + 1);
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) file.resize(file.size() - 3);
    the_target = new target{{file, full, dir}, traits_for(file), std::make_unique<korvel::host>(), {}, {}};
    the_target->h->add_plugin_dir(dir);
    std::string why;
    if (!the_target->h->load(file, &why)) {
        std::cerr << "cannot load " << full << ": " << why << std::endl;
        std::exit(2);
    }
    korvel::class_description d;
    if (!the_target->h->describe(file, d, &why)) {
        std::cerr << "cannot describe " << file << ": " << why << std::endl;
        std::exit(2);
    }
    the_target->shapes = shapes_of(d);
    the_target->documented = korvel::parse_atoms(the_target->traits.documented);
    console_take();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int blocks[] = {1, 17, 64, 1000};
    reader r(data, size);
    korvel::host& h = *the_target->h;
    const int block = blocks[r.byte() % 4];
    h.set_audio(44100.0f, block);
    console_dropped();
    const int id = h.create(the_target->p.name, creation_atoms(r));
    if (id < 0) {
        console_take();
        return 0;
    }
    t_object* x = h.object(id);
    // A class asked for absurd counts may have made more outlets than the suite gives vectors,
    // or millions of modes, each posted at creation: a block or a message then does work in
    // proportion, far beyond the fuzzer's time per input, so such an instance is only freed.
    const std::size_t creation_lines = console_take().size() + static_cast<std::size_t>(console_dropped());
    if (object_signal_outlet_count(x) <= 256 && creation_lines <= 2000) {
        rig rg({x}, block, (r.byte() & 1) ? korvel::buffer_mode::shared : korvel::buffer_mode::separate);
        for (int step = 0; step < 64 && r.more(); ++step) {
            const std::uint8_t op = r.byte();
            if (op % 4 == 3 || the_target->shapes.empty()) {
                if (!rg.run_blocks(1 + op / 64)) {
                    std::cerr << "FINDING: " << rg.fault() << std::endl;
                    __builtin_trap();
                }
                continue;
            }
            const method_shape& m = the_target->shapes[r.byte() % the_target->shapes.size()];
            const int count = r.byte() % (m.max_atoms() + 3);
            std::vector<t_atom> atoms;
            for (int k = 0; k < count; ++k) atoms.push_back(atom_from(r));
            h.send(id, m.inlet, m.selector, atoms);
        }
        if (!rg.run_blocks(2)) {
            std::cerr << "FINDING: " << rg.fault() << std::endl;
            __builtin_trap();
        }
    }
    h.free(id);
    console_take();
    return 0;
}

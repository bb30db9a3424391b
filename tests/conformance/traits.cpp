// The per-class table of the conformance suite: documented creation lists and what may differ.
#include "traits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvel::conformance {

namespace {

// Modal bodies used in the documented lists: 2 modes, 1 pickup; and 3 modes, 2 pickups.
#define BODY_2_1 " 1.0 1.0 1.0  520.0 1230.0  0.8 0.4  0 1.0 0.6"
#define BODY_3_2 " 1.0 1.0 1.0  440.0 1100.0 1900.0  1.0 0.6 0.4  0 1.0 0.7 0.5  1 0.5 1.0 0.3"
#define FRICTION " 800.0 0.5 0.05 0.3 0.5 0.2 0.1 1.0 0.0"
#define STRING " 0.3 0.65 120.0 0.005 1"

// Values a user sends to the solid-interaction objects, by selector.
const std::vector<std::pair<std::string, std::string>> solid_ordinary = {
    {"nteract", "1000.0 1.5 0.01"},
    {"nteract_strikr", "1000.0 1.5 0.01 0.01"},
    {"nteract_pressr", FRICTION},
    {"mode_freqs1", "440.0 1100.0 1900.0"},
    {"mode_freqs2", "440.0 1100.0 1900.0"},
    {"mode_ts1", "1.0 0.6 0.4"},
    {"mode_ts2", "1.0 0.6 0.4"},
    {"mode_contribs1", "0 1.0 0.7 0.5"},
    {"mode_contribs2", "0 1.0 0.7 0.5"},
    {"actmodes1", "2"},
    {"actmodes2", "2"},
    {"contact_pos2", "0.3"},
    {"str_length2", "0.65"},
    {"str_tension2", "120.0"},
    {"str_mass2", "0.005"},
    {"strike", "0.5"},
    {"start_bowing", "0.1"},
    {"start_rubbing", "0.1"},
};

class_traits solid(std::string name, std::string documented, std::string excite) {
    class_traits t;
    t.name = std::move(name);
    t.documented = std::move(documented);
    t.excite = {std::move(excite)};
    t.ordinary = solid_ordinary;
    return t;
}

class_traits liquid(std::string name, bool block_independent) {
    class_traits t;
    t.name = std::move(name);
    t.excite = {"bang"};
    t.block_independent = block_independent;
    return t;
}

std::vector<class_traits> make_table() {
    std::vector<class_traits> table;
    table.push_back(solid("rub_bell_strand~", FRICTION " 2 1 0" BODY_2_1 STRING, "start_bowing 0.1"));
    table.push_back(solid("rub_bell_bell~", FRICTION " 2 1 0 2 1 0" BODY_2_1 BODY_2_1, "start_rubbing 0.1"));
    // A striker struck with a positive velocity flies away from the resonator: the sessions
    // strike towards it, so that the contact force is solved while they run.
    table.push_back(solid("hit_bell_strand~", "1000.0 1.5 0.01 2 1 0" BODY_2_1 STRING, "strike -0.5"));
    table.push_back(solid("hit_bell_bell~", "1000.0 1.5 0.01 2 1 0 2 1 0" BODY_2_1 BODY_2_1, "strike -0.5"));
    table.push_back(solid("hit_mass_bell~", "1000.0 1.5 0.01 0.01 3 2 0 1" BODY_3_2, "strike -0.5"));
    table.push_back(solid("hit_mass_strand~", "1000.0 1.5 0.01 0.01" STRING, "strike -0.5"));
    table.push_back(solid("tap_bell_bell~", "1000.0 0.1 2 1 0 2 1 0" BODY_2_1 BODY_2_1, "strike -0.5"));
    table.push_back(solid("tap_mass_bell~", "1000.0 0.1 0.01 3 2 0 1" BODY_3_2, "strike -0.5"));
    // Every liquid object's bubbles take their envelope at block ends, interpolated inside the
    // block, and the stream's bubbles start at block boundaries.
    table.push_back(liquid("fizzle~", false));
    table.push_back(liquid("splash~", false));
    table.push_back(liquid("droplet~", false));
    {
        // The crumpling control objects have no signal routine; their events leave from handlers.
        class_traits pulse;
        pulse.name = "crush_pulse";
        pulse.documented = "100.0 120.0 10.0 0.5 2.0 0.6 0.05 0.4 0.03 0.02 0.002 1.0 0.0";
        pulse.excite = {"bang"};
        table.push_back(pulse);
        class_traits stream;
        stream.name = "crush_stream";
        stream.excite = {"force 2.0"};
        stream.ordinary = {{"force", "2.0"}, {"resistance", "0.5"}};
        table.push_back(stream);
    }
    {
        // The mesh objects take their mesh steps at sample k * step of each block.
        const std::pair<const char*, const char*> meshes[] = {{"grid_still~", "1"}, {"grid_moving~", ""}};
        for (const auto& [name, documented] : meshes) {
            class_traits mesh;
            mesh.name = name;
            mesh.documented = documented;
            mesh.ordinary = {{"float", "0.5"}, {"list", "0.4 0.1 0.2"}};
            mesh.block_independent = false;
            table.push_back(mesh);
        }
    }
    {
        // The signal utilities compute every sample from the one before; no excitation needed.
        class_traits clamp;
        clamp.name = "soft_clamp~";
        clamp.documented = "10.0";
        clamp.ordinary = {{"expmax", "10.0"}, {"reset", "1.0"}, {"float", "10.0"}};
        table.push_back(clamp);
        class_traits ring;
        ring.name = "ring_peak~";
        ring.documented = "64";
        table.push_back(ring);
        class_traits fade;
        fade.name = "fade_peak~";
        fade.documented = "0.5";
        fade.ordinary = {{"step", "0.5"}, {"float", "0.5"}};
        table.push_back(fade);
    }
    {
        // The list objects: no layer, no banner per creation, `main` only.
        class_traits calc;
        calc.name = "rowcalc";
        calc.documented = "mult 2.0";
        calc.excite = {"list 1 2 3"};
        calc.banner_per_creation = false;
        calc.main_only = true;
        table.push_back(calc);
        class_traits split;
        split.name = "rowsplit";
        split.documented = "3 4";
        split.excite = {"list 0 1 2 3 4 5 6 7 8 9"};
        split.ordinary = {{"size", "4"}, {"pos", "2"}, {"mode", "0"}};
        split.banner_per_creation = false;
        split.main_only = true;
        table.push_back(split);
    }
    {
        class_traits probe;
        probe.name = "vet";  // the suite's own probe plug-ins, clean and faulty
        probe.documented = "4 0.5";
        probe.excite = {"bang"};
        probe.ordinary = {{"gain", "0.5"}, {"index", "1"}, {"pair", "0.5 0.0"}};
        table.push_back(probe);
    }
    return table;
}

}  // namespace

level level_from_environment() {
    const char* v = std::getenv("KORVEL_CONFORMANCE_LEVEL");
    return v && std::strcmp(v, "full") == 0 ? level::full : level::quick;
}

const std::vector<check>& all_checks() {
    static const std::vector<check> checks = {
        check::load,         check::create_free,    check::creation_args,       check::messages, check::non_finite,
        check::rates_blocks, check::buffers_blocks, check::perform_allocations, check::threads,
    };
    return checks;
}

const char* check_name(check c) {
    switch (c) {
    case check::load:
        return "load";
    case check::create_free:
        return "create_free";
    case check::creation_args:
        return "creation_args";
    case check::messages:
        return "messages";
    case check::non_finite:
        return "non_finite";
    case check::rates_blocks:
        return "rates_blocks";
    case check::buffers_blocks:
        return "buffers_blocks";
    case check::perform_allocations:
        return "perform_allocations";
    case check::threads:
        return "threads";
    }
    return "?";
}

bool class_traits::expects_failure(check c) const {
    return std::find(expected_failures.begin(), expected_failures.end(), c) != expected_failures.end();
}

class_traits traits_for(const std::string& class_name) {
    static const std::vector<class_traits> table = make_table();
    for (const class_traits& t : table)
        if (t.name == class_name) return t;
    // The probe plug-ins share one row: their names all start with "vet".
    if (class_name.rfind("vet", 0) == 0) {
        for (const class_traits& t : table)
            if (t.name == "vet") {
                class_traits row = t;
                row.name = class_name;
                return row;
            }
    }
    class_traits defaults;
    defaults.name = class_name;
    return defaults;
}

}  // namespace korvel::conformance

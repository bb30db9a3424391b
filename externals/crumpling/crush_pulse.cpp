// crush_pulse: each "bang" breaks one cell of a line, giving a left and a right impact event.
#include <algorithm>
#include <cstdint>

#include "arguments.h"
#include "banner.h"
#include "crumpling/crush_draws.h"
#include "flext.h"
#include "object_frame.h"

namespace korvel {

namespace {

// Simulates the breaking of a line of cells: a "bang" spends part of a store of energy, marks one
// cell as fractured and sends impact parameters for the fragments left and right of it. The
// constructor and the message handlers set the ranges, crush_event() draws the random values and
// turns fragment lengths into parameters, and crush_reset() refills the energy and clears the
// marks. Fracture marks and remaining energy carry over between events, so later fragments tend to
// be shorter and the event chain ends when the energy reaches 0. The delay carries over too: it is
// drawn in one event and sent by the next.
constexpr const char* crush_pulse_name = "crush_pulse";
// Serves both as the array size and as the divisor that turns a fragment length into a share of
// the line.
constexpr int line_cells = 10000;

class crush_pulse : public flext_base_single {
public:
    // The creation-argument layout, for the host's descriptions. Every position is read as a
    // number: a float as it is, an integer converted, anything else 0.
    static constexpr argument_description arguments[] = {
        {"0", "initial_energy", "number", "", "the energy at creation and after \"reset\" (the console calls it size)",
         "the console asks for above 0; not checked"},
        {"1", "gamma_energy", "number", "",
         "exponent parameter of the energy draw, used as 0.01 times the value "
         "(the console calls it force)",
         "the console asks for 100 to 150; not checked"},
        {"2", "smoothness", "number", "", "scales the probability of each delay",
         "the console asks for 1 to 50; not checked"},
        {"3", "freq_fact_begin", "number", "", "frequency factor of a fragment as long as the whole line", ""},
        {"4", "freq_fact_end", "number", "", "frequency factor of a fragment of length 0", ""},
        {"5", "te_mode0_max", "number", "seconds", "decay time of mode 0 for a fragment as long as the line", ""},
        {"6", "te_mode0_min", "number", "seconds", "decay time of mode 0 for a fragment of length 0", ""},
        {"7", "te_mode1_max", "number", "seconds", "decay time of mode 1 for a fragment as long as the line", ""},
        {"8", "te_mode1_min", "number", "seconds", "decay time of mode 1 for a fragment of length 0", ""},
        {"9", "mass_max", "number", "kg", "striker mass for a fragment as long as the line", ""},
        {"10", "mass_min", "number", "kg", "striker mass for a fragment of length 0", ""},
        {"11", "sweep_begin", "number", "", "frequency-sweep value at full remaining energy", ""},
        {"12", "sweep_end", "number", "", "frequency-sweep value at zero remaining energy", ""},
    };
    // setup_class() finds this table and `arguments` by their names and then passes the entries to
    // the host; under another name they would be skipped without a compile error.
    static constexpr const char* argument_notes[] = {
        "Fragment lengths between 0 and the whole line interpolate the _max and _min pairs linearly. Fewer than 13 "
        "atoms: the missing ones read 0, after a post that lists the first three."};

    // Control thread; allocates nothing beyond the object.
    crush_pulse(int argc, const t_atom* argv) {
        korvel::post_banner(crush_pulse_name, {"   %s: Is meant to drive impact events provided by two instances",
                                               "   %s: of 'hit_mass_bell~' in order to model crumpling processes."});
        // A short list is not refused: the constructor goes on, and number_argument() supplies 0
        // for each missing position.
        if (argc < 13) {
            post("%s: !!! Bad arguments initialization! Need:\n", crush_pulse_name);
            post("%s: (1)- size (greater than 0)\n", crush_pulse_name);
            post("%s: (2)- force (between 100 and 150)\n", crush_pulse_name);
            post("%s: (3)- smoothness (between 1 and 50)", crush_pulse_name);
        }
        initial_energy = number_argument(argc, argv, 0);
        gamma_energy = number_argument(argc, argv, 1);
        smoothness = number_argument(argc, argv, 2);
        freq_fact_begin = number_argument(argc, argv, 3);
        freq_fact_end = number_argument(argc, argv, 4);
        te_mode0_max = number_argument(argc, argv, 5);
        te_mode0_min = number_argument(argc, argv, 6);
        te_mode1_max = number_argument(argc, argv, 7);
        te_mode1_min = number_argument(argc, argv, 8);
        mass_max = number_argument(argc, argv, 9);
        mass_min = number_argument(argc, argv, 10);
        sweep_begin = number_argument(argc, argv, 11);
        sweep_end = number_argument(argc, argv, 12);
        // No event precedes the first one, so the first "bang" sends a delay of 0.
        delay = 0;

        // Inlets are numbered in the order they are added, and bind() refers to them by those
        // numbers, 0 to 6. Moving one here means changing its number there.
        AddInlet(xlet_any, 1, "accepts: bang, reset");
        AddInlet(xlet_float, 1, "float: initial energy");
        AddInlet(xlet_float, 1, "float: gamma energy");
        AddInlet(xlet_float, 1, "float: smoothness");
        AddInlet(xlet_list, 1, "list[2]: freq_fact_begin, freq_fact_end");
        AddInlet(xlet_list, 1, "list[4]: te_mode0_max, te_mode0_min, te_mode1_max, te_mode1_min");
        AddInlet(xlet_list, 1, "list[2]: striker mass_max, mass_min");
        // The order fixes the outlet numbers crush_event() uses: 0 for the delay, 1 to 5 for the
        // left fragment, 6 to 10 for the right one, 11 for the sweep.
        for (const char* assist :
             {"to delay", "to left obj's striker mass", "to left obj's frequency factor",
              "to decay time of left obj's mode0", "to decay time of left obj's mode1", "to left obj's energy factor",
              "to right obj's striker mass", "to right obj's frequency factor", "to decay time of right obj's mode0",
              "to decay time of right obj's mode1", "to right obj's energy factor", "to frequency sweep"})
            AddOutlet(xlet_float, 1, assist);

        // Must follow the reading of initial_energy, which it copies into energy, and must run
        // before any "bang", because the fracture scans need the end marks it sets.
        crush_reset();
        post("%s: External initialization completed.", crush_pulse_name);
    }

    // Control thread, inside the layer's class set-up.
    static void bind(t_classid c) {
        // The table belongs to the class, not to an instance, so the handlers are static and get
        // their instance as a parameter.
        flext_methods* table = ClMeths(c);
        AddMethod(table, 0, sym_bang, cb_bang);
        AddMethod(table, 0, gensym("reset"), cb_reset);
        AddMethod(table, 0, gensym("freq_fact_range"), cb_freq_fact_range);
        AddMethod(table, 0, gensym("decays_range"), cb_decays_range);
        AddMethod(table, 0, gensym("mass_range"), cb_mass_range);
        // The sweep range has this message form alone; the other three ranges can also arrive as a
        // list on an inlet of their own.
        AddMethod(table, 0, gensym("filter_sweep_range"), cb_filter_sweep_range);
        AddMethod(table, 1, sym_float, cb_initial_energy);
        AddMethod(table, 2, sym_float, cb_gamma_energy);
        AddMethod(table, 3, sym_float, cb_smoothness);
        AddMethod(table, 4, sym_list, cb_freq_fact_range);
        AddMethod(table, 5, sym_list, cb_decays_range);
        AddMethod(table, 6, sym_list, cb_mass_range);
    }

private:
    // The impact parameters of one fragment, linear in its share x of the whole line.
    struct fragment_event {
        float mass;
        float freq_factor;
        float te_mode0;
        float te_mode1;
        float energy_factor;
    };

    // A length of 2500 gives x = 0.25; with mass_min 0.01 and mass_max 0.05 the mass is 0.01 +
    // 0.04 * 0.25 = 0.02. The energy factor has no range of its own: it is 30 times the drawn
    // energy v, scaled by the same share.
    fragment_event fragment(int length, double v) const {
        const double x = length / static_cast<double>(line_cells);
        return {static_cast<float>(mass_min - (mass_min - mass_max) * x),
                static_cast<float>(freq_fact_end - (freq_fact_end - freq_fact_begin) * x),
                static_cast<float>(te_mode0_min - (te_mode0_min - te_mode0_max) * x),
                static_cast<float>(te_mode1_min - (te_mode1_min - te_mode1_max) * x),
                static_cast<float>(30.0 * (v * length / static_cast<double>(line_cells)))};
    }

    // Message threads; sends at once. Every value and all state are settled before the first
    // output, so a handler downstream that sends "bang" back sees the event complete.
    void crush_event() {
        // Written as a negation so that a NaN energy is refused as well. Once the energy is used
        // up, a "bang" sends nothing until a reset.
        if (!(energy > 0.0f)) return;
        const std::int32_t old = delay;

        const double s = smoothness;
        // The probability grows as the energy falls, so delays get shorter on average. With
        // smoothness 20, q is 30 - 10 = 20 at full energy and 30 near zero, which gives p = 0.02
        // and 0.03, or about 50 and 33 draws on average.
        const float q = static_cast<float>(1.5 * s - (static_cast<double>(energy) / initial_energy) * 0.5 * s);
        const float p = static_cast<float>(static_cast<double>(q) * static_cast<double>(0.001f));
        delay = draw_delay(p);

        // The scans below start one step to either side of the cell, so it has to lie strictly
        // between the two end cells.
        const int cell = draw_fracture_cell(line_cells);
        // The mark stays until a reset and bounds the fragments of later events. On a fresh line,
        // cell 4000 gives dl = 4000 and dr = 5999; a later break at 3000 then finds its right
        // neighbour at 4000.
        fracture_line[cell] = 1;
        int left = cell - 1;
        while (fracture_line[left] != 1) --left;
        int right = cell + 1;
        while (fracture_line[right] != 1) ++right;
        const int dl = cell - left;
        const int dr = right - cell;

        const float g = static_cast<float>(static_cast<double>(0.01f) * gamma_energy);
        const double v = draw_energy(g);
        // With gamma_energy 120, g is 1.2 and v falls between about 0.0013 and 0.0052, so one
        // event costs roughly 1.3 to 5.2 units of energy.
        energy = static_cast<float>(static_cast<double>(energy) - 1000.0 * v);
        // The last event may draw more than is left; its fragments still use the full v, and the
        // clamp makes its sweep value equal sweep_end.
        if (energy < 0.0f) energy = 0.0f;

        const fragment_event l = fragment(dl, v);
        const fragment_event r = fragment(dr, v);
        // Uses the energy left after this event, unlike the delay probability above. With
        // sweep_begin 1000, sweep_end 200 and half the energy left, the value is 800 * 0.5 + 200 =
        // 600.
        const float sweep = static_cast<float>((static_cast<double>(sweep_begin) - sweep_end) *
                                                   (static_cast<double>(energy) / initial_energy) +
                                               sweep_end);

        // From here on the values come from locals, so a nested event set off by an output cannot
        // change what this one still has to send.
        ToOutFloat(0, static_cast<float>(old));
        int outlet = 1;
        // The outlet number runs on from the left fragment to the right one, so the five sends
        // must keep the order of the outlet labels.
        for (const fragment_event& e : {l, r}) {
            ToOutFloat(outlet++, e.mass);
            ToOutFloat(outlet++, e.freq_factor);
            ToOutFloat(outlet++, e.te_mode0);
            ToOutFloat(outlet++, e.te_mode1);
            ToOutFloat(outlet++, e.energy_factor);
        }
        ToOutFloat(11, sweep);
    }

    // Message threads.
    void crush_reset() {
        // The pending delay is left alone, so the first event after a reset sends the delay drawn
        // by the last event before it.
        energy = initial_energy;
        std::fill(std::begin(fracture_line), std::end(fracture_line), 0);
        // The fill has just erased the end marks; without them a scan would run off the array.
        fracture_line[0] = 1;
        fracture_line[line_cells - 1] = 1;
    }

    static crush_pulse* self(flext_base_single* x) { return static_cast<crush_pulse*>(x); }
    static bool cb_bang(flext_base_single* x) {
        self(x)->crush_event();
        return true;
    }
    static bool cb_reset(flext_base_single* x) {
        self(x)->crush_reset();
        return true;
    }
    // Like the other range handlers, it stores the values and sends nothing; they take effect at
    // the next "bang".
    static bool cb_freq_fact_range(flext_base_single* x, float begin, float end) {
        self(x)->freq_fact_begin = begin;
        self(x)->freq_fact_end = end;
        return true;
    }
    static bool cb_decays_range(flext_base_single* x, float mode0_max, float mode0_min, float mode1_max,
                                float mode1_min) {
        crush_pulse* o = self(x);
        o->te_mode0_max = mode0_max;
        o->te_mode0_min = mode0_min;
        o->te_mode1_max = mode1_max;
        o->te_mode1_min = mode1_min;
        return true;
    }
    static bool cb_mass_range(flext_base_single* x, float max, float min) {
        self(x)->mass_max = max;
        self(x)->mass_min = min;
        return true;
    }
    static bool cb_filter_sweep_range(flext_base_single* x, float begin, float end) {
        self(x)->sweep_begin = begin;
        self(x)->sweep_end = end;
        return true;
    }
    // Leaves the remaining energy as it is until a reset, but the ratio energy / initial_energy
    // changes at once, so the next delay probability and sweep value shift with it.
    static bool cb_initial_energy(flext_base_single* x, float value) {
        self(x)->initial_energy = value;
        return true;
    }
    static bool cb_gamma_energy(flext_base_single* x, float value) {
        self(x)->gamma_energy = value;
        return true;
    }
    static bool cb_smoothness(flext_base_single* x, float value) {
        self(x)->smoothness = value;
        return true;
    }

    // 1 marks a fracture; the two end cells stay 1, so every scan stops inside the line.
    std::int32_t fracture_line[line_cells];
    std::int32_t delay;  // drawn at the latest event, sent with the next one
    float gamma_energy;  // exponent parameter of the energy draw, used as 0.01 times this
    float initial_energy;
    float energy;
    float smoothness;                       // scales the delay probability
    double freq_fact_begin, freq_fact_end;  // for a fragment of the whole line, and of length 0
    double te_mode0_max, te_mode0_min;
    double te_mode1_max, te_mode1_min;
    double mass_max, mass_min;
    float sweep_begin, sweep_end;  // at full and at no remaining energy
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void crush_pulse_setup() {
    // A_GIMME lets a list of any length through to the constructor, which deals with short ones
    // itself.
    korvel::register_class<korvel::crush_pulse, korvel::object_kind::control, A_GIMME>("crush_pulse", "crush_pulse");
}

KORVEL_PLUGIN_MAIN() {
    crush_pulse_setup();
    return 0;
}

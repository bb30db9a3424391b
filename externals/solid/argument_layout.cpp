// The creation arguments and messages of a solid-interaction class, told to the host from its description.
#include "argument_layout.h"

#include <string>
#include <utility>
#include <vector>

namespace korvel::solid {

namespace {

// Joined by appending: the compiler's overlap check misreads chains of operator+ on strings.
template <class... Parts>
std::string cat(const Parts&... parts) {
    // Each part must be something append takes by itself, so numbers go through std::to_string
    // first.
    std::string s;
    (s.append(parts), ...);
    return s;
}

// A position among the creation atoms as the class's counts give it: a constant and a sum of
// terms such as "2N1" or "P(N + 1)".
struct position {
    int constant = 0;
    // Each term's text occurs once, with its multiplier, in order of first use.
    std::vector<std::pair<std::string, int>> terms;

    position plus(int n) const {
        position p = *this;
        p.constant += n;
        return p;
    }
    // Terms are matched by their text alone: adding "N" twice gives "2N", while "P" and "P(N + 1)"
    // stay apart and are not multiplied out.
    position plus(const std::string& term, int times = 1) const {
        position p = *this;
        for (auto& [t, k] : p.terms) {
            if (t == term) {
                k += times;
                return p;
            }
        }
        p.terms.emplace_back(term, times);
        return p;
    }
    // The constant comes first, even when it is 0, and a multiplier of 1 is left out: 5 with P
    // once and N twice reads "5 + P + 2N".
    std::string text() const {
        std::string s = std::to_string(constant);
        for (const auto& [t, k] : terms) s.append(cat(" + ", k == 1 ? std::string() : std::to_string(k), t));
        return s;
    }
};

// Both ends are inclusive, so callers pass the position of the last atom, not the one after it.
std::string run(const position& first, const position& last) { return cat(first.text(), " .. ", last.text()); }

// Writes the rows of one block after another, with `at` as the position of the next atom not yet
// described. Each block method must move `at` past exactly the atoms it has described, or the
// positions of later blocks and the final atom count go wrong.
struct layout_writer {
    t_classid c;
    position at;
    bool two_modal;

    // The pointers passed on belong to the caller's strings, often temporaries that end with the
    // calling statement.
    void row(const std::string& where, const char* name, const char* kind, const char* unit, const std::string& meaning,
             const std::string& range) const {
        flext_obj_single::DescribeArgument(c, {where.c_str(), name, kind, unit, meaning.c_str(), range.c_str()});
    }

    // Counts are written N and P when there is one modal object, and N1, P1, N2, P2 when there are
    // two; object names keep their number in both cases.
    std::string suffix(int which) const { return two_modal ? std::to_string(which) : ""; }
    static std::string object(int which) { return cat("object", std::to_string(which)); }

    // Covers 2 + P atoms. Starting at 0, the counts are atoms 0 and 1 and the flags run from 2 to
    // 1 + P.
    void head(int which) {
        const std::string n = cat("N", suffix(which)), p = cat("P", suffix(which));
        row(at.text(), "n_modes", "count", "modes", cat(n, ": the number of modes of ", object(which)),
            "1 or above; below 1 (or absent): 1, with a post");
        row(at.plus(1).text(), "n_picks", "count", "pickups",
            cat(p, ": the number of pickups of ", object(which), ", each with a signal outlet"),
            "1 or above; below 1 (or absent): 1, with a post");
        row(run(at.plus(2), at.plus(1).plus(p)), "pickup flags", "flag", "",
            cat("one per pickup of ", object(which), ", pickup 0 first: what its outlet reads"),
            "exactly 1: velocity; any other value: displacement");
        at = at.plus(2).plus(p);
    }

    // Covers 3 + 2N + P(N + 1) atoms: three factors, N frequencies, N decay times, then the
    // weights. With N = 2 and P = 1 that is 3 + 4 + 3 = 10 atoms.
    void body(int which) {
        const std::string n = cat("N", suffix(which)), p = cat("P", suffix(which));
        row(run(at, at.plus(2)), "freq_factor decay_factor gain_factor", "number", "",
            cat("base factors of ", object(which),
                ": multiply every mode frequency, every decay time, every force input"),
            "stored unchecked");
        row(run(at.plus(3), at.plus(2).plus(n)), "mode frequencies", "number", "Hz",
            cat("one per mode of ", object(which), ", mode 0 first (as \"mode_freqs", std::to_string(which), "\")"),
            "above 0; else 0, with a warning");
        row(run(at.plus(3).plus(n), at.plus(2).plus(n, 2)), "decay times", "number", "seconds",
            cat("1/e decay time t_e of each mode of ", object(which), ", mode 0 first (as \"mode_ts",
                std::to_string(which), "\")"),
            "above 0; else 1e-10, with a warning");
        const position weights = at.plus(3).plus(n, 2);
        // The last atom of the weights, not the one after: they start at 3 + 2N from `at` and
        // number P(N + 1), which ends them at 2 + 2N + P(N + 1).
        const position end = at.plus(2).plus(n, 2).plus(cat(p, "(", n, " + 1)"));
        row(run(weights, end), "pickup weights", "count, then numbers", "",
            cat(p, " blocks of 1 + ", n, " atoms for ", object(which),
                ": a pickup number, then that pickup's weight for each mode (as \"mode_contribs", std::to_string(which),
                "\"); a pickup no block names keeps weights 0"),
            cat("pickup number 0 to ", p, " - 1; another changes no weight, with a post"));
        at = end.plus(1);
    }

    void string_block() {
        row(at.text(), "contact position", "number", "fraction of the length", "where object1 meets the string",
            "0.01 to 0.99; clamped, with a warning");
        row(at.plus(1).text(), "length", "number", "m", "the string's length", "0.05 to 2; clamped, with a warning");
        row(at.plus(2).text(), "tension", "number", "N", "the string's tension", "1 to 1000; clamped, with a warning");
        row(at.plus(3).text(), "mass", "number", "kg", "the string's mass", "0.0005 to 0.1; clamped, with a warning");
        row(at.plus(4).text(), "readout flag", "flag", "", "what the string's outlet reads",
            "exactly 1: velocity; any other value: displacement");
        at = at.plus(5);
    }
};

}  // namespace

// Goes over the layout twice, because the first row already needs to know whether names carry a
// number, and that depends on both heads being present. The second pass writes the blocks in
// layout order, which must be the order of the creation atoms.
void describe_arguments(t_classid c, const class_description& d) {
    bool head1 = false, head2 = false;
    for (const arg_block b : d.layout) {
        head1 = head1 || b == arg_block::head1;
        head2 = head2 || b == arg_block::head2;
    }
    layout_writer w{c, {}, head1 && head2};
    for (const arg_block b : d.layout) {
        switch (b) {
        case arg_block::interactor:
            // These rows carry their own position text and are passed on unchanged. `at` moves by
            // one for each, so an entry has to stand for a single atom.
            for (const argument_description& a : d.interactor_arguments) flext_obj_single::DescribeArgument(c, a);
            w.at = w.at.plus(static_cast<int>(d.interactor_arguments.size()));
            break;
        case arg_block::head1:
            w.head(1);
            break;
        case arg_block::head2:
            w.head(2);
            break;
        case arg_block::body1:
            w.body(1);
            break;
        case arg_block::body2:
            w.body(2);
            break;
        case arg_block::string:
            w.string_block();
            break;
        }
    }
    // Positions start at 0, so the next free position is also the number of atoms. Three
    // interactor arguments, then head1, body1 and the string block, give "13 + P + 2N + P(N + 1)".
    const std::string length = cat("A complete list has ", w.at.text(), " atoms.");
    flext_obj_single::DescribeArgumentNote(c, length.c_str());
    flext_obj_single::DescribeArgumentNote(
        c,
        "A number is a float atom as it is, an integer converted, anything else 0; a count an integer as it is, a "
        "float truncated toward zero, anything else 0; a flag is read as a number.");
}

namespace {

// Handlers that differ only in the object they act on share a text, since the selector shown
// beside it tells them apart. There is no default case, so a compiler that warns about unhandled
// enumerators can point out a new handler; without a case it gets the empty text.
const char* meaning_of(handler h) {
    switch (h) {
    case handler::place:
        return "places object1 against object2 with this initial velocity";
    case handler::nteract:
        return "the interactor's parameters, in the order and with the checks of the leading creation arguments";
    case handler::nteract_strikr:
        return "k, alpha, lambda and the striker's mass in kg, with the checks of the leading creation arguments";
    case handler::nteract_pressr:
        return "the nine friction properties, in the order and with the checks of the leading creation arguments";
    case handler::actmodes1:
    case handler::actmodes2:
        return "how many modes, from mode 0, sound";
    case handler::base1:
    case handler::base2:
        return "freq_factor decay_factor gain_factor: the base factors";
    case handler::mode_freqs1:
    case handler::mode_freqs2:
        return "mode frequencies in Hz, mode 0 first";
    case handler::mode_ts1:
    case handler::mode_ts2:
        return "mode decay times: the 1/e time t_e in seconds, mode 0 first";
    case handler::mode_contribs1:
    case handler::mode_contribs2:
        return "a pickup number, then that pickup's weight for each mode";
    case handler::contact_pos2:
        return "contact position as a fraction of the string's length, 0.01 to 0.99";
    case handler::str_length2:
        return "string length in metres, 0.05 to 2";
    case handler::str_tension2:
        return "string tension in newtons, 1 to 1000";
    case handler::str_mass2:
        return "string mass in kilograms, 0.0005 to 0.1";
    }
    return "";
}

}  // namespace

void describe_messages(t_classid c, const class_description& d) {
    for (const selector_spec& s : d.selectors) {
        // A negative untagged_inlet means the message is accepted only with its selector.
        // Otherwise the inlet is added to the name, as in "mode_freqs1 (or untagged on inlet 2)".
        const std::string message =
            s.untagged_inlet >= 0 ? cat(s.selector, " (or untagged on inlet ", std::to_string(s.untagged_inlet), ")")
                                  : std::string(s.selector);
        flext_obj_single::DescribeMessage(c, {message.c_str(), meaning_of(s.call)});
    }
}

}  // namespace korvel::solid

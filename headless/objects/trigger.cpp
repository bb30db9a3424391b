// trigger (alias t): sends its input out of its outlets from right to left, as bang, float, list or anything.
#include <string_view>
#include <vector>

#include "headless/headless.h"
#include "headless/objects/host_classes.h"
#include "headless/objects/host_object.h"
#include "host/console.h"

namespace korvel {

namespace {

// Repeats one incoming message on several outlets, the rightmost first, each time converted to
// that outlet's kind. make checks the kind letters, the constructor makes one outlet per letter,
// and message walks both arrays by the same index. Nothing is kept between messages: the kinds and
// outlets stay fixed after construction.
class trigger_object : public host_object {
public:
    trigger_object(t_object* self, std::vector<char> kinds) : host_object(self), kinds_(std::move(kinds)) {
        inlet_new(self, xlet_kind::anything, "anything: sent out of every outlet, right to left");
        for (char k : kinds_) {
            switch (k) {
            case 'b':
                outlets_.push_back(outlet_new(self, xlet_kind::anything, "bang"));
                break;
            case 'f':
                outlets_.push_back(outlet_new(self, xlet_kind::float_number, "float: the first number"));
                break;
            case 'l':
                outlets_.push_back(outlet_new(self, xlet_kind::list, "list: the atoms"));
                break;
            // Only a is left for this branch, since make lets no other letters through.
            default:
                outlets_.push_back(outlet_new(self, xlet_kind::anything, "anything: the message as it came"));
                break;
            }
        }
    }

    bool message(int inlet, t_symbol* selector, int argc, const t_atom* argv) override {
        if (inlet != 0) return false;
        const std::string_view name = selector->s_name;
        const bool untagged = name == "float" || name == "int" || name == "list";
        // A list carries its atoms; any other selector leads its own list.
        std::vector<t_atom> atoms;
        // For the l outlets: foo 1 2 becomes the list foo 1 2, while list 1 2 stays 1 2 and a
        // plain bang gives an empty list.
        if (!untagged && name != "bang") {
            atoms.emplace_back();
            atom_setsym(&atoms.back(), selector);
        }
        atoms.insert(atoms.end(), argv, argv + argc);
        std::vector<t_atom> as_is(argv, argv + argc);
        // Counts down with an unsigned index: the test comes before the decrement, so three kinds
        // give 2, 1, 0 and the loop ends without using a wrapped index.
        for (std::size_t j = kinds_.size(); j-- > 0;) {
            t_outlet* o = outlets_[j];
            switch (kinds_[j]) {
            case 'b':
                outlet_bang(o);
                break;
            case 'f':
                // Only an untagged message has a first number to send. foo 5 therefore sends 0, as
                // does a bang or an empty list.
                outlet_float(o, untagged && argc >= 1 ? atom_getfloat(argv) : 0.0);
                break;
            case 'l': {
                // Each outlet gets its own copy, so a receiver that changed the atoms it was
                // handed could not alter what the outlets further left send.
                std::vector<t_atom> list = atoms;
                outlet_list(o, gensym("list"), static_cast<int>(list.size()), list.data());
                break;
            }
            default: {
                std::vector<t_atom> copy = as_is;
                outlet_list(o, selector, static_cast<int>(copy.size()), copy.data());
                break;
            }
            }
        }
        return true;
    }

private:
    const std::vector<char> kinds_;
    std::vector<t_outlet*> outlets_;
};

std::unique_ptr<host_object> make(t_object* self, const char* created_as, int argc, const t_atom* argv) {
    std::vector<char> kinds;
    for (int i = 0; i < argc; ++i) {
        const std::string text = format_atom(argv[i]);
        // The type is tested as well as the text, so only a one-letter symbol gets through. One
        // bad atom refuses the whole object.
        if (argv[i].a_type != A_SYM || text.size() != 1 ||
            std::string_view("bfla").find(text[0]) == std::string::npos) {
            error("%s: %s is not an outlet kind: b, f, l or a", created_as, text.c_str());
            return nullptr;
        }
        kinds.push_back(text[0]);
    }
    // Without creation atoms the object has two float outlets.
    if (kinds.empty()) kinds.assign(2, 'f');
    return std::make_unique<trigger_object>(self, std::move(kinds));
}

}  // namespace

void register_trigger() {
    register_host_class(
        {"trigger",
         {"t"},
         "variable list",
         {{0, "anything", "list"}},
         make,
         {{"0 ..", "outlets", "symbols", "", "one outlet per atom: b bang, f float, l list, a anything", ""}},
         {{"anything", "sends the input out of every outlet from right to left, each as its kind"}}});
}

}  // namespace korvel

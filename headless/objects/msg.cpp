// msg: a message box; "bang" sends its content, a number or a list sends it with $1 to $9 replaced.
#include <string_view>
#include <vector>

#include "headless/objects/host_classes.h"
#include "headless/objects/host_object.h"
#include "host/console.h"

namespace korvel {

namespace {

// The argument number of "$1" to "$9", else 0: the atom is content as it stands.
int dollar_of(const t_atom& atom) {
    // Only two-character symbols can match, so "$0" and "$10" both give 0 and are sent as they
    // stand.
    if (atom.a_type != A_SYM || atom.a_w.w_sym == nullptr) return 0;
    const std::string_view text = atom.a_w.w_sym->s_name;
    return text.size() == 2 && text[0] == '$' && text[1] >= '1' && text[1] <= '9' ? text[1] - '0' : 0;
}

// Each message works on its own copy of content_, which is const, so no lock is needed and the $
// places survive for the next message.
class msg_object : public host_object {
public:
    msg_object(t_object* self, std::vector<t_atom> content) : host_object(self), content_(std::move(content)) {
        inlet_new(self, xlet_kind::anything, "bang: send the content, float or list: send it with $1..$9 replaced");
        out_ = outlet_new(self, xlet_kind::anything, "the message");
    }

    bool message(int inlet, t_symbol* selector, int argc, const t_atom* argv) override {
        const std::string_view name = selector->s_name;
        if (inlet != 0) return false;
        if (name == "bang" && argc == 0) {
            argc = 0;
        } else if (name != "float" && name != "int" && name != "list") {
            return false;
        }
        std::vector<t_atom> out = content_;
        for (t_atom& atom : out) {
            const int n = dollar_of(atom);
            if (n == 0) continue;
            // A bang has no atoms, so it fails here as soon as the content holds a $1. Nothing has
            // been sent yet, and true keeps the frame from posting a second error.
            if (n > argc) {
                error("msg: $%d has no atom: the incoming message has %d", n, argc);
                return true;
            }
            // Each place is visited once, so a "$2" that arrives as an atom is not replaced in
            // turn. Content "$2 $1" with the list 3 4 becomes 4 3.
            atom = argv[n - 1];
        }
        // The selector is chosen after the replacement: "$1 5" with the symbol strike in a list is
        // sent as strike with 5.
        send_atoms(out_, out);
        return true;
    }

private:
    const std::vector<t_atom> content_;
    t_outlet* out_;
};

std::unique_ptr<host_object> make(t_object* self, const char*, int argc, const t_atom* argv) {
    // Copies the creation atoms, so the box does not depend on the caller's array. Without any,
    // the content is empty and a bang sends nothing.
    return std::make_unique<msg_object>(self, std::vector<t_atom>(argv, argv + argc));
}

}  // namespace

void register_msg() {
    register_host_class(
        {"msg",
         {},
         "variable list",
         {{0, "bang", ""}, {0, "float", "float"}, {0, "list", "list"}},
         make,
         {{"0 ..", "content", "atoms", "",
           "the message sent; a leading symbol is its selector, $1 ... $9 stand for the atoms of the input", ""}},
         {{"bang", "sends the content"},
          {"float", "sends the content with $1 replaced by the number"},
          {"list", "sends the content with $1 ... $9 replaced by the atoms"}}});
}

}  // namespace korvel

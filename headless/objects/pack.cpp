// pack: stores one number per inlet; a number on inlet 0 sends the list of all of them.
#include <string_view>
#include <vector>

#include "headless/headless.h"
#include "headless/objects/host_classes.h"
#include "headless/objects/host_object.h"
#include "host/console.h"

namespace korvel {

namespace {

// Keeps one float per slot and sends them together as a single list. make turns the creation atoms
// into starting values, and the constructor gives the object as many inlets as there are values,
// so an inlet number is also an index into values_. message changes the values and copies them
// while it holds the lock, then sends the copy once the lock is released.
class pack_object : public host_object {
public:
    pack_object(t_object* self, std::vector<float> values) : host_object(self), values_(std::move(values)) {
        inlet_new(self, xlet_kind::anything, "float: store and send the list, bang: send it, list: store all and send");
        for (std::size_t i = 1; i < values_.size(); ++i) {
            inlet_new(self, xlet_kind::float_number, "float: store");
            object_describe_method(self, static_cast<int>(i), "float", "float");
        }
        out_ = outlet_new(self, xlet_kind::list, "list: the stored numbers");
    }

    bool message(int inlet, t_symbol* selector, int argc, const t_atom* argv) override {
        const std::string_view name = selector->s_name;
        const bool untagged = name == "float" || name == "int" || name == "list";
        std::vector<t_atom> out;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (inlet > 0) {
                // A one-atom list counts as a number here. The index has no check of its own, so
                // the caller must pass an inlet that the constructor made.
                if (!untagged || argc != 1 || !atom_isnumber(argv)) return false;
                values_[inlet] = atom_getfloat(argv);
                return true;
            }
            const bool bang = name == "bang" && argc == 0;
            if (!bang && !(untagged && argc >= 1)) return false;
            if (!bang) {
                // The atoms are checked before the first one is stored, so a refused list leaves
                // the slots as they were. Atoms beyond the last slot are neither checked nor
                // stored, and a short list fills only the first slots: 5 6 on slots 0 0 0 gives 5
                // 6 0.
                for (int i = 0; i < argc && i < static_cast<int>(values_.size()); ++i) {
                    if (!atom_isnumber(&argv[i])) return false;
                }
                for (int i = 0; i < argc && i < static_cast<int>(values_.size()); ++i)
                    values_[i] = atom_getfloat(&argv[i]);
            }
            out.resize(values_.size());
            for (std::size_t i = 0; i < values_.size(); ++i) atom_setfloat(&out[i], values_[i]);
        }
        // Sent outside the lock: a cord leading back to this object would call message again on
        // the same thread, and std::mutex cannot be locked twice.
        outlet_list(out_, gensym("list"), static_cast<int>(out.size()), out.data());
        return true;
    }

private:
    std::vector<float> values_;
    t_outlet* out_;
};

std::unique_ptr<host_object> make(t_object* self, const char* created_as, int argc, const t_atom* argv) {
    std::vector<float> values;
    for (int i = 0; i < argc; ++i) {
        const t_atom& a = argv[i];
        if (atom_isnumber(&a)) {
            values.push_back(atom_getfloat(&a));
        } else if (a.a_type == A_SYM && std::string_view(a.a_w.w_sym->s_name) == "f") {
            values.push_back(0.0f);
        } else {
            error("%s: %s is neither f nor a number", created_as, format_atom(a).c_str());
            return nullptr;
        }
    }
    // Without creation atoms there are two slots, both holding 0.
    if (values.empty()) values.assign(2, 0.0f);
    return std::make_unique<pack_object>(self, std::move(values));
}

}  // namespace

void register_pack() {
    register_host_class({"pack",
                         {},
                         "variable list",
                         {{0, "bang", ""}, {0, "float", "float"}, {0, "list", "list"}},
                         make,
                         {{"0 ..", "slots", "symbols", "", "one inlet and stored value per atom (f)", ""}},
                         {{"float", "stores the number in slot 0 and sends the list of all slots"},
                          {"bang", "sends the list of all slots"},
                          {"inlet k float", "stores the number in slot k"}}});
}

}  // namespace korvel

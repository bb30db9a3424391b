// + - * /: one class per operator, differing only in the operation: inlet 0 computes and sends, inlet 1 stores.
#include <string_view>

#include "headless/objects/host_classes.h"
#include "headless/objects/host_object.h"
#include "host/console.h"

namespace korvel {

namespace {

using operation = double (*)(double left, double right);

// Holds both operands and computes on demand; no result is stored. A number on inlet 0 replaces
// left_ and sends, one on inlet 1 only replaces right_. With "-" created with 3, a 10 sends 7;
// after a 4 on inlet 1, a bang sends 6.
class arithmetic_object : public host_object {
public:
    arithmetic_object(t_object* self, operation op, float right) : host_object(self), op_(op), right_(right) {
        inlet_new(self, xlet_kind::anything, "float: left operand, compute and send; bang: send again; list: both");
        inlet_new(self, xlet_kind::float_number, "float: right operand (stored)");
        out_ = outlet_new(self, xlet_kind::float_number, "float: the result");
    }

    bool message(int inlet, t_symbol* selector, int argc, const t_atom* argv) override {
        const std::string_view name = selector->s_name;
        // Numbers may arrive under any of these selectors; a "list" of one number is treated as
        // that number.
        const bool untagged = name == "float" || name == "int" || name == "list";
        double result = 0;
        {
            // Covers reading and writing the operands, so a message on another thread cannot
            // change one of them between the store and the computation.
            std::lock_guard<std::mutex> guard(lock_);
            if (inlet == 1) {
                if (!untagged || argc != 1 || !atom_isnumber(argv)) return false;
                right_ = atom_getfloat(argv);
                return true;
            }
            if (inlet != 0) return false;
            // argc is tested before the atoms are looked at, and both atoms before either is
            // stored, so a refused list leaves the operands as they were. The list 5 2 sets left 5
            // and right 2, and the 2 stays for later messages.
            if (untagged && (argc == 1 || argc == 2) && atom_isnumber(argv) && (argc == 1 || atom_isnumber(argv + 1))) {
                left_ = atom_getfloat(argv);
                if (argc == 2) right_ = atom_getfloat(argv + 1);
            } else if (!(name == "bang" && argc == 0)) {
                return false;
            }
            // A bang arrives here without a store and computes afresh, so a right operand stored
            // since the last result counts.
            result = op_(left_, right_);
        }
        // Sent after the guard's scope has ended: a cord that leads back into this object would
        // otherwise wait for a lock its own thread holds.
        outlet_float(out_, result);
        return true;
    }

private:
    const operation op_;
    float left_ = 0;
    float right_;
    t_outlet* out_;
};

// The operation is a template argument because a host_object_factory is a plain function pointer
// with no place for extra data; each instance of this template is a factory of its own.
template <operation op>
std::unique_ptr<host_object> make(t_object* self, const char* created_as, int argc, const t_atom* argv) {
    if (argc > 1 || (argc == 1 && !atom_isnumber(argv))) {
        error("%s: takes one number, its right operand", created_as);
        return nullptr;
    }
    return std::make_unique<arithmetic_object>(self, op, argc == 1 ? atom_getfloat(argv) : 0.0f);
}

double add(double a, double b) { return a + b; }
double subtract(double a, double b) { return a - b; }
double multiply(double a, double b) { return a * b; }
// A division by 0 gives 0, as hosts give it, not an infinity that would run on down the cords.
double divide(double a, double b) { return b == 0 ? 0.0 : a / b; }

}  // namespace

void register_arithmetic() {
    const std::vector<host_method> methods = {
        {0, "bang", ""}, {0, "float", "float"}, {0, "list", "list"}, {1, "float", "float"}};
    const std::vector<argument_description> layout = {
        {"0", "operand", "number", "", "the right operand (optional)", "default 0"}};
    const std::vector<message_description> meanings = {
        {"float", "computes with the stored operand and sends the result"},
        {"bang", "sends the result again"},
        {"list", "takes the left and right operands and sends the result"},
        {"inlet 1 float", "stores the right operand"}};
    // The four classes share one description and differ in name and factory.
    register_host_class({"+", {}, "[float]", methods, make<add>, layout, meanings});
    register_host_class({"-", {}, "[float]", methods, make<subtract>, layout, meanings});
    register_host_class({"*", {}, "[float]", methods, make<multiply>, layout, meanings});
    // With divide, 10 over a right operand of 0 sends 0, which is also what "/" created without an
    // argument does until it gets another operand.
    register_host_class({"/", {}, "[float]", methods, make<divide>, layout, meanings});
}

}  // namespace korvel

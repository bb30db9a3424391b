// rowcalc: one arithmetic operator with a fixed right operand, applied to every element of a list.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "host/classic.h"
#include "host/console.h"
#include "host/symbol.h"

namespace {

// Applies one stored operator and operand to incoming numbers and sends the results as a list. A
// list is copied into the values array as doubles, worked in place, then turned into atoms and
// sent; a single int or float takes the same path as a list of one. The operator and operand are
// state that later messages reuse, and changing them sends nothing by itself. The results of a
// list stay in the object, so bang can send them without computing again.
constexpr int max_elements = 1024;

struct rowcalc {
    t_object ob;  // first, as the host requires
    // Both arrays live inside the object at full size, so no message has to allocate, and no index
    // may reach max_elements.
    t_atom out_list[max_elements];
    // Holds the inputs while a list is being worked and the results afterwards.
    double values[max_elements];
    double operand;
    // Stays within 0 to op_count - 1, since creation and the mode message both fall back to
    // op_add.
    std::int32_t op;
    std::int16_t count;
    t_outlet* outlet;
};

t_class* rowcalc_class = nullptr;

// The order is shared with the names table in rowcalc_new, the numbers of the mode message and the
// number written by psave, so a new operator belongs just before op_count, with its name added in
// the same place.
enum : std::int32_t { op_add, op_sub, op_mult, op_div, op_shift_right, op_shift_left, op_count };

// Truncated toward zero, saturating at the ends of the 32-bit range; NaN reads 0.
std::int32_t integer_of(double v) {
    // NaN compares false with both bounds below, so without this test it would reach the cast,
    // which is undefined for it.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// The shift count is the operand's integer modulo 32, taken non-negative so a negative
// operand still names a shift of 0 to 31.
unsigned shift_of(double operand) { return static_cast<std::uint32_t>(integer_of(operand)) & 31u; }

// The stored operand is always on the right: sub with operand 3 turns 10 into 7. Division is done
// in floating point, so 7 / 2 gives 3.5. The shifts first cut both sides to integers: 3.9 << 33
// becomes 3 << 1, which is 6.
double apply(std::int32_t op, double operand, double v) {
    switch (op) {
    case op_sub:
        return v - operand;
    case op_mult:
        return operand * v;
    case op_div:
        return v / operand;
    case op_shift_right:
        return static_cast<double>(integer_of(v) >> shift_of(operand));
    case op_shift_left:
        // Through the unsigned type: the bits shifted out are lost, the sign is that of bit 31.
        return static_cast<double>(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(integer_of(v)) << shift_of(operand)));
    // op_add has no case of its own and is handled here.
    default:
        return operand + v;
    }
}

// Rebuilds the atoms from the values on every call; k must not exceed max_elements.
void send(rowcalc* x, int k) {
    for (int i = 0; i < k; ++i) atom_setfloat(&x->out_list[i], x->values[i]);
    outlet_list(x->outlet, nullptr, k, x->out_list);
}

void rowcalc_number(rowcalc* x, double v) {
    x->values[0] = apply(x->op, x->operand, v);
    send(x, 1);
}

void* rowcalc_new(t_symbol* op, double operand) {
    auto* x = static_cast<rowcalc*>(newobject(rowcalc_class));
    if (x == nullptr) return nullptr;
    x->outlet = listout(x);
    floatin(x, 1);
    x->operand = operand;
    static const char* const names[op_count] = {"add", "sub", "mult", "div", ">>", "<<"};
    x->op = op_add;
    for (std::int32_t k = 0; k < op_count; ++k) {
        // gensym returns one pointer per distinct name, so comparing pointers compares the names.
        // When nothing matches, the op_add set above remains.
        if (op == gensym(names[k])) {
            x->op = k;
            break;
        }
    }
    // With a count of 0, a bang before the first list reads none of the values, which are not set
    // here.
    x->count = 0;
    return x;
}

void rowcalc_assist(t_object*, void*, long msg, long arg, char* dst) {
    if (msg == ASSIST_INLET && arg == 0)
        std::snprintf(dst, assist_text_bytes, "input list");
    else if (msg == ASSIST_INLET && arg == 1)
        std::snprintf(dst, assist_text_bytes, "operand (float/int)");
    else if (msg == ASSIST_OUTLET && arg == 0)
        std::snprintf(dst, assist_text_bytes, "output list");
}

void rowcalc_bang(t_object* self) {
    auto* x = reinterpret_cast<rowcalc*>(self);
    send(x, x->count);
}

void rowcalc_int(t_object* self, long n) { rowcalc_number(reinterpret_cast<rowcalc*>(self), static_cast<double>(n)); }
void rowcalc_float(t_object* self, double f) { rowcalc_number(reinterpret_cast<rowcalc*>(self), f); }

void rowcalc_list(t_object* self, t_symbol*, long argc, t_atom* argv) {
    auto* x = reinterpret_cast<rowcalc*>(self);
    // A list of 1500 elements is cut to its first 1024 and a negative count becomes 0, which also
    // keeps the narrowing to 16 bits below exact.
    const long c = argc < 0 ? 0 : argc > max_elements ? max_elements : argc;
    x->count = static_cast<std::int16_t>(c);
    for (long i = 0; i < c; ++i) {
        const t_atom* a = &argv[i];
        if (a->a_type == A_LONG)
            x->values[i] = static_cast<double>(a->a_w.w_long);
        else if (a->a_type == A_FLOAT)
            x->values[i] = a->a_w.w_float;
        else if (a->a_type == A_SYM)
            error("wrong argument type for list");
    }
    for (long i = 0; i < c; ++i) x->values[i] = apply(x->op, x->operand, x->values[i]);
    send(x, x->count);
}

// Takes effect from the next number or list; results already stored keep the operand they were
// computed with.
void rowcalc_offset(t_object* self, double f) { reinterpret_cast<rowcalc*>(self)->operand = f; }
void rowcalc_ft1(t_object* self, double f) { reinterpret_cast<rowcalc*>(self)->operand = f; }

void rowcalc_mode(t_object* self, long n) {
    // The range is tested before the narrowing, so a large number such as 4294967297 selects add
    // instead of wrapping round to 1, which is sub.
    reinterpret_cast<rowcalc*>(self)->op = (n >= 0 && n < op_count) ? static_cast<std::int32_t>(n) : op_add;
}

// The line names the class itself, so that the host re-creates a rowcalc when it reads it back.
void rowcalc_psave(t_object* self, t_binbuf* buffer) {
    auto* x = reinterpret_cast<rowcalc*>(self);
    binbuf_vinsert(buffer, "ssslf", gensym("#P"), gensym("user"), object_classname(self), static_cast<long>(x->op),
                   x->operand);
}

}  // namespace

__attribute__((visibility("default"))) int main() {
    // The argument types must match the parameters of rowcalc_new: a symbol, then a float that
    // defaults to 0.
    setup(&rowcalc_class, as_method(rowcalc_new), nullptr, sizeof(rowcalc), nullptr, A_SYM, A_DEFFLOAT, 0);
    if (rowcalc_class) {
        class_describe_argument(rowcalc_class,
                                {"0", "operator", "symbol", "", "the operation applied to every element",
                                 "add, sub, mult, div, >> (shift right), << (shift left); any other symbol: add"});
        class_describe_argument(rowcalc_class,
                                {"1", "operand", "float, optional", "",
                                 "the right operand (for a shift, its integer modulo 32)", "any; 0 when absent"});
        class_describe_message(rowcalc_class, {"mode int",
                                               "the operator by number: 0 add, 1 sub, 2 mult, 3 div, 4 >>, 5 "
                                               "<<; any other number: add"});
        class_describe_message(rowcalc_class, {"offset float, or a float on inlet 1", "the right operand"});
        class_describe_message(rowcalc_class, {"bang", "sends the last list's results again"});
    }
    addmess(as_method(rowcalc_assist), "assist", A_CANT, 0);
    addbang(as_method(rowcalc_bang));
    addfloat(as_method(rowcalc_float));
    addint(as_method(rowcalc_int));
    addmess(as_method(rowcalc_list), "list", A_GIMME, 0);
    addmess(as_method(rowcalc_offset), "offset", A_FLOAT, 0);
    // Index 1 pairs this handler with the inlet made by floatin(x, 1), so a float there sets the
    // operand while one on the left inlet is computed.
    addftx(as_method(rowcalc_ft1), 1);
    addmess(as_method(rowcalc_mode), "mode", A_LONG, 0);
    addmess(as_method(inspector_open), "info", A_CANT, 0);
    addmess(as_method(rowcalc_psave), "psave", A_CANT, 0);
    post("rowcalc: list arithmetic - Korvel Workshop 0.6.0");
    return 0;
}

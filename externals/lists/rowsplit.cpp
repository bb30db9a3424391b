// rowsplit: stores the last list or message and cuts it into slices, over several outlets or from one position.
#include <cstdint>
#include <cstdio>

#include "host/classic.h"
#include "host/console.h"
#include "host/symbol.h"

namespace {

// Keeps one stored array of atoms per object and answers lists, symbol messages and bangs by
// sending parts of it. rowsplit_list and rowsplit_anything overwrite in_list and count, then call
// rowsplit_output, which works out the slices from size, mode and pos and passes them to
// send_slice; a bang runs the same output on what is already stored. The int and float handlers
// store a list of one but send it straight to outlets[0]. The size, pos and mode handlers send
// nothing and take effect at the next output.
constexpr int max_atoms = 1024;
constexpr int max_outlets = 64;

struct rowsplit {
    t_object ob;  // first, as the host requires
    t_atom out_list[max_atoms];
    t_atom in_list[max_atoms];
    t_outlet* outlets[max_outlets];
    // At least 1 whichever way it is set, because rowsplit_output divides by it.
    std::int16_t size;
    // Atoms of in_list in use, 0 to 1024; those beyond it may be left from an earlier list and are
    // not sent.
    std::int16_t count;
    std::int16_t n_outlets;
    std::int16_t mode;  // 0: split over the outlets; 1: one slice from pos
    std::int16_t pos;
};

t_class* rowsplit_class = nullptr;

// The caller keeps from + length within count. Each call refills out_list from its start, so one
// slice must be sent before the next is copied.
void send_slice(rowsplit* x, int outlet, int from, int length) {
    for (int i = 0; i < length; ++i) x->out_list[i] = x->in_list[from + i];
    outlet_list(x->outlets[outlet], nullptr, length, x->out_list);
}

// Bounds in int: pos + size may pass the 16-bit range.
void rowsplit_output(rowsplit* x) {
    const int c = x->count;
    const int s = x->size;
    if (x->mode != 0) {
        const int pos = x->pos;
        // A pos equal to count passes and sends a list of length 0. With 10 atoms, size 4 and pos
        // 8, the slice is cut to atoms 8 and 9.
        if (pos > c) return;
        const int end = pos + s < c ? pos + s : c;
        send_slice(x, 0, pos, end - pos);
        return;
    }
    if (c == 0) return;
    // One outlet for each full slice and one for the rest, limited to the outlets there are. With
    // 10 atoms, size 4 and 3 outlets, k is 3; with 8 atoms it is 3 as well, and the last slice has
    // length 0.
    const int k = c / s + 1 < x->n_outlets ? c / s + 1 : x->n_outlets;
    // The last outlet used takes the whole remainder, which can be longer than size: 20 atoms,
    // size 4 and 3 outlets give it atoms 8 to 19. It goes first and outlet 0 last, so the lists
    // leave from right to left.
    send_slice(x, k - 1, (k - 1) * s, c - (k - 1) * s);
    for (int j = k - 2; j >= 0; --j) send_slice(x, j, j * s, s);
}

void* rowsplit_new(long n, long size, long pos) {
    auto* x = static_cast<rowsplit*>(newobject(rowsplit_class));
    if (x == nullptr) return nullptr;
    // The choice made here fixes the number of outlets for good; a later mode message changes only
    // how they are used.
    if (n >= 3 && n <= 63) {
        x->mode = 0;
        x->n_outlets = static_cast<std::int16_t>(n);
    } else {
        x->mode = 1;
        x->n_outlets = 1;
    }
    x->size = (size >= 1 && size <= 1023) ? static_cast<std::int16_t>(size) : 128;
    // The host puts each new outlet to the left of the others, so the last one made is outlets[0].
    for (int j = x->n_outlets - 1; j >= 0; --j) x->outlets[j] = listout(x);
    x->pos = (pos >= 1 && pos <= 32767) ? static_cast<std::int16_t>(pos) : 0;
    x->count = 0;
    return x;
}

void rowsplit_assist(t_object*, void*, long msg, long arg, char* dst) {
    if (msg == ASSIST_INLET && arg == 0)
        std::snprintf(dst, assist_text_bytes, "input list <float, int>, msg");
    else if (msg == ASSIST_OUTLET && arg == 0)
        std::snprintf(dst, assist_text_bytes, "output list <float>");
}

void rowsplit_bang(t_object* self) { rowsplit_output(reinterpret_cast<rowsplit*>(self)); }

void rowsplit_int(t_object* self, long n) {
    auto* x = reinterpret_cast<rowsplit*>(self);
    atom_setlong(&x->in_list[0], n);
    x->count = 1;
    outlet_int(x->outlets[0], n);
}

void rowsplit_float(t_object* self, double f) {
    auto* x = reinterpret_cast<rowsplit*>(self);
    atom_setfloat(&x->in_list[0], f);
    x->count = 1;
    outlet_float(x->outlets[0], x->in_list[0].a_w.w_float);
}

void rowsplit_list(t_object* self, t_symbol*, long argc, t_atom* argv) {
    auto* x = reinterpret_cast<rowsplit*>(self);
    // Atoms past the 1024th are dropped, which also keeps count within 16 bits.
    const long c = argc < 0 ? 0 : argc > max_atoms ? max_atoms : argc;
    for (long i = 0; i < c; ++i) x->in_list[i] = argv[i];
    x->count = static_cast<std::int16_t>(c);
    rowsplit_output(x);
}

void rowsplit_anything(t_object* self, t_symbol* selector, long argc, t_atom* argv) {
    auto* x = reinterpret_cast<rowsplit*>(self);
    // One place is kept for the selector, which becomes atom 0: "foo 1 2" is stored as three
    // atoms.
    const long c = argc < 0 ? 0 : argc > max_atoms - 1 ? max_atoms - 1 : argc;
    atom_setsym(&x->in_list[0], selector);
    for (long i = 0; i < c; ++i) x->in_list[i + 1] = argv[i];
    x->count = static_cast<std::int16_t>(c + 1);
    rowsplit_output(x);
}

void rowsplit_reset(t_object* self) {
    auto* x = reinterpret_cast<rowsplit*>(self);
    for (int i = 0; i < max_atoms; ++i) {
        atom_setlong(&x->in_list[i], 0);
        atom_setlong(&x->out_list[i], 0);
    }
    x->count = 0;
}

void rowsplit_size(t_object* self, long n) {
    // An out-of-range value leaves the current size alone, whereas at creation it is replaced by
    // 128.
    if (n >= 1 && n <= 32767) reinterpret_cast<rowsplit*>(self)->size = static_cast<std::int16_t>(n);
}

void rowsplit_pos(t_object* self, long n) {
    if (n >= 0 && n <= 32767) reinterpret_cast<rowsplit*>(self)->pos = static_cast<std::int16_t>(n);
}

void rowsplit_mode(t_object* self, long n) { reinterpret_cast<rowsplit*>(self)->mode = n != 0 ? 1 : 0; }

}  // namespace

// `main` needs no linkage specification; its name is already unmangled.
__attribute__((visibility("default"))) int main() {
    setup(&rowsplit_class, as_method(rowsplit_new), nullptr, sizeof(rowsplit), nullptr, A_LONG, A_LONG, A_DEFLONG, 0);
    if (rowsplit_class) {
        class_describe_argument(rowsplit_class,
                                {"0", "outlets", "int", "outlets",
                                 "3 to 63: that many outlets, the list split over them; else one outlet "
                                 "sending one slice from pos",
                                 "any"});
        class_describe_argument(rowsplit_class,
                                {"1", "size", "int", "atoms", "the length of each slice", "1 to 1023; else 128"});
        class_describe_argument(rowsplit_class,
                                {"2", "pos", "int, optional", "atoms", "the first element of the single slice",
                                 "1 to 32767; else (or absent) 0"});
        class_describe_message(rowsplit_class, {"size int, pos int",
                                                "slice length (1 to 32767) and first element of "
                                                "the single slice (0 to 32767); others are ignored"});
        class_describe_message(rowsplit_class,
                               {"mode int", "0: split over the outlets; any other: one slice from pos"});
        class_describe_message(rowsplit_class, {"reset, clear", "forget the stored list"});
    }
    addmess(as_method(rowsplit_assist), "assist", A_CANT, 0);
    addbang(as_method(rowsplit_bang));
    addint(as_method(rowsplit_int));
    addfloat(as_method(rowsplit_float));
    addmess(as_method(rowsplit_list), "list", A_GIMME, 0);
    // Takes the messages whose selector has no handler of its own, so "size 4" changes the setting
    // and is not stored as a list.
    addmess(as_method(rowsplit_anything), "anything", A_GIMME, 0);
    addmess(as_method(rowsplit_reset), "reset", 0);
    addmess(as_method(rowsplit_reset), "clear", 0);
    addmess(as_method(rowsplit_size), "size", A_LONG, 0);
    addmess(as_method(rowsplit_pos), "pos", A_LONG, 0);
    addmess(as_method(rowsplit_mode), "mode", A_LONG, 0);
    finder_addclass("rowkit", "rowsplit");
    post("rowsplit: list slicing - Korvel Workshop 0.6.0");
    return 0;
}

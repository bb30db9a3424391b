// delay: sends "bang" once its time in milliseconds has passed, timed by the host's block clock.
#include <atomic>

#include "headless/objects/block_clock.h"
#include "headless/objects/host_classes.h"
#include "headless/objects/host_object.h"
#include "host/console.h"

namespace korvel {

namespace {

// message() arms or disarms timer_, and the clock's tick calls fire() at a block boundary. At
// 48000 Hz a bang with 10 ms falls due 480 samples after the last boundary; with blocks of 64, and
// set at sample 0, it fires at 512.
class delay_object : public host_object {
public:
    delay_object(t_object* self, block_clock& clock, double time_ms) : host_object(self), clock_(clock) {
        time_ms_ = clean(time_ms);
        inlet_new(self, xlet_kind::anything, "bang: start, float: time in ms and start, stop: cancel");
        inlet_new(self, xlet_kind::float_number, "float: time in ms (does not start)");
        out_ = outlet_new(self, xlet_kind::anything, "bang: the time has passed");
        timer_.fire = &delay_object::fire;
        timer_.owner = this;
        // Comes last, once the callback and its owner are filled in. The clock keeps only the
        // pointer, so timer_ must stay where it is for as long as it is registered.
        clock_.add(&timer_);
    }
    // Takes the pointer off the clock's list before timer_ is destroyed with the object.
    ~delay_object() override { clock_.remove(&timer_); }

    bool message(int inlet, t_symbol* selector, int argc, const t_atom* argv) override {
        const std::string_view name = selector->s_name;
        const bool number = argc == 1 && atom_isnumber(argv) && (name == "float" || name == "int" || name == "list");
        if (inlet == 1) {
            if (!number) return false;
            // A delay already running keeps its due time; the new time counts from the next start.
            time_ms_ = clean(atom_getfloat(argv));
            return true;
        }
        if (inlet != 0) return false;
        if (name == "bang" && argc == 0) {
            // There is one timer, so a start while it runs replaces the earlier one: at 500 ms,
            // bangs at 0 and 200 ms give a single bang, due at 700 ms.
            clock_.set(&timer_, time_ms_);
        } else if (name == "stop" && argc == 0) {
            // Without effect when nothing is running; the stored time is kept.
            clock_.unset(&timer_);
        } else if (number) {
            time_ms_ = clean(atom_getfloat(argv));
            clock_.set(&timer_, time_ms_);
        } else {
            return false;
        }
        return true;
    }

private:
    // A negative time or NaN is no time at all: the bang comes at the next boundary.
    static double clean(double ms) { return ms > 0 ? ms : 0.0; }

    // The clock has released its lock and disarmed the timer before it calls this, so a cord back
    // to inlet 0 can start the delay again.
    static void fire(void* owner) { outlet_bang(static_cast<delay_object*>(owner)->out_); }

    block_clock& clock_;
    block_clock::timer timer_{};
    // Atomic in place of lock_: it is the only state that messages change in the object itself,
    // and a single value.
    std::atomic<double> time_ms_{0};
    t_outlet* out_;
};

std::unique_ptr<host_object> make(t_object* self, const char* created_as, int argc, const t_atom* argv) {
    // Looked up once, at creation; the object then holds a reference to this clock, which must
    // outlive it.
    block_clock* clock = current_block_clock();
    if (clock == nullptr) {
        error("%s: no host clock runs to time it", created_as);
        return nullptr;
    }
    if (argc > 1 || (argc == 1 && !atom_isnumber(argv))) {
        error("%s: takes one number, its time in milliseconds", created_as);
        return nullptr;
    }
    // Without an argument the time is 0, so a bang passes on at the next boundary.
    return std::make_unique<delay_object>(self, *clock, argc == 1 ? atom_getfloat(argv) : 0.0);
}

}  // namespace

void register_delay() {
    register_host_class({"delay",
                         {},
                         "[float]",
                         {{0, "bang", ""}, {0, "float", "float"}, {0, "stop", ""}, {1, "float", "float"}},
                         make,
                         {{"0", "time", "number", "ms", "the delay's time (optional)", "a negative time or NaN is 0"}},
                         {{"bang", "(re)starts the delay with its time"},
                          {"float", "sets the time in milliseconds and starts the delay"},
                          {"stop", "cancels a started delay"},
                          {"inlet 1 float", "sets the time in milliseconds without starting"}}});
}

}  // namespace korvel

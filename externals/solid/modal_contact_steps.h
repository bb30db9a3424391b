// Per-sample steps of the contact objects whose object1 is a modal resonator: striker and bow.
#pragma once

#include "interaction_frame.h"

namespace korvel::solid {

// The second half of a modal object1's sample: the four force inputs (contact on object1,
// contact on object2, inlet 0 on object1, inlet 1 on object2) and both closing steps.
template <class State>
void apply_forces_and_close(State& s, const force_pair& f, double in0, double in1) {
    add_force(s.object1, f.f1);
    add_force(s.object2, f.f2);
    add_force(s.object1, in0);
    add_force(s.object2, in1);
    correct(s.object1);
    correct(s.object2);
}

// One sample of a modal striker against object2 through an impact law (nonlinear or linear).
// Audio thread; no allocation; posts only while the striker is held at a bound.
template <class State>
void modal_striker_sample(State& s, const char* class_name, double in0, double in1, double in2) {
    apply_forces_and_close(s, striker_contact_force(s, class_name, in2), in0, in1);
}

// One sample of a modal bow or rubber against object2 through friction: both open-loop
// steps, object2's velocity then object1's, the friction solve, then the striker's forces and
// closing steps. The offset inlet has no part in friction. Audio thread; no allocation; the
// solver posts only when it runs out of steps.
template <class State>
void modal_friction_sample(State& s, double in0, double in1) {
    predict(s.object1);
    predict(s.object2);
    const double v2 = velocity(s.object2);
    const double v1 = velocity(s.object1);
    force_pair f{};
    frictionor_force(&s.interactor, v1, v2, &f.f1, &f.f2);
    apply_forces_and_close(s, f, in0, in1);
}

}  // namespace korvel::solid

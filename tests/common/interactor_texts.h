// What the friction interactor posts, in field order, when every parameter is set below its
// range; the model tests and the object tests that create one with such parameters expect it.
#pragma once

#include <string>
#include <vector>

namespace korvel::test {

inline const std::vector<std::string> frictionor_negative_posts = {
    "frictionor: bristle stiffness < 0 ?!! ...is set to 0!",
    "frictionor: bristle damping < 0 ?!! ...is set 0!",
    "frictionor: viscous bristle friction < 0 ?!! ...is set to 0!",
    "frictionor: dynamic friction coeff. < 0 ?!! ...is set to 0!",
    "frictionor: static friction coefficient < 0 ?!! ...is set 0!",
    "frictionor: break-away coefficient < 0 ?!! ...is set to 0!",
    "frictionor: Stribeck velocity < 0 ?!! ...is set to 0!",
    "frictionor: noise coefficient < 0 ?!! ...is set to 0!",
};

}  // namespace korvel::test

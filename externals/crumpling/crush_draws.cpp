// Random draws of the crumpling objects: geometric delay counts and power-law energies.
#include "crush_draws.h"

#include <cmath>

#include "host/console.h"
#include "runtime/random15.h"

namespace korvel {

namespace {

// The range constants are single-precision values, widened.
constexpr double upper_scale = static_cast<double>(0.1f);
constexpr double lower_scale = static_cast<double>(0.025f);

double uniform_draw() { return runtime_rand() / static_cast<double>(runtime_rand_max); }

}  // namespace

double power_law_draw(float g) {
    const double exponent = g;
    const double a = exponent - 1.0;
    const double first = std::pow(a * upper_scale, -exponent);
    const double u = uniform_draw();
    const double second = std::pow(a * lower_scale, -exponent);
    return std::pow((first + (second - first) * u) / a, -1.0 / exponent);
}

int draw_delay(float p) {
    if (p <= 0.0f || p >= 1.0f)
        post("%s: !!! Bad parameters initialization! Need:\n- smoothness (between 1. and 50.)\nparameter.\n",
             "crush_pulse");
    if (!(p < 1.0f)) return 5;
    // No draw is ever below 0: the count could not end.
    if (p < 0.0f) return 5;
    int count = 5;
    float u;
    do {
        ++count;
        u = static_cast<float>(uniform_draw());
    } while (!(static_cast<double>(u) <= static_cast<double>(p)));
    return count;
}

double draw_energy(float g) {
    if (g <= 1.0f)
        post("%s: !!! Bad parameters initialization. Need:\n- force (between 100. and 150.)\nparameter.\n",
             "crush_pulse");
    return power_law_draw(g);
}

}  // namespace korvel

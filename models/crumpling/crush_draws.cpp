// Random draws of the crumpling objects: geometric delay counts, fracture cells and power-law energies.
#include "crumpling/crush_draws.h"

#include <cmath>

#include "core/random15.h"
#include "core/report.h"

namespace korvel {

namespace {

// The range constants are single-precision values, widened.
constexpr double upper_scale = static_cast<double>(0.1f);
constexpr double lower_scale = static_cast<double>(0.025f);

// Both ends are reachable: a draw of 0 gives 0.0 and a draw of 32767 gives exactly 1.0.
double uniform_draw() { return random15::draw() / static_cast<double>(random15::max); }

}  // namespace

double power_law_draw(float g) {
    const double exponent = g;
    const double a = exponent - 1.0;
    // The value at u = 0, the largest result; u = 1 gives the smallest. For g = 2, a is 1, so
    // first is 100 and second 1600, and the results run from 0.1 down to 0.025.
    const double first = std::pow(a * upper_scale, -exponent);
    const double u = uniform_draw();
    const double second = std::pow(a * lower_scale, -exponent);
    return std::pow((first + (second - first) * u) / a, -1.0 / exponent);
}

int draw_delay(float p) {
    if (p <= 0.0f || p >= 1.0f)
        report::post("%s: !!! Bad parameters initialization! Need:\n- smoothness (between 1. and 50.)\nparameter.\n",
                     "crush_pulse");
    // Written negated so that a NaN, which passes the range test above without a warning, also
    // returns here.
    if (!(p < 1.0f)) return 5;
    // No draw is ever below 0: the count could not end.
    if (p < 0.0f) return 5;
    // With p = 0.5, draws of 0.8 and 0.3 give 7. A p of 0 still ends, since the comparison admits
    // equality and a draw can be 0.
    int count = 5;
    float u;
    do {
        ++count;
        u = static_cast<float>(uniform_draw());
    } while (!(static_cast<double>(u) <= static_cast<double>(p)));
    return count;
}

// Ten cells give 1 to 8; three always give 1.
int draw_fracture_cell(int cells) { return random15::draw() % (cells - 2) + 1; }

double draw_energy(float g) {
    if (g <= 1.0f)
        report::post("%s: !!! Bad parameters initialization. Need:\n- force (between 100. and 150.)\nparameter.\n",
                     "crush_pulse");
    return power_law_draw(g);
}

int draw_count(float p) {
    if (p <= 0.0f) {
        report::post("%s: !!! Need a value between 0. and 1.\n", "crush_stream");
        p = 0.01f;
    } else if (p > 1.0f) {
        report::post("%s: !!! Need a value between 0. and 1.\n", "crush_stream");
        p = 1.0f;
    }
    if (!(p <= 1.0f)) return 0;
    // The comparison is strict, so even p = 1 draws again after a draw of exactly 1.0.
    int count = 0;
    float u;
    do {
        ++count;
        u = static_cast<float>(uniform_draw());
    } while (!(static_cast<double>(u) < static_cast<double>(p)));
    return count;
}

double draw_energy_clamped(float g) {
    if (g <= 1.0f) {
        report::post("%s: !!! Value must be greater than 1.", "crush_stream");
        // Keeps a = g - 1 above zero, as power_law_draw divides by it.
        g = 1.01f;
    }
    return power_law_draw(g);
}

}  // namespace korvel

// Random draws of the crumpling objects: geometric delay counts and power-law energies.
#pragma once

namespace korvel {

// Message threads; one runtime_rand() draw, no post. The power law with exponent parameter g
// by inverse distribution, between about (0.1 a)^-g and (0.025 a)^-g before the outer power
// (a = g - 1). Computed in double under IEEE arithmetic: g <= 1 gives what that gives.
double power_law_draw(float g);

// Message threads. The delay count of crush_pulse for a success probability p: 5 plus the number
// of draws up to the first at or below p. A p outside (0, 1) posts crush_pulse's warning; p >= 1
// or not a number gives 5 without drawing, and so does a negative p, at or below which no draw
// can ever fall.
int draw_delay(float p);

// Message threads. The energy of crush_pulse: the power-law draw, with crush_pulse's warning
// when g <= 1 (g itself is kept).
double draw_energy(float g);

}  // namespace korvel

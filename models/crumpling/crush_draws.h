// Random draws of the crumpling objects: geometric delay counts, fracture cells and power-law energies.
#pragma once

namespace korvel {

// Message threads; one random15 draw, no report. The power law with exponent parameter g
// by inverse distribution, between about (0.1 a)^-g and (0.025 a)^-g before the outer power
// (a = g - 1). Computed in double under IEEE arithmetic: g <= 1 gives what that gives.
double power_law_draw(float g);

// Message threads. The delay count of crush_pulse for a success probability p: 5 plus the number
// of draws up to the first at or below p. A p outside (0, 1) posts crush_pulse's warning; p >= 1
// or not a number gives 5 without drawing, and so does a negative p, at or below which no draw
// can ever fall.
int draw_delay(float p);

// Message threads; one draw, no report. The cell crush_pulse breaks in a line of `cells` cells
// (at least 3): any but the two end cells, 1 to cells - 2.
int draw_fracture_cell(int cells);

// Message threads. The energy of crush_pulse: the power-law draw, with crush_pulse's warning
// when g <= 1 (g itself is kept).
double draw_energy(float g);

// Message threads. The delay count of crush_stream: the number of draws up to the first below p,
// p held within (0, 1] with crush_stream's warning; a p that is not a number gives 0 without
// drawing.
int draw_count(float p);

// Message threads. The energy of crush_stream: the power-law draw with its exponent held above
// 1, with crush_stream's warning when it is not.
double draw_energy_clamped(float g);

}  // namespace korvel

// Moving-source waveguide mesh: one input column, a read position per step.
#include "mesh/moving_mesh.h"

namespace korvel::moving {

Mesh::Mesh() : posList(5) {}

void Mesh::setPosList(float x) { posList = saturatingRound(toJunctions(x)); }

float Mesh::computeSample(float in, float pos) {
    const int x = dimX;
    const int y = dimY;
    const int yc = y / 2;
    // A column outside the tube, possible once the dimensions shrink, is taken at its nearer end.
    const int column = posList < 0 ? 0 : posList > x - 1 ? x - 1 : posList;
    enterRegion(x, y);
    sideInput(column, x, y) = in;
    scatterAndPropagate(x, y);
    return readAt(pos, x, yc);
}

}  // namespace korvel::moving

// Moving-source waveguide mesh: the input enters at one column, the output is read at a position
// that may change with every step.
#pragma once

#include "mesh/mesh_core.h"

namespace korvel::moving {

class Mesh : public MeshCore {
public:
    // Control thread. Input column 5.
    Mesh();

    // Control thread; no allocation. The input column: metres converted at the current mesh
    // rate and rounded, halves away from zero.
    void setPosList(float x);
    int inputColumn() const { return posList; }

    // Audio thread; no allocation. One time step with the input sample, read at pos junction
    // units (fractional).
    float computeSample(float in, float pos);

private:
    int posList;
};

}  // namespace korvel::moving

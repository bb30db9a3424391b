// Waveguide-mesh core shared by the static-source and the moving-source meshes: the arrays, the
// boundary filters and the scattering and propagation of one time step.
#pragma once

#include "core/memory.h"

namespace korvel {

inline constexpr int MESH_MAX_X = 500;
inline constexpr int MESH_MAX_Y = 100;
// Junctions per metre per hertz of mesh rate: 1 / (343 * sqrt(2)).
inline constexpr double SPACING_COEF = 0.002061535805208593;

// Any thread; arithmetic only. Rounds to the nearest integer, halves away from zero, saturating
// at the int range, a NaN reading as 0: a length or column from any message stays defined.
int saturatingRound(double value);

// The fixed-capacity tube. Allocated through the bound allocator (about 2.6 MB, which the object
// layer's takes from the system allocator); new yields null when no memory is left.
class MeshCore : public memory::allocated {
public:
    // Control thread. 100 x 7 junctions at 22050 Hz, every array zero, absorbing boundaries.
    MeshCore();

    // Control thread. Zeroes every wave, filter state and junction value; nothing else changes.
    void clearMesh();
    // Control thread; no allocation. The mesh rate is hostRate * ratio (single precision);
    // nothing already set is rescaled.
    void setSampRate(float ratio, float hostRate);
    // Control thread; no allocation. Lengths in metres, converted at the current mesh rate and
    // held within the arrays (1 to 500 columns, 1 to 100 rows).
    void setDim(float length, float width);
    // Control thread; no allocation. A boundary may only lose energy: a non-finite coefficient
    // reads 0, a1 is held within +/-0.999 (the filter stays stable), and b0, b1 are scaled down
    // together until the gain at 0 Hz and at the mesh's Nyquist frequency is at most 1. A
    // passive filter passes as it stands.
    void setFilterX(float b0, float b1, float a1);
    void setFilterY(float b0, float b1, float a1);

    int columns() const { return dimX; }
    int rows() const { return dimY; }
    float rate() const { return sampRate; }
    // Junction units of a length in metres at the current mesh rate, in double.
    double toJunctions(float metres) const;

protected:
    // Audio thread; no allocation. A position held within columns 0 to dimX - 1 (a NaN at 0),
    // and the left of the two columns it falls between, both inside the arrays.
    static float leftColumn(float& pos, int dimX);
    // Audio thread; no allocation. Steps 3 to 7 of a time step (boundary filters, scattering,
    // propagation) over a region of x by y junctions read once for the whole step.
    void scatterAndPropagate(int x, int y);
    // The junction value at a fractional column of row yc, interpolated in double.
    float readAt(float pos, int x, int yc) const;

    int dimX;
    int dimY;
    float sampRate;
    float filterX[3];  // b0, b1, a1 of the two ends of the tube
    float filterY[3];  // b0, b1, a1 of the two sides
    // [port][x][y]; port 0 faces +x, 3 faces -x, 1 faces +y, 2 faces -y.
    float waveIn[4][MESH_MAX_X][MESH_MAX_Y];
    float waveOut[4][MESH_MAX_X][MESH_MAX_Y];
    float filterState[4][MESH_MAX_X][MESH_MAX_Y];
    float junctionValue[MESH_MAX_X][MESH_MAX_Y];
};

}  // namespace korvel

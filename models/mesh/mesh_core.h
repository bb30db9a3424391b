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

// One column of junctions; port 0 faces +x, 3 faces -x, 1 faces +y, 2 faces -y.
//
// Each link between two junctions carries two waves, and propagation only swaps which end
// they belong to. So the waves stay where they are and the meaning of the slots alternates:
// after an even number of steps port[p][y] of column x holds the wave arriving at port p of
// junction (x, y); after an odd number it holds the wave arriving at the neighbour that port
// faces, on the port facing back. A junction (or a wall) reads its four arriving waves and
// writes its four leaving ones into the same slots, which are then the next step's arriving
// waves of its neighbours: no copy moves a wave. Links that no step propagates (those of the
// corners, of the outer rows along x, of the outer columns along y and outside the region)
// keep the even layout always.
struct mesh_column {
    float port[4][MESH_MAX_Y];
    float value[MESH_MAX_Y];  // pressure after scattering; walls hold none of their own
};

// The fixed-capacity tube. Allocated through the bound allocator (about 1.4 MB, which the object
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
    // Audio thread; no allocation. Opens a step over a region of x by y junctions: when the
    // region differs from the last step's, the waves are first laid out as between even steps.
    void enterRegion(int x, int y);
    // Audio thread. Where the wave arriving at port 2 of junction (c, y / 2) lies in this step,
    // for a region of x by y junctions opened by enterRegion.
    float& sideInput(int c, int x, int y);
    // Audio thread; no allocation. The walls, the scattering and the propagation of a time step
    // over the region opened by enterRegion, each junction touched once.
    void scatterAndPropagate(int x, int y);
    // The junction value at a fractional column of row yc, interpolated in double.
    float readAt(float pos, int x, int yc) const;

    int dimX;
    int dimY;
    float sampRate;
    float filterX[3];  // b0, b1, a1 of the two ends of the tube
    float filterY[3];  // b0, b1, a1 of the two sides

    mesh_column mesh[MESH_MAX_X];
    // Reflection-filter states: port 0 of column 0, port 3 of every column (any may be the last
    // one), port 1 of row 0, port 2 of every row ([y][x], so that the last row is contiguous).
    float startState[MESH_MAX_Y];
    float endState[MESH_MAX_X][MESH_MAX_Y];
    float lowState[MESH_MAX_X];
    float highState[MESH_MAX_Y][MESH_MAX_X];

private:
    // The audio thread's own: the layout of the last step and the region it ran over.
    bool odd;
    int regionX;
    int regionY;
};

}  // namespace korvel

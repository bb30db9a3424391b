// Static-source waveguide mesh: sources written between two columns, the listener read between two.
#include "mesh/still_mesh.h"

namespace korvel::still {

Mesh::Mesh(int n) : numSources(n > 0 ? n : 0), posList(5.0f), posSources(nullptr) {
    if (numSources == 0) return;
    posSources = memory::new_array<float>(numSources);
    if (posSources == nullptr) return;
    for (int i = 0; i < numSources; ++i) posSources[i] = 5.0f;
}

Mesh::~Mesh() { memory::delete_array(posSources); }

void Mesh::setPosSources(const float* p, int count) {
    const int n = count < numSources ? count : numSources;
    for (int i = 0; i < n; ++i) posSources[i] = static_cast<float>(toJunctions(p[i]));
}

void Mesh::setPosList(float x) { posList = static_cast<float>(toJunctions(x)); }

float Mesh::computeSample(const float* in) {
    // A message may change the dimensions between steps; one step sees one region.
    const int x = dimX;
    const int y = dimY;
    const int yc = y / 2;
    enterRegion(x, y);
    // Stores, not sums: a later source sharing a junction replaces an earlier one.
    for (int i = 0; i < numSources; ++i) {
        float g = posSources[i];
        const float fl = leftColumn(g, x);
        const int c = static_cast<int>(fl);
        const float f = g - fl;
        sideInput(c, x, y) = (1.0f - f) * in[i];
        sideInput(c + 1, x, y) = f * in[i];
    }
    scatterAndPropagate(x, y);
    return readAt(posList, x, yc);
}

}  // namespace korvel::still

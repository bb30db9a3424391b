// Static-source waveguide mesh: several sources at fixed fractional columns of the middle row.
#pragma once

#include "mesh/mesh_core.h"

namespace korvel::still {

class Mesh : public MeshCore {
public:
    // Control thread; allocates the source positions (none for a count below 1). Check
    // created() before use.
    explicit Mesh(int n);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    bool created() const { return numSources == 0 || posSources != nullptr; }
    int sources() const { return numSources; }

    // Control thread; no allocation. Positions in metres: p[i] places source i, for the first
    // count sources at most; the others keep theirs.
    void setPosSources(const float* p, int count);
    void setPosList(float x);
    float sourcePosition(int i) const { return posSources[i]; }
    float listeningPosition() const { return posList; }

    // Audio thread; no allocation. One time step with in[i] the sample of source i; returns the
    // sample at the listening point.
    float computeSample(const float* in);

private:
    int numSources;
    float posList;
    float* posSources;
};

}  // namespace korvel::still

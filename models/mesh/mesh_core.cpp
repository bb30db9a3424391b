// Waveguide-mesh core: boundary reflection filters, four-port scattering and propagation.
#include "mesh/mesh_core.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace korvel {

namespace {

// Transposed direct form II of (b0 + b1 z^-1) / (1 + a1 z^-1), single precision, each product
// rounded before it is summed.
inline float reflect(const float* c, float wave, float& state) {
    const float out = c[0] * wave + state;
    state = c[1] * wave - c[2] * out;
    return out;
}

// A wall along n junctions: each wave replaced by its reflection, each with its own state.
inline void reflectRun(float b0, float b1, float a1, float* __restrict wave, float* __restrict state, int n) {
    for (int k = 0; k < n; ++k) {
        const float w = wave[k];
        const float out = b0 * w + state[k];
        state[k] = b1 * w - a1 * out;
        wave[k] = out;
    }
}

// n junctions scattered in place: w0 to w3 hold the waves arriving at ports 0 to 3 and receive
// the leaving ones, value the pressure.
inline void scatterRun(float* __restrict w0, float* __restrict w1, float* __restrict w2, float* __restrict w3,
                       float* __restrict value, int n) {
    for (int k = 0; k < n; ++k) {
        const float a = w0[k];
        const float b = w1[k];
        const float c = w2[k];
        const float d = w3[k];
        const float v = 0.5f * (((a + b) + c) + d);
        value[k] = v;
        w0[k] = v - a;
        w1[k] = v - b;
        w2[k] = v - c;
        w3[k] = v - d;
    }
}

// Columns 1 to x - 2 of a tube at least two rows wide: the walls of their outer rows, then the
// junctions between, in the layout of an odd or an even step.
template <bool odd>
void stepColumns(mesh_column* mesh, int x, int y, const float* fy, float* lowState, float* highState) {
    const int inner = y - 2;
    for (int i = 1; i <= x - 2; ++i) {
        mesh_column& c = mesh[i];
        float& low = odd ? c.port[2][1] : c.port[1][0];
        float& top = odd ? c.port[1][y - 2] : c.port[2][y - 1];
        low = reflect(fy, low, lowState[i]);
        top = reflect(fy, top, highState[i]);
        if (inner <= 0) continue;
        if (odd) {
            scatterRun(mesh[i + 1].port[3] + 1, c.port[2] + 2, c.port[1], mesh[i - 1].port[0] + 1, c.value + 1, inner);
        } else {
            scatterRun(c.port[0] + 1, c.port[1] + 1, c.port[2] + 1, c.port[3] + 1, c.value + 1, inner);
        }
    }
}

}  // namespace

int saturatingRound(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::lround(value));
}

MeshCore::MeshCore()
    : dimX(100),
      dimY(7),
      sampRate(22050.0f),
      filterX{0.0f, 0.0f, 0.0f},
      filterY{0.0f, 0.0f, 0.0f},
      odd(false),
      regionX(100),
      regionY(7) {
    clearMesh();
}

// The whole arrays, the last column and row included: at 500 x 100 junctions they are part of
// the tube.
void MeshCore::clearMesh() {
    std::memset(mesh, 0, sizeof mesh);
    std::memset(startState, 0, sizeof startState);
    std::memset(endState, 0, sizeof endState);
    std::memset(lowState, 0, sizeof lowState);
    std::memset(highState, 0, sizeof highState);
}

void MeshCore::setSampRate(float ratio, float hostRate) { sampRate = hostRate * ratio; }

double MeshCore::toJunctions(float metres) const {
    return static_cast<double>(metres) * static_cast<double>(sampRate) * SPACING_COEF;
}

void MeshCore::setDim(float length, float width) {
    const int x = saturatingRound(toJunctions(length));
    const int y = saturatingRound(toJunctions(width));
    dimX = x < 1 ? 1 : x > MESH_MAX_X ? MESH_MAX_X : x;
    dimY = y < 1 ? 1 : y > MESH_MAX_Y ? MESH_MAX_Y : y;
}

namespace {

// The gain of a first-order filter is largest at 0 Hz or at the Nyquist frequency, so bounding
// those two bounds it everywhere: a mesh whose boundaries are passive cannot grow.
void storePassive(float* filter, float b0, float b1, float a1) {
    constexpr double a1_limit = 0.999;
    const double b0d = std::isfinite(b0) ? b0 : 0.0;
    const double b1d = std::isfinite(b1) ? b1 : 0.0;
    const double a1d = std::isfinite(a1) ? std::clamp(static_cast<double>(a1), -a1_limit, a1_limit) : 0.0;
    const double gain = std::max(std::fabs(b0d + b1d) / (1.0 + a1d), std::fabs(b0d - b1d) / (1.0 - a1d));
    const double scale = gain > 1.0 ? 1.0 / gain : 1.0;
    filter[0] = static_cast<float>(b0d * scale);
    filter[1] = static_cast<float>(b1d * scale);
    filter[2] = static_cast<float>(a1d);
}

}  // namespace

void MeshCore::setFilterX(float b0, float b1, float a1) { storePassive(filterX, b0, b1, a1); }

void MeshCore::setFilterY(float b0, float b1, float a1) { storePassive(filterY, b0, b1, a1); }

float MeshCore::leftColumn(float& pos, int x) {
    const float last = static_cast<float>(x - 1);
    if (!(pos >= 0.0f)) pos = 0.0f;
    if (pos > last) pos = last;
    const float left = std::floor(pos);
    // The last column has no right neighbour: a position on it weighs the column before by 0.
    const float most = x >= 2 ? static_cast<float>(x - 2) : 0.0f;
    return left > most ? most : left;
}

float MeshCore::readAt(float pos, int x, int yc) const {
    const float l = leftColumn(pos, x);
    const int c = static_cast<int>(l);
    const double dl = l;
    const double dh = pos;
    const double v = (dl + 1.0 - dh) * static_cast<double>(mesh[c].value[yc]) +
                     (dh - dl) * static_cast<double>(mesh[c + 1].value[yc]);
    return static_cast<float>(v);
}

void MeshCore::enterRegion(int x, int y) {
    if (x == regionX && y == regionY) return;
    // The links the old region propagated go back to the even layout, which every other link
    // keeps, so that junctions leaving or joining the region keep their waves where they were.
    if (odd) {
        for (int i = 1; i <= regionX - 1; ++i) {
            for (int j = 1; j <= regionY - 2; ++j) std::swap(mesh[i - 1].port[0][j], mesh[i].port[3][j]);
        }
        for (int i = 1; i <= regionX - 2; ++i) {
            for (int j = 0; j <= regionY - 2; ++j) std::swap(mesh[i].port[1][j], mesh[i].port[2][j + 1]);
        }
        odd = false;
    }
    regionX = x;
    regionY = y;
}

float& MeshCore::sideInput(int c, int x, int y) {
    const int yc = y / 2;
    const bool propagated = y >= 2 && c >= 1 && c <= x - 2;
    return propagated && odd ? mesh[c].port[1][yc - 1] : mesh[c].port[2][yc];
}

void MeshCore::scatterAndPropagate(int x, int y) {
    const float fx[3] = {filterX[0], filterX[1], filterX[2]};
    const float fy[3] = {filterY[0], filterY[1], filterY[2]};
    const int inner = y - 2;  // rows 1 to y - 2, whose links along x are propagated
    // Ends of the tube. Their outer rows (the corners), and every row of a tube one column long,
    // are filtered too but exchange nothing.
    if (x >= 2 && inner > 0) {
        float* start = odd ? mesh[1].port[3] : mesh[0].port[0];
        float* end = odd ? mesh[x - 2].port[0] : mesh[x - 1].port[3];
        reflectRun(fx[0], fx[1], fx[2], start + 1, startState + 1, inner);
        reflectRun(fx[0], fx[1], fx[2], end + 1, endState[x - 1] + 1, inner);
    }
    const auto staleEnds = [&](int j) {
        reflect(fx, mesh[0].port[0][j], startState[j]);
        reflect(fx, mesh[x - 1].port[3][j], endState[x - 1][j]);
    };
    if (x < 2) {
        for (int j = 0; j < y; ++j) staleEnds(j);
    } else {
        staleEnds(0);
        if (y > 1) staleEnds(y - 1);
    }
    // Sides and interior, column by column. The sides' links are propagated from column 1 to
    // x - 2 when there are two rows; the corners, and every column of a tube one row wide, are
    // filtered but exchange nothing.
    float* high = highState[y - 1];
    const auto staleSides = [&](int i) {
        reflect(fy, mesh[i].port[1][0], lowState[i]);
        reflect(fy, mesh[i].port[2][y - 1], high[i]);
    };
    if (y < 2) {
        for (int i = 0; i < x; ++i) staleSides(i);
    } else {
        staleSides(0);
        if (x > 1) staleSides(x - 1);
    }
    if (y >= 2) {
        if (odd) {
            stepColumns<true>(mesh, x, y, fy, lowState, high);
        } else {
            stepColumns<false>(mesh, x, y, fy, lowState, high);
        }
    }
    odd = !odd;
}

}  // namespace korvel

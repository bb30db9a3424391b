// Waveguide-mesh core: boundary reflection filters, four-port scattering and propagation.
#include "mesh/mesh_core.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace korvel {

namespace {

// Transposed direct form II of (b0 + b1 z^-1) / (1 + a1 z^-1), single precision, each product
// rounded before it is summed.
inline float reflect(const float* c, float wave, float& state) {
    const float out = c[0] * wave + state;
    state = c[1] * wave - c[2] * out;
    return out;
}

}  // namespace

int saturatingRound(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::lround(value));
}

MeshCore::MeshCore() : dimX(100), dimY(7), sampRate(22050.0f), filterX{0.0f, 0.0f, 0.0f}, filterY{0.0f, 0.0f, 0.0f} {
    clearMesh();
}

// The whole arrays, the last column and row included: at 500 x 100 junctions they are part of
// the tube.
void MeshCore::clearMesh() {
    std::memset(waveIn, 0, sizeof waveIn);
    std::memset(waveOut, 0, sizeof waveOut);
    std::memset(filterState, 0, sizeof filterState);
    std::memset(junctionValue, 0, sizeof junctionValue);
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
    const double v = (dl + 1.0 - dh) * static_cast<double>(junctionValue[c][yc]) +
                     (dh - dl) * static_cast<double>(junctionValue[c + 1][yc]);
    return static_cast<float>(v);
}

void MeshCore::scatterAndPropagate(int x, int y) {
    const float fx[3] = {filterX[0], filterX[1], filterX[2]};
    const float fy[3] = {filterY[0], filterY[1], filterY[2]};
    // Ends of the tube, then its sides; corners are filtered by both and exchange nothing.
    for (int j = 0; j < y; ++j) {
        waveOut[0][0][j] = reflect(fx, waveIn[0][0][j], filterState[0][0][j]);
        waveOut[3][x - 1][j] = reflect(fx, waveIn[3][x - 1][j], filterState[3][x - 1][j]);
    }
    for (int i = 0; i < x; ++i) {
        waveOut[1][i][0] = reflect(fy, waveIn[1][i][0], filterState[1][i][0]);
        waveOut[2][i][y - 1] = reflect(fy, waveIn[2][i][y - 1], filterState[2][i][y - 1]);
    }
    for (int i = 1; i <= x - 2; ++i) {
        for (int j = 1; j <= y - 2; ++j) {
            const float w0 = waveIn[0][i][j];
            const float w1 = waveIn[1][i][j];
            const float w2 = waveIn[2][i][j];
            const float w3 = waveIn[3][i][j];
            const float v = 0.5f * (((w0 + w1) + w2) + w3);
            junctionValue[i][j] = v;
            waveOut[0][i][j] = v - w0;
            waveOut[1][i][j] = v - w1;
            waveOut[2][i][j] = v - w2;
            waveOut[3][i][j] = v - w3;
        }
    }
    for (int i = 1; i <= x - 1; ++i) {
        for (int j = 1; j <= y - 2; ++j) {
            waveIn[0][i - 1][j] = waveOut[3][i][j];
            waveIn[3][i][j] = waveOut[0][i - 1][j];
        }
    }
    for (int i = 1; i <= x - 2; ++i) {
        for (int j = 0; j <= y - 2; ++j) {
            waveIn[1][i][j] = waveOut[2][i][j + 1];
            waveIn[2][i][j + 1] = waveOut[1][i][j];
        }
    }
}

}  // namespace korvel

// The mesh as it was stepped before the in-place layout: thirteen arrays indexed [port][x][y] and
// three passes per step (walls and scattering, propagation along x, propagation along y). Kept
// as the reference the in-place layout is compared with, bit for bit.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/mesh_core.h"

namespace korvel::test {

// Each step writes the input into waveIn, turns waveIn into waveOut and junctionValue, reads the
// output from junctionValue, and leaves in waveIn what the next step starts from. The setters
// convert metres with the sampRate of that moment and nothing is converted again later, so
// setSampRate has to come before setDim and the position setters.
class three_pass_mesh {
public:
    // Both variants in one: sources written between two columns (static) or one input column
    // with a read position per step (moving).
    explicit three_pass_mesh(int sources) : state(std::make_unique<arrays>()), positions(sources, 5.0f) {
        std::memset(state.get(), 0, sizeof(arrays));
    }

    void setSampRate(float ratio, float hostRate) { sampRate = hostRate * ratio; }
    void setDim(float length, float width) {
        const int x = saturatingRound(toJunctions(length));
        const int y = saturatingRound(toJunctions(width));
        // Clamping keeps the loops inside the fixed arrays. The waves are not cleared, so a resize
        // carries on with whatever the cells hold.
        dimX = x < 1 ? 1 : x > MESH_MAX_X ? MESH_MAX_X : x;
        dimY = y < 1 ? 1 : y > MESH_MAX_Y ? MESH_MAX_Y : y;
    }
    void setFilterX(float b0, float b1, float a1) {
        filterX[0] = b0;
        filterX[1] = b1;
        filterX[2] = a1;
    }
    void setFilterY(float b0, float b1, float a1) {
        filterY[0] = b0;
        filterY[1] = b1;
        filterY[2] = a1;
    }
    void setPosSources(const float* p, int count) {
        // A short list leaves the remaining sources where they were, and surplus entries are
        // ignored.
        const int n = count < static_cast<int>(positions.size()) ? count : static_cast<int>(positions.size());
        for (int i = 0; i < n; ++i) positions[i] = static_cast<float>(toJunctions(p[i]));
    }
    void setPosList(float x) { listener = static_cast<float>(toJunctions(x)); }
    void setInputColumn(float x) { inputColumn = saturatingRound(toJunctions(x)); }

    float computeStill(const float* in) {
        const int x = dimX;
        const int y = dimY;
        const int yc = y / 2;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            float g = positions[i];
            const float fl = leftColumn(g, x);
            const int c = static_cast<int>(fl);
            const float f = g - fl;
            // The input replaces the wave arriving at port 2 instead of adding to it, so where two
            // sources share a cell the later one wins. A source at 3.25 puts 0.75 of its sample in
            // column 3 and 0.25 in column 4.
            state->waveIn[2][c][yc] = (1.0f - f) * in[i];
            state->waveIn[2][c + 1][yc] = f * in[i];
        }
        scatterAndPropagate(x, y);
        return readAt(listener, x, yc);
    }

    float computeMoving(float in, float pos) {
        const int x = dimX;
        const int y = dimY;
        const int yc = y / 2;
        // Clamped at every step, not in the setter, because dimX may change after the column was
        // set.
        const int column = inputColumn < 0 ? 0 : inputColumn > x - 1 ? x - 1 : inputColumn;
        state->waveIn[2][column][yc] = in;
        scatterAndPropagate(x, y);
        return readAt(pos, x, yc);
    }

private:
    struct arrays {
        float waveIn[4][MESH_MAX_X][MESH_MAX_Y];
        float waveOut[4][MESH_MAX_X][MESH_MAX_Y];
        float filterState[4][MESH_MAX_X][MESH_MAX_Y];
        float junctionValue[MESH_MAX_X][MESH_MAX_Y];
    };

    // First-order filter with one stored value per wall cell: out[n] = b0*in[n] + b1*in[n-1] -
    // a1*out[n-1]. With 0.9, 0.05, -0.1 and a single 1 as input, out is 0.9 and s becomes 0.05 +
    // 0.09 = 0.14, which is the next output.
    static float reflect(const float* c, float wave, float& s) {
        const float out = c[0] * wave + s;
        s = c[1] * wave - c[2] * out;
        return out;
    }
    double toJunctions(float metres) const {
        return static_cast<double>(metres) * static_cast<double>(sampRate) * SPACING_COEF;
    }
    static float leftColumn(float& pos, int x) {
        const float last = static_cast<float>(x - 1);
        // Written as a negated comparison so that NaN also goes to 0. The clamped value returns
        // through the reference, and callers take their fraction from it.
        if (!(pos >= 0.0f)) pos = 0.0f;
        if (pos > last) pos = last;
        const float left = std::floor(pos);
        // Stops at x - 2 so that the column to the right is still in the mesh: with x = 10,
        // position 9 gives column 8 and a fraction of 1.
        const float most = x >= 2 ? static_cast<float>(x - 2) : 0.0f;
        return left > most ? most : left;
    }
    float readAt(float pos, int x, int yc) const {
        const float l = leftColumn(pos, x);
        const int c = static_cast<int>(l);
        const double dl = l;
        const double dh = pos;
        const double v = (dl + 1.0 - dh) * static_cast<double>(state->junctionValue[c][yc]) +
                         (dh - dl) * static_cast<double>(state->junctionValue[c + 1][yc]);
        return static_cast<float>(v);
    }

    void scatterAndPropagate(int x, int y) {
        arrays& a = *state;
        for (int j = 0; j < y; ++j) {
            a.waveOut[0][0][j] = reflect(filterX, a.waveIn[0][0][j], a.filterState[0][0][j]);
            a.waveOut[3][x - 1][j] = reflect(filterX, a.waveIn[3][x - 1][j], a.filterState[3][x - 1][j]);
        }
        for (int i = 0; i < x; ++i) {
            a.waveOut[1][i][0] = reflect(filterY, a.waveIn[1][i][0], a.filterState[1][i][0]);
            a.waveOut[2][i][y - 1] = reflect(filterY, a.waveIn[2][i][y - 1], a.filterState[2][i][y - 1]);
        }
        // Only inner cells scatter, and only here is junctionValue written, so a wall cell reads
        // as zero unless a larger size once had it inside.
        for (int i = 1; i <= x - 2; ++i) {
            for (int j = 1; j <= y - 2; ++j) {
                const float w0 = a.waveIn[0][i][j];
                const float w1 = a.waveIn[1][i][j];
                const float w2 = a.waveIn[2][i][j];
                const float w3 = a.waveIn[3][i][j];
                // Half the sum of four waves keeps their energy: 1, 0, 0, 0 gives v = 0.5 and
                // leaves as -0.5, 0.5, 0.5, 0.5. The order of the additions affects float
                // rounding, so it matters to an exact comparison.
                const float v = 0.5f * (((w0 + w1) + w2) + w3);
                a.junctionValue[i][j] = v;
                a.waveOut[0][i][j] = v - w0;
                a.waveOut[1][i][j] = v - w1;
                a.waveOut[2][i][j] = v - w2;
                a.waveOut[3][i][j] = v - w3;
            }
        }
        // Neighbours swap waves between ports 0 and 3. Reading only waveOut and writing only
        // waveIn makes the visiting order irrelevant, but scattering must be finished first.
        for (int i = 1; i <= x - 1; ++i) {
            for (int j = 1; j <= y - 2; ++j) {
                a.waveIn[0][i - 1][j] = a.waveOut[3][i][j];
                a.waveIn[3][i][j] = a.waveOut[0][i - 1][j];
            }
        }
        for (int i = 1; i <= x - 2; ++i) {
            for (int j = 0; j <= y - 2; ++j) {
                a.waveIn[1][i][j] = a.waveOut[2][i][j + 1];
                a.waveIn[2][i][j + 1] = a.waveOut[1][i][j];
            }
        }
    }

    std::unique_ptr<arrays> state;
    int dimX = 100;
    int dimY = 7;
    float sampRate = 22050.0f;
    float filterX[3] = {0.0f, 0.0f, 0.0f};
    float filterY[3] = {0.0f, 0.0f, 0.0f};
    // Held in junctions, fractions included, not metres; the constructor fixes the count, which is
    // also how many samples computeStill reads from its input.
    std::vector<float> positions;
    float listener = 5.0f;
    int inputColumn = 5;
};

}  // namespace korvel::test

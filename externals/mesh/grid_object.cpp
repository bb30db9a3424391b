// Shared signal base of the mesh objects: stepping at the mesh's rate and linear conversion back.
#include "grid_object.h"

#include <cmath>
#include <cstddef>

#include "core/saturating.h"

namespace korvel {

namespace {

// The host may start audio with another block size than the one at creation, so the scratch
// holds the longest usual block: each block up to it is worked whole, a longer one in pieces.
constexpr int most_piece = 4096;

}  // namespace

grid_object::grid_object()
    : core(nullptr),
      hostRate(Samplerate()),
      resampler(nullptr),
      resampleData{},
      resampleError(0),
      // The mesh's own default rate is 22050 Hz; until a ratio arrives the block loop follows it,
      // within the bound on the ratio.
      downRatio(22050.0f / hostRate < static_cast<float>(max_down_ratio) ? 22050.0f / hostRate
                                                                         : static_cast<float>(max_down_ratio)),
      meshOut(nullptr),
      pieceLength(0),
      meshOutCapacity(0) {}

grid_object::~grid_object() {
    if (resampler != nullptr) resampler = src_delete(resampler);
    if (meshOut != nullptr) FreeMem(meshOut);
}

bool grid_object::open_converter() {
    resampler = src_new(SRC_LINEAR, 1, &resampleError);
    if (resampler == nullptr) post("\n\nError : src_new() failed : %s.\n\n", src_strerror(resampleError));
    return resampler != nullptr;
}

bool grid_object::make_scratch() {
    pieceLength = most_piece;
    meshOutCapacity = pieceLength * max_down_ratio;
    meshOut = static_cast<float*>(NewMem(sizeof(float) * static_cast<std::size_t>(meshOutCapacity)));
    return meshOut != nullptr;
}

int grid_object::work_piece(t_sample* const* in, t_sample* out, int start, int length, float ratio) {
    long m = korvel::saturating_trunc<long>(static_cast<float>(length) * ratio);
    if (m < 0) m = 0;
    if (m > meshOutCapacity) m = meshOutCapacity;
    sample_pick pick{1, 1};
    if (ratio > 1.0f) {
        // More mesh steps than samples: each sample is held for the steps that fall on it.
        if (m > 0) pick = {length, m};
    } else {
        long step = korvel::saturating_trunc<long>(1.0 / static_cast<double>(ratio));
        // Both are truncated, so the last step's sample lies inside the piece; kept so under
        // rounding.
        if (m > 1 && step > (length - 1) / (m - 1)) step = (length - 1) / (m - 1);
        pick = {step, 1};
    }
    step_mesh(in, start, static_cast<int>(m), pick, ratio);

    // A wave that is not finite would stay in the lossless mesh for ever: that step's sample is
    // silenced and the mesh starts again from rest.
    bool poisoned = false;
    for (long k = 0; k < m; ++k) {
        if (!std::isfinite(meshOut[k])) {
            meshOut[k] = 0.0f;
            poisoned = true;
        }
    }
    if (poisoned) core->clearMesh();

    double src_ratio = 1.0 / static_cast<double>(ratio);
    // The converter checks its range but lets a NaN through; 0 gets its out-of-range error.
    if (std::isnan(src_ratio)) src_ratio = 0.0;
    resampleData.data_in = meshOut;
    resampleData.input_frames = m;
    resampleData.data_out = out;
    resampleData.output_frames = length;
    resampleData.src_ratio = src_ratio;
    resampleData.end_of_input = 0;
    resampleError = src_process(resampler, &resampleData);
    long made = resampleError == 0 ? resampleData.output_frames_gen : 0;
    if (made < 0) made = 0;
    // What the converter did not make this block is silence, not what the buffer held.
    for (long k = made; k < length; ++k) out[k] = 0.0f;
    return resampleError;
}

bool grid_object::m_ratio(flext_base_single* x, float ratio) {
    grid_object* g = static_cast<grid_object*>(x);
    if (ratio > static_cast<float>(max_down_ratio)) {
        post("%s: Downsampling ratio > %d!!! Forcing to %d.", g->thisName(), max_down_ratio, max_down_ratio);
        ratio = static_cast<float>(max_down_ratio);
    }
    g->core->setSampRate(ratio, g->hostRate);
    g->downRatio = ratio;
    return true;
}

bool grid_object::m_dim(flext_base_single* x, float length, float width) {
    static_cast<grid_object*>(x)->core->setDim(length, width);
    return true;
}

bool grid_object::m_filterX(flext_base_single* x, float b0, float b1, float a1) {
    static_cast<grid_object*>(x)->core->setFilterX(b0, b1, a1);
    return true;
}

bool grid_object::m_filterY(flext_base_single* x, float b0, float b1, float a1) {
    static_cast<grid_object*>(x)->core->setFilterY(b0, b1, a1);
    return true;
}

void grid_object::m_signal(int n, t_sample* const* in, t_sample* const* out) {
    // One ratio for the whole block, even when a message changes it meanwhile.
    const float ratio = downRatio;
    int failed = 0;
    for (int start = 0; start < n; start += pieceLength) {
        const int length = n - start < pieceLength ? n - start : pieceLength;
        const int error = work_piece(in, out[0] + start, start, length, ratio);
        if (error != 0) failed = error;
    }
    if (failed != 0) post("\n\nLine %d : %s\n", __LINE__, src_strerror(failed));
}

}  // namespace korvel

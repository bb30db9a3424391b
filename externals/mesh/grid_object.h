// Shared signal base of the mesh objects: the block loop at the mesh's rate and the conversion
// back to the host rate.
#pragma once

#include <samplerate.h>

#include "flext.h"
#include "mesh/mesh_core.h"

namespace korvel {

// The mesh objects bind their messages on the instance's own table, in their constructors.
class grid_object : public flext_dsp_single {
public:
    // Above 1 the mesh runs faster than the host, each input sample held for about `ratio` mesh
    // steps. The bound keeps the mesh steps of a 4096-sample block within the scratch made at
    // creation (128 KB); a larger ratio is taken as the bound, with a warning.
    static constexpr int max_down_ratio = 8;

    // What the messages of the handlers below mean, for the host's descriptions of both variants.
    static constexpr message_description ratio_message = {
        "float (the \"Downsampling ratio\" inlet)",
        "mesh steps per host sample; at most 8 (a larger ratio is taken as 8, with a warning); above 1 each input "
        "sample is held for the steps that fall on it"};
    static constexpr message_description dim_message = {"list length width (the \"Length and width\" inlet)",
                                                        "the mesh's length and width in metres"};
    static constexpr message_description listening_message = {"float (the \"Listening position\" inlet)",
                                                              "the listening position along the tube in metres"};
    static constexpr message_description filter_message = {
        "list b0 b1 a1 (the \"filterX\" and \"filterY\" inlets)",
        "coefficients of the mesh's boundary filters, held passive (a1 within 0.999, b0 and b1 scaled until the gain "
        "at 0 Hz and at Nyquist is at most 1)"};

    // Control thread. Takes the host rate and opens the converter (posting why when it cannot).
    grid_object();
    ~grid_object() override;

    // Audio thread; no allocation, posts only a failed conversion. Blocks longer than the
    // scratch (4096 samples) are worked as consecutive blocks of that length.
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override;

protected:
    // Control thread; allocates the mesh-output block, sized for the longest block worked whole.
    // Null's cause is posted by the caller.
    bool make_scratch();
    // Control thread; allocates. libsamplerate's linear converter, one channel; posts why when
    // there is none.
    bool open_converter();

    // Which sample of a piece the k-th mesh step takes: k * num / den.
    struct sample_pick {
        long num;
        long den;
        long at(long k) const { return k * num / den; }
    };
    // Audio thread; no allocation. m mesh steps fed from samples start + pick.at(k) of the
    // inputs, into meshOut, at the block's ratio; the mesh is one of the two variants.
    virtual void step_mesh(t_sample* const* in, int start, int m, sample_pick pick, float ratio) = 0;

    // Message handlers shared by both variants; the listening position's differs in kind.
    static bool m_ratio(flext_base_single* x, float ratio);
    static bool m_dim(flext_base_single* x, float length, float width);
    static bool m_filterX(flext_base_single* x, float b0, float b1, float a1);
    static bool m_filterY(flext_base_single* x, float b0, float b1, float a1);
    template <class T>
    static bool m_posList(flext_base_single* x, float position) {
        static_cast<T*>(x)->mesh->setPosList(position);
        return true;
    }

    MeshCore* core;  // the derived object's mesh, set when it has one

    float hostRate;
    SRC_STATE* resampler;
    SRC_DATA resampleData;
    int resampleError;
    float downRatio;
    float* meshOut;

private:
    // Returns the converter's error for this piece, 0 when none.
    int work_piece(t_sample* const* in, t_sample* out, int start, int length, float ratio);

    int pieceLength;
    int meshOutCapacity;
};

}  // namespace korvel

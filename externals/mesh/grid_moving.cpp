// grid_moving~: one sound source moving along a waveguide-mesh tube, heard at a fixed point of it.
#include "banner.h"
#include "flext.h"
#include "grid_object.h"
#include "mesh/moving_mesh.h"
#include "object_frame.h"

namespace korvel {

namespace {

// Drives a moving-source mesh from two signals, the audio and the source's position, and leaves
// its output in meshOut. The base class's m_signal cuts the host block into pieces and calls
// step_mesh for each, then converts the result back to the host rate. The base reaches the mesh
// through core and this class through mesh; both point to the one object owned here.
constexpr const char* grid_moving_name = "grid_moving~";

class grid_moving : public grid_object {
public:
    // What the messages mean, for the host's descriptions.
    static constexpr message_description messages[] = {
        {"signal (inlet 1)", "the source's position along the tube in metres, per sample"},
        ratio_message,
        dim_message,
        listening_message,
        filter_message,
    };

    // Control thread; allocates the mesh, the converter and the scratch block. Takes no arguments.
    grid_moving(int, t_atom*) : mesh(nullptr) {
        korvel::post_banner(grid_moving_name,
                            {"   %s: Spatialization (2D rectiliner mesh) for one moving sound source."});
        AddInlet(xlet_sig, 1, "audio in");
        AddInlet(xlet_sig, 1, "Source position in the tube");
        AddInlet(xlet_float, 1, "Downsampling ratio");
        AddInlet(xlet_list, 1, "Length and width of the mesh, im meters");
        AddInlet(xlet_float, 1, "Listening position in the tube");
        AddInlet(xlet_list, 1, "filterX coefficients");
        AddInlet(xlet_list, 1, "filterY coefficients");
        AddOutlet(xlet_sig, 1, "audio out");
        // Inlets count from 0 and the two signal inlets come first, so the ratio is inlet 2.
        AddMethod(2, sym_float, m_ratio);
        AddMethod(3, sym_list, m_dim);
        AddMethod(4, sym_float, m_posList<grid_moving>);
        AddMethod(5, sym_list, m_filterX);
        AddMethod(6, sym_list, m_filterY);

        mesh = new moving::Mesh;
        if (mesh == nullptr) {
            post_model_failure(grid_moving_name, "Mesh");
            return;
        }
        core = mesh;
        if (!open_converter()) return;
        if (!make_scratch()) {
            post_model_failure(grid_moving_name, "scratch block");
            return;
        }
        // Set only after each allocation has succeeded; an early return leaves created() false.
        complete = true;
        post("%s: External initialization completed.", grid_moving_name);
    }
    // The base destructor frees the converter and the scratch block but not core, so the mesh is
    // deleted once.
    ~grid_moving() override { delete mesh; }

    bool created() const { return complete; }

private:
    void step_mesh(t_sample* const* in, int start, int m, sample_pick pick, float ratio) override {
        // Positions are converted with the rate the block loop runs at, hostRate * ratio.
        const double perMetre = static_cast<double>(hostRate * ratio) * SPACING_COEF;
        for (int k = 0; k < m; ++k) {
            // One index serves both inputs, keeping audio and position paired. For 64 samples at
            // ratio 0.5, 32 steps read samples 0, 2, 4 up to 62; at ratio 2, 128 steps read each
            // sample twice.
            const long j = start + pick.at(k);
            const float pos = static_cast<float>(static_cast<double>(in[1][j]) * perMetre);
            meshOut[k] = mesh->computeSample(in[0][j], pos);
        }
    }

    // The handler template lives in the base but uses this class's private mesh.
    friend bool grid_object::m_posList<grid_moving>(flext_base_single*, float);

    moving::Mesh* mesh;
    bool complete = false;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void grid_moving_tilde_setup() {
    korvel::register_class<korvel::grid_moving, korvel::object_kind::signal>("grid_moving", "grid_moving~");
}

KORVEL_PLUGIN_MAIN() {
    grid_moving_tilde_setup();
    return 0;
}

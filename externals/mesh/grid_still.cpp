// grid_still~: several static sound sources in a waveguide-mesh tube, heard at one point of it.
#include <climits>

#include "banner.h"
#include "flext.h"
#include "grid_object.h"
#include "mesh/still_mesh.h"
#include "object_frame.h"

namespace korvel {

namespace {

constexpr const char* grid_still_name = "grid_still~";
// The object layer takes at most this many inlets; a source beyond it could never be fed.
constexpr int layer_inlets = 255;

// The layer has checked the one integer argument: the count of sources, held within int.
int requested_sources(int argc, t_atom* argv) {
    const t_atom_long n = argc > 0 ? atom_getlong(&argv[0]) : 0;
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

class grid_still : public grid_object {
public:
    // The creation-argument layout, for the host's descriptions.
    static constexpr argument_description arguments[] = {
        {"0", "sources", "int", "sources",
         "how many static sound sources the mesh holds: one signal inlet each, left of the control inlets",
         "1 to 255; below 1 the instance is refused (no signal inlet), above 255 the first 255 are kept with an "
         "error"},
    };
    static constexpr message_description messages[] = {
        {"list (the \"Positions of the sound sources\" inlet)",
         "the sources' positions along the tube in metres, source 0 first; missing ones keep theirs"},
        ratio_message,
        dim_message,
        listening_message,
        filter_message,
    };

    // Control thread; allocates the mesh, the converter and the scratch blocks.
    grid_still(int argc, t_atom* argv) : mesh(nullptr), stepInputs(nullptr), positions(nullptr) {
        const int n = requested_sources(argc, argv);
        korvel::post_banner(grid_still_name,
                            {"   %s: Spatialization (2D rectiliner mesh) for multiple static sound sources."});
        // One inlet more than the layer takes is enough for it to report the excess and keep the
        // first ones, as it would for all of them.
        const int signal_inlets = n < 0 ? 0 : n > layer_inlets ? layer_inlets + 1 : n;
        AddInlet(xlet_sig, signal_inlets, "audio in");
        AddInlet(xlet_float, 1, "Downsampling ratio");
        AddInlet(xlet_list, 1, "Length and width of the mesh, im meters");
        AddInlet(xlet_list, 1, "Positions of the sound sources in the tube");
        AddInlet(xlet_float, 1, "Listening position in the tube");
        AddInlet(xlet_list, 1, "filterX coefficients");
        AddInlet(xlet_list, 1, "filterY coefficients");
        AddOutlet(xlet_sig, 1, "audio out");
        AddMethod(signal_inlets, sym_float, m_ratio);
        AddMethod(signal_inlets + 1, sym_list, m_dim);
        AddMethod(signal_inlets + 2, sym_list, m_posSources);
        AddMethod(signal_inlets + 3, sym_float, m_posList<grid_still>);
        AddMethod(signal_inlets + 4, sym_list, m_filterX);
        AddMethod(signal_inlets + 5, sym_list, m_filterY);

        const int sources = n < 0 ? 0 : n > layer_inlets ? layer_inlets : n;
        mesh = new still::Mesh(sources);
        if (mesh == nullptr || !mesh->created()) {
            post_model_failure(grid_still_name, "Mesh");
            return;
        }
        core = mesh;
        if (!open_converter()) return;
        if (sources > 0) {
            stepInputs = static_cast<float*>(NewMem(sizeof(float) * static_cast<unsigned>(sources)));
            positions = static_cast<float*>(NewMem(sizeof(float) * static_cast<unsigned>(sources)));
        }
        if (!make_scratch() || (sources > 0 && (stepInputs == nullptr || positions == nullptr))) {
            post_model_failure(grid_still_name, "scratch block");
            return;
        }
        complete = true;
        post("%s: External initialization completed.", grid_still_name);
    }
    ~grid_still() override {
        delete mesh;
        if (stepInputs != nullptr) FreeMem(stepInputs);
        if (positions != nullptr) FreeMem(positions);
    }

    bool created() const { return complete; }

private:
    void step_mesh(t_sample* const* in, int start, int m, sample_pick pick, float) override {
        const int sources = mesh->sources();
        const int fed = sources < CntInSig() ? sources : CntInSig();
        for (int i = fed; i < sources; ++i) stepInputs[i] = 0.0f;
        for (int k = 0; k < m; ++k) {
            const long j = start + pick.at(k);
            for (int i = 0; i < fed; ++i) stepInputs[i] = in[i][j];
            meshOut[k] = mesh->computeSample(stepInputs);
        }
    }

    friend bool grid_object::m_posList<grid_still>(flext_base_single*, float);
    static grid_still* self(flext_base_single* x) { return static_cast<grid_still*>(x); }
    static bool m_posSources(flext_base_single* x, int argc, const t_atom* argv) {
        grid_still* g = self(x);
        const int count = argc < g->mesh->sources() ? argc : g->mesh->sources();
        for (int i = 0; i < count; ++i) g->positions[i] = atom_getfloat(&argv[i]);
        g->mesh->setPosSources(g->positions, count);
        return true;
    }

    still::Mesh* mesh;
    float* stepInputs;  // one step's source samples, for the audio thread
    float* positions;   // a positions list in metres, for the message handler
    bool complete = false;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void grid_still_tilde_setup() {
    korvel::register_class<korvel::grid_still, korvel::object_kind::signal, A_LONG>("grid_still", "grid_still~");
}

KORVEL_PLUGIN_MAIN() {
    grid_still_tilde_setup();
    return 0;
}

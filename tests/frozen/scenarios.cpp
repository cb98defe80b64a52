// The matrix of frozen scenarios. Every scenario's name is derived from its
// fields, so the digest file names what each line covers.
#include "frozen/scenarios.h"

namespace frozen {

// The name is both the key in the digest file and the test's name, so it must be unique and hold
// only letters, digits and underscores. Changing how it is built orphans recorded lines. The frame
// count is not part of it.
std::string Scenario::name() const {
    if (kind == Kind::Detector) {
        std::string n = "vad_r" + std::to_string(rate) + "_p" + std::to_string(vad_points);
        n += vad_channels == 1 ? "_mono" : "_stereo";
        // A sensitivity of -1 is spelled out, since a minus sign is not allowed in a test name.
        n += vad_sensitivity < 0 ? std::string("_sdefault") : "_s" + std::to_string(vad_sensitivity);
        return n;
    }
    // Indexed by the value of Layout, so the order must follow the enum.
    static const char *const kLayouts[] = {"line", "circle", "arb"};
    if (kind == Kind::DirectionFinder) {
        std::string n = "doa_r" + std::to_string(rate) + "_" + kLayouts[static_cast<int>(layout)];
        if ((script & kReset) != 0) n += "_reset";
        return n;
    }
    // Optional parts appear only for fields that differ from their defaults, in this fixed order.
    // Mode 3 at 32000 on a circle with the detector and all three scripts becomes
    // "m3_r32000_circle_vad1_moving_setters_reset".
    std::string n = "m" + std::to_string(mode) + "_r" + std::to_string(rate) + "_" +
                    kLayouts[static_cast<int>(layout)];
    if (intensity >= 0) n += "_i" + std::to_string(intensity);
    if (vad_enable != 0) n += "_vad1";
    if (noise_estimation != 0) n += "_ne1";
    if (pf_flow >= 0) n += "_pf" + std::to_string(pf_flow);
    if (calibration) n += "_cal";
    if (dynamic_loading) n += "_dyn";
    if (tuned_config) n += "_tuned";
    if ((script & kMovingLook) != 0) n += "_moving";
    if ((script & kSetters) != 0) n += "_setters";
    if ((script & kReset) != 0) n += "_reset";
    return n;
}

namespace {

Scenario bf(uint32_t mode, int32_t rate, Layout layout = Layout::Line) {
    Scenario s;
    s.mode = mode;
    s.rate = rate;
    s.layout = layout;
    return s;
}

// Sensitivity comes before channels and points. The 40000 frames go about 59 times through the
// detector's material, whose round is 14 segments of 48 frames, or 672 frames.
Scenario vad(int32_t rate, int32_t sensitivity, int32_t channels = 1, int32_t points = 128) {
    Scenario s;
    s.kind = Kind::Detector;
    s.frames = 40000;
    s.rate = rate;
    s.vad_sensitivity = sensitivity;
    s.vad_channels = channels;
    s.vad_points = points;
    return s;
}

Scenario finder(int32_t rate, Layout layout, unsigned script = kSteady) {
    Scenario s;
    s.kind = Kind::DirectionFinder;
    s.rate = rate;
    s.layout = layout;
    s.script = script;
    return s;
}

std::vector<Scenario> build() {
    std::vector<Scenario> t;
    // Takes the scenario by value, so each entry is a copy. The order of the table sets the order
    // of the tests but not their digests, which are looked up by name.
    auto add = [&t](Scenario s) { t.push_back(s); };

    // Every working mode at every rate, and the refused ones.
    for (int32_t rate : {8000, 16000, 32000, 48000}) {
        for (uint32_t mode : {0u, 1u, 3u}) add(bf(mode, rate));
    }
    add(bf(2, 16000));
    add(bf(4, 16000));
    add(bf(4, 48000));
    add(bf(2, 8000, Layout::Circle));

    // Layouts.
    for (uint32_t mode : {0u, 1u, 3u}) add(bf(mode, 16000, Layout::Circle));
    for (uint32_t mode : {0u, 1u, 3u}) add(bf(mode, 16000, Layout::Arbitrary));
    add(bf(3, 48000, Layout::Arbitrary));
    add(bf(0, 32000, Layout::Circle));

    // Intensities (mode 1 only stores it).
    for (int32_t i = 0; i <= 4; ++i) {
        // Intensity 0 is not the same as leaving it out: it makes the call and adds "_i0" to the
        // name, while the default of -1 does neither.
        Scenario m0 = bf(0, 16000);
        m0.intensity = i;
        add(m0);
        Scenario m3 = bf(3, 16000);
        m3.intensity = i;
        add(m3);
    }
    {
        Scenario s = bf(1, 16000);
        s.intensity = 3;
        add(s);
    }

    // The detector inside the beamformer, and the second noise estimation.
    for (uint32_t mode : {0u, 3u}) {
        for (int32_t rate : {8000, 16000, 48000}) {
            Scenario s = bf(mode, rate);
            s.vad_enable = 1;
            add(s);
        }
        Scenario ne = bf(mode, 16000);
        ne.noise_estimation = 1;
        add(ne);
        // Covers the 32000 rate that the loop above leaves out, with both switches on and another
        // layout.
        Scenario both = bf(mode, 32000, Layout::Circle);
        both.noise_estimation = 1;
        both.vad_enable = 1;
        add(both);
    }
    {
        Scenario s = bf(3, 48000);
        s.intensity = 4;
        s.vad_enable = 1;
        add(s);
    }

    // Post-filter flow, calibration, band table, tuned configuration.
    for (int32_t rate : {16000, 48000}) {
        Scenario s = bf(3, rate);
        // Zero is an explicit setting here: the call is made and the name gets "_pf0".
        s.pf_flow = 0;
        add(s);
    }
    {
        Scenario s = bf(4, 16000);
        s.pf_flow = 0;
        add(s);
    }
    for (uint32_t mode : {0u, 3u}) {
        Scenario cal = bf(mode, 16000);
        cal.calibration = true;
        add(cal);
        // Mode 0 runs the band table at 16000 and mode 3 at 32000, so two rates are covered
        // without doubling the entries.
        Scenario dyn = bf(mode, mode == 0 ? 16000 : 32000);
        dyn.dynamic_loading = true;
        add(dyn);
        Scenario tuned = bf(mode, 16000);
        tuned.tuned_config = true;
        add(tuned);
    }
    {
        Scenario s = bf(0, 8000, Layout::Circle);
        s.calibration = true;
        s.noise_estimation = 1;
        add(s);
    }
    {
        Scenario s = bf(1, 48000, Layout::Arbitrary);
        s.calibration = true;
        s.dynamic_loading = true;
        add(s);
    }

    // Scripts: a moving look direction, setters and resets between frames.
    for (uint32_t mode : {0u, 1u, 3u}) {
        Scenario moving = bf(mode, 16000);
        moving.script = kMovingLook;
        add(moving);
        Scenario setters = bf(mode, 16000);
        setters.script = kSetters;
        add(setters);
        // Mode 3 resets at 48000, modes 0 and 1 at 16000.
        Scenario reset = bf(mode, mode == 3 ? 48000 : 16000);
        reset.script = kReset;
        add(reset);
    }
    {
        Scenario s = bf(3, 32000, Layout::Circle);
        // All three scripts together: setters and resets act before a frame, then the moving look
        // angle is passed with it.
        s.script = kMovingLook | kSetters | kReset;
        s.vad_enable = 1;
        add(s);
    }
    {
        Scenario s = bf(0, 8000, Layout::Arbitrary);
        s.script = kMovingLook | kSetters;
        add(s);
    }

    // The direction finder: every rate and layout, and Reset and refused
    // set-ups between frames.
    for (int32_t rate : {8000, 16000, 32000, 48000}) {
        for (Layout layout : {Layout::Line, Layout::Circle, Layout::Arbitrary}) add(finder(rate, layout));
    }
    add(finder(16000, Layout::Circle, kReset));
    add(finder(48000, Layout::Line, kReset));

    // The detector alone.
    for (int32_t rate : {8000, 16000}) {
        // Here -1 leaves out the OvnVad_Config call, so the detector's own default is digested
        // beside the explicit values. With the two lines below, each rate gets six scenarios.
        for (int32_t sensitivity : {-1, 0, 1, 2}) add(vad(rate, sensitivity));
        add(vad(rate, 1, 2));
        // Mono frames of 80 samples, which last 10 ms at 8000 and 5 ms at 16000.
        add(vad(rate, 2, 1, 80));
    }
    return t;
}

} // namespace

// The table is built on the first call and kept until the program ends, so the reference stays
// valid and callers in other files do not depend on the order of static initialisation.
const std::vector<Scenario> &scenarios() {
    static const std::vector<Scenario> table = build();
    return table;
}

} // namespace frozen

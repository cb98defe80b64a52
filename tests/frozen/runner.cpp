/*
 * Drives the beamformer, the detector or the direction finder over generated material and folds
 * what the calls return into an FNV-1a digest. run_scenario redirects standard output, picks the
 * driver for the scenario's kind, and then hashes that driver's digest together with the captured
 * text. Each driver owns its handle buffer and its Material, and asks for frames in ascending
 * order because Material keeps a running sample index. The hash depends on the order of the values
 * as well as on the values, so adding, dropping or moving a call or a hashed field changes the
 * recorded digests.
 */
#include "frozen/runner.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "frozen/fnv.h"
#include "frozen/material.h"
#include "ovnaudio.h"

namespace frozen {
namespace {

constexpr int kFrame = 128;

// Standard output goes to a temporary file while a scenario runs; its text
// becomes part of the digest.
class StdoutToFile {
public:
    // Text already buffered is flushed first, or it would land in the temporary file and so in the
    // digest. The dup keeps the real descriptor for restore(). If either the file or the dup
    // fails, descriptor 1 is left as it is.
    StdoutToFile() {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = dup(1);
        if (file_ != nullptr && saved_ >= 0) dup2(fileno(file_), 1);
    }
    ~StdoutToFile() { restore(); }
    std::string finish() {
        restore();
        std::string text;
        if (file_ != nullptr) {
            // Writes through descriptor 1 moved the file offset that file_ shares with it, so
            // reading has to go back to the start.
            std::rewind(file_);
            char chunk[4096];
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
            std::fclose(file_);
            file_ = nullptr;
        }
        return text;
    }

private:
    // The flush comes before the switch, or text still in the stdio buffer would go to the real
    // output and be absent from the digest. Setting saved_ to -1 lets finish() and the destructor
    // both call this; the second call only flushes.
    void restore() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
        }
    }
    std::FILE *file_ = nullptr;
    int saved_ = -1;
};

BfArbitraryShape arbitrary_shape() { return BfArbitraryShape{0.0f, 0.0f, 5.0f, 0.0f, 4.0f, 3.5f, 0.5f, 4.0f}; }

BfConfig scenario_config(const Scenario &s) {
    BfConfig c{0, -20, s.noise_estimation, 0.7f, s.vad_enable, 10};
    if (s.tuned_config) {
        c.temperature = 31;
        c.noise_threshold_db = -35;
        c.output_gain = 1.05f;
        c.diagonal_loading = 47;
    }
    return c;
}

class BeamformerRun {
public:
    // The byte size is rounded up to 8-byte words, plus one spare word: 20 bytes give 27 / 8 + 1 =
    // 4 words. The uint64_t elements also give the handle 8-byte alignment. The scenario is held
    // by reference and must outlive the run.
    explicit BeamformerRun(const Scenario &s)
        : s_(s), buffer_((OvnBf_GetBufferSize() + 7) / 8 + 1, 0), init_{kFrame, s.rate, 4.0f, 4} {}

    uint64_t run() {
        handle_ = OvnBf_Init(buffer_.data(), &init_);
        // Only whether the handle equals the buffer is hashed; the address itself differs between
        // runs.
        d_.byte(handle_ == buffer_.data() ? 1 : 0);
        // The set-up has to precede record_positions, because the material's delays are computed
        // from the positions the handle reports for the chosen layout. The material is built once,
        // so a later change of shape does not move its microphones.
        set_up();
        float positions[4][2];
        record_positions(positions);
        Material material(s_.rate, positions, 7u + s_.mode);
        std::vector<int16_t> in(4 * kFrame), out(kFrame);
        for (int f = 0; f < s_.frames; ++f) {
            between_frames(f);
            material.frame(f, in.data());
            const float look = look_angle(f);
            // The call gets a copy through a pointer, and the copy is hashed afterwards, so an
            // angle it writes back counts too.
            float passed = look;
            d_.u32(OvnBf_Run(handle_, in.data(), out.data(), &passed));
            d_.samples(out.data(), kFrame);
            d_.f32(passed);
        }
        BfConfig c{};
        d_.u32(OvnBf_GetConfig(handle_, &c));
        digest_config(c);
        d_.u32(OvnBf_Free(handle_));
        return d_.h;
    }

private:
    // Step 0 gives -180, step 240 gives 0, step 480 gives 180 and step 959 gives -179.25. A full
    // sweep takes 960 frames, and multiples of 0.75 in this range are exact in a float.
    float look_angle(int f) const {
        if ((s_.script & kMovingLook) == 0) return 10.0f;
        // Sweeps -180 .. 180 and back, in steps of 0.75 degrees.
        const int step = f % 960;
        return -180.0f + 0.75f * static_cast<float>(step < 480 ? step : 960 - step);
    }

    // Hashed field by field rather than as raw memory, so padding and layout of the record cannot
    // reach the digest.
    void digest_config(const BfConfig &c) {
        d_.u32(c.temperature);
        d_.i32(c.noise_threshold_db);
        d_.u32(c.Noise_estimation);
        d_.f32(c.output_gain);
        d_.u32(c.vad_enable);
        d_.i32(c.diagonal_loading);
    }

    // Takes the record by value, so the write-back stays in this copy. The code is returned for
    // setter(), which schedules a new set-up on a refusal.
    uint32_t set_config(BfConfig c) {
        const uint32_t code = OvnBf_SetConfig(handle_, &c);
        d_.u32(code);
        digest_config(c);  // the call writes the clamped values back
        return code;
    }

    void set_shape(Layout layout) {
        if (layout == Layout::Arbitrary) {
            const BfArbitraryShape shape = arbitrary_shape();
            d_.u32(OvnBf_SetArbitraryShape(handle_, &shape));
        } else {
            d_.u32(OvnBf_SetShape(handle_, layout == Layout::Circle ? 1u : 0u));
        }
    }

    // Runs at the start, after resets and refusals, and as every tenth setter. An intensity or
    // flow of -1 and a false flag make no call and add nothing to the digest.
    void set_up() {
        set_config(scenario_config(s_));
        set_shape(s_.layout);
        d_.u32(OvnBf_SetMode(handle_, s_.mode, 10.0f));
        if (s_.intensity >= 0) d_.u32(OvnBf_SetAdaptiveIntensity(handle_, static_cast<uint32_t>(s_.intensity)));
        if (s_.pf_flow >= 0) d_.u32(OvnBf_SetPfFlow(handle_, static_cast<uint32_t>(s_.pf_flow)));
        if (s_.calibration) d_.u32(OvnBf_SetCalibration(handle_, 1));
        if (s_.dynamic_loading) {
            const int32_t edges[6] = {4, 20, 41, 70, 99, 120};
            const int32_t intensities[7] = {30, 5, 1, 2, 8, 60, 400};
            d_.u32(OvnBf_DynamicLoading(handle_, edges, intensities, 1));
        }
    }

    // Hashes all twelve coordinates but hands back only x and y, which are what Material takes.
    void record_positions(float positions[4][2]) {
        BfArrayPosition p{};
        d_.u32(OvnBf_GetArrayPosition(handle_, &p));
        const float all[12] = {p.x0, p.y0, p.z0, p.x1, p.y1, p.z1, p.x2, p.y2, p.z2, p.x3, p.y3, p.z3};
        for (float v : all) d_.f32(v);
        for (int m = 0; m < 4; ++m) {
            positions[m][0] = all[3 * m];
            positions[m][1] = all[3 * m + 1];
        }
    }

    // Setters fall on frames 36, 73, 110 and so on, resets on 149, 299 and so on. Both run before
    // the frame is processed. They would first meet at frame 5549, beyond the 1296 frames of a
    // beamformer scenario. A refusal at frame 776 leaves frames 776 to 778 to run before the
    // set-up at 779.
    void between_frames(int f) {
        if ((s_.script & kSetters) != 0 && f % 37 == 36) setter(f / 37, f);
        if ((s_.script & kReset) != 0 && f % 150 == 149) reset(f / 150, f);
        // After a reset (or a refused configuration) the handle runs three
        // frames unconfigured, which are refused, then it is set up again.
        if (reset_at_ >= 0 && f == reset_at_ + 3) {
            set_up();
            reset_at_ = -1;
        }
    }

    // With k counting resets from 0, odd ones try the refused record first, and multiples of three
    // set up at once. So k = 1 is refused, reset and then waits, while k = 3 is refused, reset and
    // set up straight away.
    void reset(int k, int f) {
        if (k % 2 == 1) {
            // A record the call refuses first; then the good one.
            BfInit bad = init_;
            bad.sample_rate = 11025;
            d_.byte(OvnBf_Reset(buffer_.data(), &bad) == nullptr ? 0 : 1);
        }
        handle_ = OvnBf_Reset(buffer_.data(), &init_);
        d_.byte(handle_ == buffer_.data() ? 1 : 0);
        // The null result has been hashed by now; going back to the buffer lets the following
        // calls still receive a pointer.
        if (handle_ == nullptr) handle_ = buffer_.data();
        if (k % 3 == 0) {
            set_up();  // straight away
        } else {
            reset_at_ = f;
        }
    }

    // One setter per call, cycling through all of them with valid and
    // refused values; the scenario's own set-up comes back every tenth.
    void setter(int k, int f) {
        // Within one case the last digit of k is fixed, so v / 10 counts the rounds: case 0 sees v
        // = 0, 10, 20, 30, and v / 10 % 3 steps through 0, 1, 2, 0. For v = 20, case 0 sets
        // temperature 140 % 45 = 5 and threshold -5 - 80 = -85. With 1296 frames k ends at 34.
        const uint32_t v = static_cast<uint32_t>(k);
        switch (k % 10) {
        case 0: {
            BfConfig c = scenario_config(s_);
            c.temperature = v * 7 % 45;
            c.noise_threshold_db = -5 - static_cast<int32_t>(v * 13 % 90);  // some below the clamp
            c.Noise_estimation = v / 10 % 3;                                   // 2 is refused
            c.output_gain = 0.25f * static_cast<float>(v % 6);
            c.vad_enable = v / 20 % 2;
            c.diagonal_loading = static_cast<int32_t>(v * 29 % 130);          // clamped at both ends
            if (set_config(c) != OVNBF_OK) reset_at_ = f;  // refused: set up again three frames on
            d_.u32(OvnBf_SetMode(handle_, s_.mode, 10.0f));
            break;
        }
        case 1: d_.u32(OvnBf_SetMode(handle_, v / 10 % 2 == 0 ? 2u : 4u, 0.0f)); break;  // refused, stays stored
        // Brings back the scenario's mode 37 frames after case 1 changed it, with a look angle of
        // -28, -18, -8 and 2 over the rounds.
        case 2: d_.u32(OvnBf_SetMode(handle_, s_.mode, -30.0f + static_cast<float>(v))); break;
        case 3: d_.u32(OvnBf_SetAdaptiveIntensity(handle_, v / 10 % 6)); break;  // 5 is refused
        case 4: d_.u32(OvnBf_SetPfFlow(handle_, v / 10 % 3)); break;             // 2 is refused
        case 5: d_.u32(OvnBf_SetCalibration(handle_, v / 10 % 3)); break;        // 2 is refused
        case 6: {
            const int32_t edges[6] = {static_cast<int32_t>(1 + v % 5), 30, 50, 80, 100, 128};
            // The repeated 10 breaks the strictly ascending order that the other table keeps.
            const int32_t bad_edges[6] = {10, 10, 50, 80, 100, 128};
            const int32_t intensities[7] = {2, 900, 3, 1, 40, 7, static_cast<int32_t>(1 + v % 1000)};
            d_.u32(OvnBf_DynamicLoading(handle_, v / 10 % 2 == 0 ? edges : bad_edges, intensities, v / 20 % 2));
            break;
        }
        case 7: {
            const Layout layouts[] = {Layout::Line, Layout::Circle, Layout::Arbitrary};
            set_shape(layouts[v / 10 % 3]);
            d_.u32(OvnBf_SetMode(handle_, s_.mode, 10.0f));
            break;
        }
        case 8: {
            BfConfig c{};
            d_.u32(OvnBf_GetConfig(handle_, &c));
            digest_config(c);
            float positions[4][2];
            record_positions(positions);
            break;
        }
        default:
            set_up();
            break;
        }
    }

    const Scenario &s_;
    std::vector<uint64_t> buffer_;
    BfInit init_;
    void *handle_ = nullptr;
    Fnv1a d_;
    int reset_at_ = -1;  // frame of a reset or refusal whose set-up is still to come
};

uint64_t run_detector(const Scenario &s) {
    Fnv1a d;
    std::vector<uint64_t> buffer((OvnVad_GetBufferSize() + 7) / 8 + 1, 0);
    const VadInit init{s.vad_points, s.vad_channels, s.rate};
    void *h = OvnVad_Init(buffer.data(), &init);
    d.byte(h == buffer.data() ? 1 : 0);
    if (s.vad_sensitivity >= 0) {
        const VadConfig c{3, static_cast<uint32_t>(s.vad_sensitivity)};
        d.i32(OvnVad_Config(h, &c));
    }
    d.i32(OvnVad_SetMode(h, 1));
    const float positions[4][2] = {{-6.0f, 0.0f}, {-2.0f, 0.0f}, {2.0f, 0.0f}, {6.0f, 0.0f}};
    Material material(s.rate, positions, 11u + static_cast<uint32_t>(s.vad_points));
    // Sized for stereo; a mono scenario fills and passes only the first half.
    std::vector<int16_t> frame(2 * static_cast<std::size_t>(s.vad_points));
    for (int f = 0; f < s.frames; ++f) {
        material.detector_frame(f, s.vad_points, s.vad_channels, frame.data());
        d.i32(OvnVad_Run(h, frame.data()));
    }
    return d.h;
}

// The finder over the material: every result field of every frame, and the
// codes of the calls. The material is laid out for the positions the finder
// holds (line 4 cm apart, circle of 6 cm, or the arbitrary shape re-centred).
uint64_t run_finder(const Scenario &s) {
    Fnv1a d;
    std::vector<uint64_t> buffer((OvnDoa_GetBufferSize() + 7) / 8 + 1, 0);
    const bool line = s.layout == Layout::Line;
    const BfInit init{128, s.rate, line ? 4.0f : 6.0f, 4};
    const BfArbitraryShape shape = arbitrary_shape();
    const uint32_t geometry = s.layout == Layout::Line ? OVNDOA_GEOMETRY_LINE
                              : s.layout == Layout::Circle ? OVNDOA_GEOMETRY_CIRCLE
                                                           : OVNDOA_GEOMETRY_POSITIONS;
    float positions[4][2] = {{-6.0f, 0.0f}, {-2.0f, 0.0f}, {2.0f, 0.0f}, {6.0f, 0.0f}};
    if (s.layout == Layout::Circle) {
        // Radius 3 around the origin, so opposite microphones are 6 cm apart, matching the 6.0f in
        // init.
        const float circle[4][2] = {{-3.0f, 0.0f}, {0.0f, 3.0f}, {3.0f, 0.0f}, {0.0f, -3.0f}};
        for (int m = 0; m < 4; ++m) positions[m][0] = circle[m][0], positions[m][1] = circle[m][1];
    } else if (s.layout == Layout::Arbitrary) {
        const float x[4] = {shape.x0, shape.x1, shape.x2, shape.x3};
        const float y[4] = {shape.y0, shape.y1, shape.y2, shape.y3};
        const float cx = (((x[0] + x[1]) + x[2]) + x[3]) * 0.25f, cy = (((y[0] + y[1]) + y[2]) + y[3]) * 0.25f;
        for (int m = 0; m < 4; ++m) positions[m][0] = x[m] - cx, positions[m][1] = y[m] - cy;
    }
    d.u32(OvnDoa_Init(buffer.data(), &init, geometry, &shape, 20));
    Material material(s.rate, positions, 23u + static_cast<uint32_t>(s.rate / 8000));
    std::vector<int16_t> in(kFrame * 4);
    for (int f = 0; f < s.frames; ++f) {
        if ((s.script & kReset) != 0 && f % 150 == 149) {
            if ((f / 150) % 2 == 0) {
                d.u32(OvnDoa_Reset(buffer.data()));
            } else {
                // A refused set-up leaves no handle; the frame after it is refused too.
                const BfInit bad{128, 44100, 4.0f, 4};
                d.u32(OvnDoa_Init(buffer.data(), &bad, geometry, &shape, 20));
                DoaResult r{};
                // The samples are still those of the previous frame, so this extra call does not
                // advance the material.
                d.u32(OvnDoa_Run(buffer.data(), in.data(), &r));
                d.u32(OvnDoa_Init(buffer.data(), &init, geometry, &shape, 20));
            }
        }
        material.frame(f, in.data());
        // Cleared for each frame, so a field the call leaves unwritten hashes as zero and not as
        // the previous frame's value.
        DoaResult r{};
        d.u32(OvnDoa_Run(buffer.data(), in.data(), &r));
        d.f32(r.angle);
        d.f32(r.confidence);
        d.f32(r.frame_angle);
        d.i32(r.speech);
    }
    return d.h;
}

} // namespace

// Descriptor 1 belongs to the whole process, so scenarios must not run on several threads at once.
// The driver's digest goes in as two halves, low one first, followed by the text. The beamformer
// run is destroyed before finish() reads the capture.
uint64_t run_scenario(const Scenario &s) {
    StdoutToFile capture;
    Fnv1a d;
    uint64_t result = 0;
    if (s.kind == Kind::Detector) {
        result = run_detector(s);
    } else if (s.kind == Kind::DirectionFinder) {
        result = run_finder(s);
    } else {
        BeamformerRun run(s);
        result = run.run();
    }
    d.u32(static_cast<uint32_t>(result));
    d.u32(static_cast<uint32_t>(result >> 32));
    d.text(capture.finish());
    return d.h;
}

} // namespace frozen

// Fuzz target for the beamformer and direction-finder calls. The input
// chooses a sequence of calls, every exported OvnBf_* and OvnDoa_* call and
// OvnAudio_SetDiagnosticSink included, with arguments drawn from the bytes:
// valid, boundary and arbitrary values, null pointers for every pointer
// argument, angles and distances that are NaN or infinite, frames of any
// content. Everything runs on one working buffer with guard bytes on both
// sides. Besides the sanitizers, the target aborts when
//   - a guard byte or a buffer that is not a handle changes,
//   - a call allocates or releases memory,
//   - a call returns a code it does not document,
//   - a refused OvnBf_Run touches the output,
//   - a refused call on a null or foreign handle reports success,
//   - a refused OvnDoa_Run touches its result, or an accepted one gives a
//     field that is not finite or out of its range.
//   - a spacing, coordinate or gain that is not finite is accepted.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "ovnaudio.h"

namespace {

using fuzzsupport::GuardedBlock;
using fuzzsupport::no_alloc;
using fuzzsupport::pick_float;
using fuzzsupport::pick_i32;
using fuzzsupport::pick_u32;
using fuzzsupport::require;

// Turns each fuzzer input into a run of library calls and checks every result against a small
// model of what the call may answer. LLVMFuzzerTestOneInput refills the shared Session, then lets
// run_one_call draw one operation at a time from the bytes. Each op_ function draws its arguments,
// makes the call inside no_alloc, and compares the code with a table of allowed codes and with
// conditions that force a refusal. Handle state carries over from one operation to the next within
// an input, so the order of draws decides which states are reached. Session::check_memory runs
// after each operation, which ties a stray write to the call that made it.
constexpr uint32_t kBufferSize = 73356;
constexpr int kFrame = 128;
constexpr int kMics = 4;
constexpr unsigned char kForeignFill = 0x3C;
constexpr int16_t kOutputFill = 0x5A5A;

// Result codes by call. OvnBf_Run cannot return OVNBF_ERR_DUMP_OPEN here: the
// dump variables are unset.
constexpr uint32_t kCodesCommon[] = {OVNBF_OK, OVNBF_ERR_INVALID_HANDLE, OVNBF_ERR_NOT_INITIALISED};
// The OvnBf_ tables from here to kCodesRun hold just the codes a call adds to kCodesCommon;
// require_code consults both. A new result code in the library has to be entered here, or the
// target aborts on it as undocumented.
constexpr uint32_t kCodesSetConfig[] = {OVNBF_ERR_CONFIG_NULL,      OVNBF_ERR_NOISE_ESTIMATION,
                                        OVNBF_ERR_VAD_ENABLE,       OVNBF_ERR_OUTPUT_GAIN,
                                        OVNBF_ERR_SAMPLE_RATE,      OVNBF_ERR_POINT_NUMBER,
                                        OVNBF_ERR_MIC_NUM,          OVNBF_ERR_MIC_DISTANCE};
constexpr uint32_t kCodesGetConfig[] = {OVNBF_ERR_CONFIG_NULL};
constexpr uint32_t kCodesSetShape[] = {OVNBF_ERR_ARRAY_GEOMETRY};
constexpr uint32_t kCodesArbitrary[] = {OVNBF_ERR_CONFIG_NULL, OVNBF_ERR_ARRAY_GEOMETRY};
constexpr uint32_t kCodesPosition[] = {OVNBF_ERR_CONFIG_NULL, OVNBF_ERR_NO_GEOMETRY};
constexpr uint32_t kCodesSetMode[] = {OVNBF_ERR_NOT_CALLED, OVNBF_ERR_IN_PROGRESS, OVNBF_ERR_MODE};
constexpr uint32_t kCodesIntensity[] = {OVNBF_ERR_NOT_CALLED, OVNBF_ERR_IN_PROGRESS,
                                        OVNBF_ERR_INTENSITY};
constexpr uint32_t kCodesPfFlow[] = {OVNBF_ERR_NOT_CALLED, OVNBF_ERR_IN_PROGRESS, OVNBF_ERR_PF_FLOW};
constexpr uint32_t kCodesCalibration[] = {OVNBF_ERR_NOT_CALLED, OVNBF_ERR_IN_PROGRESS,
                                          OVNBF_ERR_CALIBRATION};
constexpr uint32_t kCodesLoading[] = {OVNBF_ERR_NOT_CALLED, OVNBF_ERR_IN_PROGRESS,
                                      OVNBF_ERR_DYNAMIC_LOADING};
constexpr uint32_t kCodesRun[] = {OVNBF_ERR_RUN_NULL, OVNBF_ERR_NOT_CALLED, OVNBF_ERR_IN_PROGRESS};
// Unlike the OvnBf_ tables, the two OvnDoa_ tables are complete and contain the success code
// themselves, because require_doa_code does not consult kCodesCommon.
constexpr uint32_t kCodesDoaInit[] = {OVNDOA_OK,
                                      OVNDOA_ERR_NULL,
                                      OVNDOA_ERR_POINT_NUMBER,
                                      OVNDOA_ERR_MIC_NUM,
                                      OVNDOA_ERR_SAMPLE_RATE,
                                      OVNDOA_ERR_ARRAY_GEOMETRY,
                                      OVNDOA_ERR_MIC_DISTANCE,
                                      OVNDOA_ERR_SHAPE,
                                      OVNDOA_ERR_TEMPERATURE};
constexpr uint32_t kCodesDoaUse[] = {OVNDOA_OK, OVNDOA_ERR_NULL, OVNDOA_ERR_INVALID_HANDLE};

// N is deduced from the array reference, so a table can grow without a length being kept in step.
// Passing a plain pointer would not compile.
template <size_t N>
bool is_one_of(uint32_t code, const uint32_t (&codes)[N]) {
    for (uint32_t c : codes) {
        if (c == code) return true;
    }
    return false;
}

// The call name and code are printed before the abort, since the failure message is the same for
// every call and would not tell them apart.
template <size_t N>
void require_code(uint32_t code, const uint32_t (&own)[N], const char *call) {
    if (is_one_of(code, kCodesCommon) || is_one_of(code, own)) return;
    std::fprintf(stderr, "%s returned 0x%08x\n", call, code);
    fuzzsupport::fail("undocumented result code");
}

// kWork says which buffer is passed, not that it holds a live handle. Until an Init succeeds it
// contains only the fill pattern, so calls on it may rightly be refused.
enum class HandleKind { kNull, kForeign, kWork };

// One instance serves all inputs of the process, so whatever must not leak from one input into the
// next has to be refilled at the top of LLVMFuzzerTestOneInput. The separate guarded blocks let
// check_memory name the buffer that was overrun.
struct Session {
    GuardedBlock work{kBufferSize};
    GuardedBlock foreign{kBufferSize};       // never initialised: not a handle
    GuardedBlock output{kFrame * sizeof(int16_t)};
    GuardedBlock doa{OvnDoa_GetBufferSize()};
    GuardedBlock doa_result{sizeof(DoaResult)};
    // doa_run_frame derives its angle limit from this value: 0 gives 90 degrees either way, any
    // other layout 180. It is written only when OvnDoa_Init succeeds, so a refused call leaves the
    // previous value.
    uint32_t doa_geometry = 0;               // of the last accepted OvnDoa_Init
    int16_t input[kFrame * kMics];
    uint32_t phase = 0;

    // Serves the beamformer calls. The direction-finder operations choose their pointer
    // themselves, because their working buffer is doa and not work.
    void *handle_of(HandleKind kind) {
        switch (kind) {
        case HandleKind::kNull: return nullptr;
        case HandleKind::kForeign: return foreign.data();
        default: return work.data();
        }
    }

    // The contents of work and doa are not compared, as the library may write there freely; just
    // their guards are. The foreign block must keep every byte, so even a write inside its bounds
    // is caught.
    void check_memory() {
        require(work.guards_intact(), "guard bytes of the working buffer changed");
        require(foreign.guards_intact(), "guard bytes of the foreign buffer changed");
        require(output.guards_intact(), "guard bytes of the output changed");
        require(doa.guards_intact(), "guard bytes of the direction finder's buffer changed");
        require(doa_result.guards_intact(), "guard bytes of the direction result changed");
        require(foreign.all_equal(kForeignFill), "a call wrote into a buffer that is not a handle");
    }
};

// Of the ten values, 0 gives null, 1 gives foreign and 2 to 9 give the working buffer, so about
// eight calls in ten get past the handle test. When the input has run out, the provider returns
// the lower bound, which here means a null handle.
HandleKind pick_handle(FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return HandleKind::kNull;
    case 1: return HandleKind::kForeign;
    default: return HandleKind::kWork;
    }
}

// A call on a null or foreign handle must be refused.
void require_refused_if_bad(HandleKind kind, uint32_t code, const char *call) {
    // Only success is treated as an error here; which refusal code came back is the business of
    // require_code. OvnBf_Free cannot use this helper, because op_free expects it to return
    // OVNBF_OK for a foreign buffer.
    if (kind == HandleKind::kWork || code != OVNBF_OK) return;
    std::fprintf(stderr, "%s accepted a %s handle\n", call,
                 kind == HandleKind::kNull ? "null" : "foreign");
    fuzzsupport::fail("a bad handle was accepted");
}

// One branch keeps every field to values that op_init does not count as a reason for refusal. The
// other draws around the accepted values, for example 120 to 136 around 128 points and 0 to 8
// around 4 microphones, so that a record is often wrong in just one or two fields.
BfInit pick_init(FuzzedDataProvider &in) {
    static const int32_t kRates[] = {8000, 16000, 32000, 48000};
    BfInit init;
    if (in.ConsumeBool()) {
        init.point_number = 128;
        init.sample_rate = in.PickValueInArray(kRates);
        init.microphone_distance = in.ConsumeFloatingPointInRange<float>(0.5f, 20.0f);
        init.mic_num = 4;
    } else {
        init.point_number = pick_i32(in, 120, 136);
        init.sample_rate = pick_i32(in, 7000, 50000);
        init.microphone_distance = pick_float(in, -10.0f, 50.0f);
        init.mic_num = pick_i32(in, 0, 8);
    }
    return init;
}

// The ranges overshoot on purpose of the checks in op_config: a threshold drawn from -100 to 10
// tests the limits -80 and 0, and a loading drawn from -5 to 300 tests the limits 1 and 100.
BfConfig pick_config(FuzzedDataProvider &in) {
    BfConfig cfg;
    cfg.temperature = pick_u32(in, 60);
    cfg.noise_threshold_db = pick_i32(in, -100, 10);
    cfg.Noise_estimation = pick_u32(in, 2);
    cfg.output_gain = pick_float(in, -0.5f, 4.0f);
    cfg.vad_enable = pick_u32(in, 2);
    cfg.diagonal_loading = pick_i32(in, -5, 300);
    return cfg;
}

// Init and Reset share one set of rules here. The test goes one way: a record known to be bad must
// give null, while a refusal of a good record is not reported. The opposite direction is covered
// by op_make_ready, which insists that valid values are accepted.
void op_init(Session &s, FuzzedDataProvider &in, bool reset) {
    void *buffer = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : s.work.data();
    BfInit init = pick_init(in);
    const BfInit *record = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &init;
    void *h = no_alloc([&] { return reset ? OvnBf_Reset(buffer, record) : OvnBf_Init(buffer, record); });
    require(h == nullptr || h == buffer, "Init/Reset returned neither null nor the buffer");
    if (buffer == nullptr || record == nullptr) require(h == nullptr, "Init accepted a null pointer");
    const bool rate_ok = init.sample_rate == 8000 || init.sample_rate == 16000 ||
                         init.sample_rate == 32000 || init.sample_rate == 48000;
    // The spacing is tested after scaling by 0.01, so a tiny positive value such as 1e-45 counts
    // as refused because the product rounds to zero. Writing the comparison as a negated "greater
    // than" also catches NaN, for which every ordered comparison is false. Infinity passes that
    // comparison and needs the separate isfinite test.
    if (record != nullptr && (init.point_number != 128 || init.mic_num != 4 || !rate_ok ||
                              !(init.microphone_distance * 0.01f > 0.0f) ||
                              !std::isfinite(init.microphone_distance))) {
        require(h == nullptr, "Init accepted a refused record");
    }
}

// Init, configuration and geometry with valid values: a short way into the
// states where frames are processed.
void op_make_ready(Session &s, FuzzedDataProvider &in) {
    static const int32_t kRates[] = {8000, 16000, 32000, 48000};
    BfInit init{128, in.PickValueInArray(kRates), in.ConsumeFloatingPointInRange<float>(1.0f, 10.0f), 4};
    void *h = no_alloc([&] { return OvnBf_Init(s.work.data(), &init); });
    require(h == s.work.data(), "Init refused a valid record");
    // Threshold and loading stay inside the limits checked in op_config and the switches are 0 or
    // 1, so a refusal is a failure here and not a possible answer.
    BfConfig cfg{static_cast<uint32_t>(in.ConsumeIntegralInRange<int>(0, 40)),
                 in.ConsumeIntegralInRange<int32_t>(-80, 0),
                 in.ConsumeIntegralInRange<uint32_t>(0, 1),
                 in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f),
                 in.ConsumeIntegralInRange<uint32_t>(0, 1),
                 in.ConsumeIntegralInRange<int32_t>(1, 100)};
    require(no_alloc([&] { return OvnBf_SetConfig(h, &cfg); }) == OVNBF_OK, "SetConfig refused a valid record");
    const uint32_t layout = in.ConsumeIntegralInRange<uint32_t>(0, 1);
    require(no_alloc([&] { return OvnBf_SetShape(h, layout); }) == OVNBF_OK, "SetShape refused a valid layout");
}

void op_free(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    const uint32_t code = no_alloc([&] { return OvnBf_Free(s.handle_of(kind)); });
    // Only null is refused. A working buffer that was never initialised, or was already freed,
    // must still give OVNBF_OK, so a double free of the handle is a legal sequence.
    require(code == (kind == HandleKind::kNull ? OVNBF_ERR_INVALID_HANDLE : OVNBF_OK),
            "Free returned an unexpected code");
    // Free tests no magic word and clears the flags of any buffer it gets;
    // the foreign buffer is laid anew for the calls that follow.
    if (kind == HandleKind::kForeign) s.foreign.fill(kForeignFill);
}

void op_version(FuzzedDataProvider &in) {
    uint16_t major = 0, minor = 0;
    uint16_t *pmajor = in.ConsumeBool() ? &major : nullptr;
    uint16_t *pminor = in.ConsumeBool() ? &minor : nullptr;
    require(no_alloc([&] { return OvnBf_GetAPIVersion(pmajor, pminor); }) == OVNBF_OK,
            "GetAPIVersion failed");
    // These numbers pin the API version at 1.4 and have to change together with the library's.
    // Either pointer may be null, and the call must still succeed and fill the other one.
    if (pmajor != nullptr) require(major == 1, "major version");
    if (pminor != nullptr) require(minor == 4, "minor version");
}

// Both directions draw a full random record first. For the getter this means that a success which
// left a field unwritten can show up as an out-of-range value, for instance a switch still holding
// 2.
void op_config(Session &s, FuzzedDataProvider &in, bool set) {
    const HandleKind kind = pick_handle(in);
    BfConfig cfg = pick_config(in);
    BfConfig *record = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : &cfg;
    void *h = s.handle_of(kind);
    if (set) {
        const uint32_t code = no_alloc([&] { return OvnBf_SetConfig(h, record); });
        require_code(code, kCodesSetConfig, "OvnBf_SetConfig");
        require_refused_if_bad(kind, code, "OvnBf_SetConfig");
        if (record == nullptr) require(code != OVNBF_OK, "SetConfig accepted a null record");
        if (record != nullptr && !std::isfinite(cfg.output_gain)) {
            require(code != OVNBF_OK, "SetConfig accepted an output gain that is not finite");
        }
        // SetConfig takes a writable record and must put the limited values back into it. A
        // threshold of -100 passed in has to read between -80 and 0 after success. A null record
        // cannot reach this point as a success, since the check above has already failed.
        if (code == OVNBF_OK) {
            require(cfg.noise_threshold_db >= -80 && cfg.noise_threshold_db <= 0,
                    "noise_threshold_db not clamped");
            require(cfg.diagonal_loading >= 1 && cfg.diagonal_loading <= 100,
                    "diagonal_loading not clamped");
        }
    } else {
        const uint32_t code = no_alloc([&] { return OvnBf_GetConfig(h, record); });
        require_code(code, kCodesGetConfig, "OvnBf_GetConfig");
        require_refused_if_bad(kind, code, "OvnBf_GetConfig");
        if (record == nullptr) require(code != OVNBF_OK, "GetConfig accepted a null record");
        if (code == OVNBF_OK) {
            require(cfg.noise_threshold_db >= -80 && cfg.noise_threshold_db <= 0, "stored threshold");
            require(cfg.diagonal_loading >= 1 && cfg.diagonal_loading <= 100, "stored loading");
            require(cfg.Noise_estimation <= 1 && cfg.vad_enable <= 1, "stored switches");
            require(cfg.output_gain >= 0.0f && std::isfinite(cfg.output_gain), "stored output gain");
        }
    }
}

void op_shape(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    const uint32_t layout = pick_u32(in, 2);
    const uint32_t code = no_alloc([&] { return OvnBf_SetShape(s.handle_of(kind), layout); });
    require_code(code, kCodesSetShape, "OvnBf_SetShape");
    require_refused_if_bad(kind, code, "OvnBf_SetShape");
    if (layout > 1) require(code != OVNBF_OK, "SetShape accepted a bad layout");
}

// Finite coordinates can still be refused for their geometry, so only the null record and values
// that are not finite carry a firm expectation.
void op_arbitrary_shape(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    BfArbitraryShape shape;
    // The loops treat the shape as eight consecutive floats starting at x0. A field added to the
    // struct or moved within it would break both the filling and the check below.
    float *coords = &shape.x0;
    for (int i = 0; i < 8; i++) coords[i] = pick_float(in, -20.0f, 20.0f);
    const BfArbitraryShape *record = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : &shape;
    const uint32_t code = no_alloc([&] { return OvnBf_SetArbitraryShape(s.handle_of(kind), record); });
    require_code(code, kCodesArbitrary, "OvnBf_SetArbitraryShape");
    require_refused_if_bad(kind, code, "OvnBf_SetArbitraryShape");
    if (record == nullptr) require(code != OVNBF_OK, "SetArbitraryShape accepted a null record");
    for (int i = 0; record != nullptr && i < 8; i++) {
        if (!std::isfinite(coords[i])) require(code != OVNBF_OK, "SetArbitraryShape accepted a coordinate that is not finite");
    }
}

void op_position(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    BfArrayPosition position;
    BfArrayPosition *record = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : &position;
    const uint32_t code = no_alloc([&] { return OvnBf_GetArrayPosition(s.handle_of(kind), record); });
    require_code(code, kCodesPosition, "OvnBf_GetArrayPosition");
    require_refused_if_bad(kind, code, "OvnBf_GetArrayPosition");
    if (record == nullptr) require(code != OVNBF_OK, "GetArrayPosition accepted a null record");
}

void op_set_mode(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    const uint32_t mode = pick_u32(in, 5);
    const float angle = pick_float(in, -400.0f, 400.0f);
    const uint32_t code = no_alloc([&] { return OvnBf_SetMode(s.handle_of(kind), mode, angle); });
    require_code(code, kCodesSetMode, "OvnBf_SetMode");
    require_refused_if_bad(kind, code, "OvnBf_SetMode");
    // Modes 0, 1 and 3 may succeed or fail depending on the state of the handle, so no result is
    // demanded for them. Mode 2 and everything above 3 must be refused in any state.
    if (mode == 2 || mode > 3) require(code != OVNBF_OK, "SetMode accepted a refused mode");
}

// Shared by the setters that take one unsigned value with valid range 0 to largest_valid. The draw
// is given a bound one higher, so with a largest valid value of 4 the first bad value, 5, is
// within reach.
template <size_t N>
void op_setter(Session &s, FuzzedDataProvider &in, uint32_t (*call)(void *, uint32_t),
               const uint32_t (&codes)[N], uint32_t largest_valid, const char *name) {
    const HandleKind kind = pick_handle(in);
    const uint32_t value = pick_u32(in, largest_valid + 1);
    const uint32_t code = no_alloc([&] { return call(s.handle_of(kind), value); });
    require_code(code, codes, name);
    require_refused_if_bad(kind, code, name);
    if (value > largest_valid) require(code != OVNBF_OK, "a setter accepted an out-of-range value");
}

void op_dynamic_loading(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    int32_t edges[6];
    int32_t intensities[7];
    if (in.ConsumeBool()) {
        // Ascending edges in range, mostly: the stored table then changes.
        int32_t at = 0;
        // A running sum keeps the edges from decreasing: steps of 10, 0 and 30 give 10, 10 and 40.
        // Neighbours may be equal, and six full steps reach 180.
        for (int32_t &e : edges) {
            at += in.ConsumeIntegralInRange<int32_t>(0, 30);
            e = at;
        }
        for (int32_t &v : intensities) v = in.ConsumeIntegralInRange<int32_t>(0, 1001);
    } else {
        for (int32_t &e : edges) e = pick_i32(in, -2, 130);
        for (int32_t &v : intensities) v = pick_i32(in, -2, 1002);
    }
    const int32_t *pedges = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : edges;
    const int32_t *pintens = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? nullptr : intensities;
    const uint32_t is_dynamic = pick_u32(in, 2);
    const uint32_t code =
        no_alloc([&] { return OvnBf_DynamicLoading(s.handle_of(kind), pedges, pintens, is_dynamic); });
    require_code(code, kCodesLoading, "OvnBf_DynamicLoading");
    require_refused_if_bad(kind, code, "OvnBf_DynamicLoading");
    // Only null tables and a bad switch must be refused. Whether the values in the tables are
    // acceptable is left to the library, so odd edges or intensities are judged by the result code
    // alone.
    if (pedges == nullptr || pintens == nullptr || is_dynamic > 1) {
        require(code != OVNBF_OK, "DynamicLoading accepted a bad table");
    }
}

// One frame: the input, output and look-angle pointers may be null; a refused
// frame must leave the output as it was.
void run_frame(Session &s, HandleKind kind, bool input_null, bool output_null, bool angle_null,
               float angle) {
    int16_t *out = reinterpret_cast<int16_t *>(s.output.data());
    // The marker is written before every call, also when the output pointer passed is null,
    // because the comparison below reads this buffer after any refusal.
    for (int i = 0; i < kFrame; i++) out[i] = kOutputFill;
    const int16_t *pin = input_null ? nullptr : s.input;
    int16_t *pout = output_null ? nullptr : out;
    const float *pangle = angle_null ? nullptr : &angle;
    const uint32_t code = no_alloc([&] { return OvnBf_Run(s.handle_of(kind), pin, pout, pangle); });
    require_code(code, kCodesRun, "OvnBf_Run");
    require_refused_if_bad(kind, code, "OvnBf_Run");
    // The exact code is demanded whatever the handle is, so the library has to test these pointers
    // before the handle. A null input together with a foreign handle must therefore give
    // OVNBF_ERR_RUN_NULL and not a handle error.
    if (input_null || angle_null) require(code == OVNBF_ERR_RUN_NULL, "Run accepted a null pointer");
    if (code != OVNBF_OK) {
        for (int i = 0; i < kFrame; i++) require(out[i] == kOutputFill, "a refused frame wrote output");
    }
}

void op_run(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    fuzzsupport::fill_frame(in, s.input, kFrame * kMics, kMics, s.phase);
    const bool input_null = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    const bool output_null = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    const bool angle_null = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    run_frame(s, kind, input_null, output_null, angle_null, pick_float(in, -400.0f, 400.0f));
}

// Several frames of generated content with a look angle that moves by a
// fixed step: enough frames for the adaptive stages to act.
void op_run_many(Session &s, FuzzedDataProvider &in) {
    const int frames = in.ConsumeIntegralInRange<int>(1, 24);
    float angle = pick_float(in, -180.0f, 180.0f);
    const float step = in.ConsumeFloatingPointInRange<float>(-20.0f, 20.0f);
    for (int f = 0; f < frames; f++) {
        fuzzsupport::fill_frame(in, s.input, kFrame * kMics, kMics, s.phase);
        run_frame(s, HandleKind::kWork, false, false, false, angle);
        // The angle is not wrapped. Starting at 180 with a step of 20, the last of 24 frames is
        // given 180 + 23 * 20 = 640 degrees, so the library also sees angles far outside one turn.
        angle += step;
    }
}

// The diagnostic sink with either argument null, then a call that prints a
// line, then standard output again.
void count_line(const char *line, void *user) {
    require(line != nullptr && line[0] == '[', "the sink got no line");
    if (user != nullptr) ++*static_cast<unsigned char *>(user);
}

void op_diagnostic_sink(Session &s, FuzzedDataProvider &in) {
    const OvnDiagSink sink = in.ConsumeBool() ? nullptr : count_line;
    unsigned char counter = 0;
    void *user = in.ConsumeBool() ? nullptr : &counter;
    no_alloc([&] {
        OvnAudio_SetDiagnosticSink(sink, user);
        return OvnBf_GetBufferSize();
    });
    // OvnBf_GetBufferSize is expected to print exactly one line, so the count must be 1; two lines
    // would fail just as none would. With a null user pointer the sink runs but there is nothing
    // to count.
    if (sink != nullptr && user != nullptr) require(counter == 1, "the sink missed a line");
    // The counter lives on this stack frame. Leaving the sink registered would make the next
    // printed line write through a dangling pointer in a later operation.
    OvnAudio_SetDiagnosticSink(nullptr, nullptr);
    (void)s;
}

template <size_t N>
void require_doa_code(uint32_t code, const uint32_t (&codes)[N], const char *call) {
    if (is_one_of(code, codes)) return;
    std::fprintf(stderr, "%s returned 0x%08x\n", call, code);
    fuzzsupport::fail("undocumented result code");
}

// Direction finder: Init on its own buffer (a foreign buffer is too small to
// be given to Init), with valid or arbitrary records, layouts and positions.
void op_doa_init(Session &s, FuzzedDataProvider &in) {
    void *buffer = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : s.doa.data();
    BfInit init = pick_init(in);
    const BfInit *record = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &init;
    const uint32_t geometry = pick_u32(in, 3);
    BfArbitraryShape shape;
    float *coords = &shape.x0;
    for (int i = 0; i < 8; i++) coords[i] = pick_float(in, -20.0f, 20.0f);
    const BfArbitraryShape *pshape = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : &shape;
    const uint32_t temperature = pick_u32(in, 101);
    const uint32_t code =
        no_alloc([&] { return OvnDoa_Init(buffer, record, geometry, pshape, temperature); });
    require_doa_code(code, kCodesDoaInit, "OvnDoa_Init");
    if (buffer == nullptr || record == nullptr) require(code == OVNDOA_ERR_NULL, "DoaInit accepted a null pointer");
    // A null record has already failed the check above, so on success init really is the record
    // the library saw. Layouts 0 to 2 and temperatures up to 100 are the only values that may get
    // here.
    if (code == OVNDOA_OK) {
        require(geometry <= 2 && temperature <= 100 && init.point_number == 128 && init.mic_num == 4,
                "DoaInit accepted a refused record");
        s.doa_geometry = geometry;
    }
}

void doa_run_frame(Session &s, HandleKind kind, bool input_null, bool result_null) {
    void *h = kind == HandleKind::kNull ? nullptr : (kind == HandleKind::kForeign ? s.foreign.data() : s.doa.data());
    s.doa_result.fill(0x5A);
    DoaResult *result = result_null ? nullptr : reinterpret_cast<DoaResult *>(s.doa_result.data());
    const int16_t *pin = input_null ? nullptr : s.input;
    const uint32_t code = no_alloc([&] { return OvnDoa_Run(h, pin, result); });
    require_doa_code(code, kCodesDoaUse, "OvnDoa_Run");
    require_refused_if_bad(kind, code, "OvnDoa_Run");
    // As in run_frame, the null test comes first: the code must be OVNDOA_ERR_NULL even when the
    // handle is null or foreign as well.
    if (input_null || result_null) require(code == OVNDOA_ERR_NULL, "DoaRun accepted a null pointer");
    if (code != OVNDOA_OK) {
        require(s.doa_result.all_equal(0x5A), "a refused DoaRun wrote its result");
        return;
    }
    DoaResult r;
    // The result block is raw bytes, so the fields are copied into a real DoaResult before they
    // are read.
    std::memcpy(&r, s.doa_result.data(), sizeof r);
    const float limit = s.doa_geometry == 0 ? 90.0f : 180.0f;
    // The limits are written as conditions that must hold, so NaN fails them without a separate
    // test. Turning them round into "less than or greater than" rejections would let NaN through.
    require(r.angle >= -limit && r.angle <= limit, "direction out of range or not finite");
    require(r.frame_angle >= -limit && r.frame_angle <= limit, "frame direction out of range or not finite");
    require(r.confidence >= 0.0f && r.confidence <= 1.0f, "confidence out of range or not finite");
    require(r.speech == 0 || r.speech == 1, "speech flag");
}

void op_doa_run(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    fuzzsupport::fill_frame(in, s.input, kFrame * kMics, kMics, s.phase);
    const bool input_null = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    const bool result_null = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    doa_run_frame(s, kind, input_null, result_null);
}

void op_doa_run_many(Session &s, FuzzedDataProvider &in) {
    const int frames = in.ConsumeIntegralInRange<int>(1, 48);
    for (int f = 0; f < frames; f++) {
        fuzzsupport::fill_frame(in, s.input, kFrame * kMics, kMics, s.phase);
        doa_run_frame(s, HandleKind::kWork, false, false);
    }
}

void op_doa_reset(Session &s, FuzzedDataProvider &in) {
    const HandleKind kind = pick_handle(in);
    void *h = kind == HandleKind::kNull ? nullptr : (kind == HandleKind::kForeign ? s.foreign.data() : s.doa.data());
    const uint32_t code = no_alloc([&] { return OvnDoa_Reset(h); });
    require_doa_code(code, kCodesDoaUse, "OvnDoa_Reset");
    require_refused_if_bad(kind, code, "OvnDoa_Reset");
}

void run_one_call(Session &s, FuzzedDataProvider &in) {
    // The case numbers are the input format: changing the range or renumbering alters what stored
    // inputs do. Only 18 is left for the default, so a new operation needs a wider range, or it
    // would take the place of op_make_ready.
    switch (in.ConsumeIntegralInRange<int>(0, 24)) {
    case 19: op_doa_init(s, in); break;
    case 20: op_doa_run(s, in); break;
    case 21: op_doa_run_many(s, in); break;
    case 22: op_doa_reset(s, in); break;
    case 23:
        require(no_alloc([] { return OvnDoa_GetBufferSize(); }) == s.doa.size(), "direction finder buffer size");
        break;
    case 0: op_init(s, in, false); break;
    case 1: op_init(s, in, true); break;
    case 2: op_free(s, in); break;
    // The working buffer is sized from the constant and not from the library, so a library that
    // needs more room stops here instead of merely hitting the guard bytes. Both have to be
    // changed together.
    case 3: require(no_alloc([] { return OvnBf_GetBufferSize(); }) == kBufferSize, "buffer size"); break;
    case 4: op_version(in); break;
    case 5: {
        // The pointer handed over is not a function. The call must accept it or null alike, and
        // check_memory then confirms that the foreign block was left alone.
        void *ignored = in.ConsumeBool() ? nullptr : s.foreign.data();
        require(no_alloc([&] { return OvnBf_SetCallbackFunction(ignored); }) == OVNBF_OK,
                "SetCallbackFunction failed");
        break;
    }
    case 6: op_config(s, in, true); break;
    case 7: op_config(s, in, false); break;
    case 8: op_shape(s, in); break;
    case 9: op_arbitrary_shape(s, in); break;
    case 10: op_position(s, in); break;
    case 11: op_set_mode(s, in); break;
    case 12: op_setter(s, in, OvnBf_SetAdaptiveIntensity, kCodesIntensity, 4, "OvnBf_SetAdaptiveIntensity"); break;
    case 13: op_setter(s, in, OvnBf_SetPfFlow, kCodesPfFlow, 1, "OvnBf_SetPfFlow"); break;
    case 14: op_setter(s, in, OvnBf_SetCalibration, kCodesCalibration, 1, "OvnBf_SetCalibration"); break;
    case 15: op_dynamic_loading(s, in); break;
    case 16: op_run(s, in); break;
    case 17: op_run_many(s, in); break;
    case 24: op_diagnostic_sink(s, in); break;
    default: op_make_ready(s, in); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzsupport::init_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Allocated once and kept for the life of the process, so the blocks are created outside any
    // no_alloc section and their addresses stay the same from input to input.
    static Session *session = new Session;
    Session &s = *session;
    FuzzedDataProvider in(data, size);

    // Each input starts from a buffer that is not a handle; the first calls
    // of the input decide what becomes of it.
    static const unsigned char kFills[] = {0x00, 0xFF, 0xA5, 0x7F};
    const unsigned char fill = in.PickValueInArray(kFills);
    // Both working buffers get the same pattern, which removes any handle left by the previous
    // input. Without this an input could behave differently when replayed alone.
    s.work.fill(fill);
    s.doa.fill(fill);
    s.foreign.fill(kForeignFill);
    s.phase = 0;

    int calls = 0;
    // Each round uses up at least the byte that selects the operation, so the loop ends with the
    // data. The cap bounds the time for long inputs: at most 256 calls of up to 48 frames, or
    // 12288 frames.
    while (in.remaining_bytes() > 0 && calls < 256) {
        run_one_call(s, in);
        s.check_memory();
        calls++;
    }
    // Leave no dump stream open (there is none with the variables unset).
    no_alloc([&] { return OvnBf_Free(s.work.data()); });
    // The closing Free comes after the last check inside the loop, so it needs one of its own.
    s.check_memory();
    return 0;
}

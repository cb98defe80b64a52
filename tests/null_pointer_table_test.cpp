// Every exported call with each of its pointer arguments null, alone and
// together: no crash, the documented result, and the caller's memory as it
// was whenever the call refuses. One row per call; a family added later adds
// one row per call (and an argument kind if it brings a new record). The
// table is checked against the public headers, so a call without a row fails.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bf/bf_state.h"
#include "ovnaudio.h"
#include "support/capture.h"

namespace {

using testsupport::capture_stdout;

// The kinds of pointer argument, each a valid object until a case makes it null.
enum Arg {
    kBfBuffer,      // working buffer for OvnBf_Init / OvnBf_Reset
    kBfHandle,      // a configured beamformer handle with its geometry
    kBfInit,
    kBfConfig,
    kBfShape,
    kBfPosition,
    kBandEdges,     // int32[6]
    kBandIntensities, // int32[7]
    kBfInput,       // 512 int16
    kBfOutput,      // 128 int16
    kLookAngle,     // one float
    kVersionPart,   // one uint16
    kAnything,      // an ignored pointer
    kVadBuffer,
    kVadHandle,     // a detector in mode 1
    kVadInit,
    kVadConfig,
    kVadFrame,      // 128 int16
    kDoaBuffer,     // working buffer for OvnDoa_Init
    kDoaHandle,     // a direction finder on the line
    kDoaResult,
    kSink,          // a diagnostic sink (function pointer)
    kSinkUser,
    kArgKinds
};

// Stands in for a host's diagnostic sink: it ignores the text and counts the lines in the int that
// `user` points at. The null check matters because the sink row also installs this function with a
// null user.
void record_line(const char *, void *user) {
    if (user != nullptr) ++*static_cast<int *>(user);
}

// Fresh, valid objects for one case.
struct Objects {
    // Dividing by 8 and adding 1 rounds up to whole 64-bit words: 73356 bytes give 9169 + 1 words,
    // or 73360 bytes. The 64-bit elements also keep the buffer aligned to them. The non-zero fill
    // makes a stray clear by a refused init show up in the comparison.
    std::vector<uint64_t> bf_buffer = std::vector<uint64_t>(OvnBf_GetBufferSize() / 8 + 1, 0x5A5A5A5A5A5A5A5Aull);
    // Starts zeroed and becomes a configured handle in the constructor. It is kept apart from
    // bf_buffer so that the init row works on memory that holds no state yet.
    std::vector<uint64_t> bf_handle = std::vector<uint64_t>(OvnBf_GetBufferSize() / 8 + 1);
    BfInit bf_init{128, 16000, 4.0f, 4};
    BfConfig bf_config{20, -20, 0, 0.7f, 0, 10};
    BfArbitraryShape shape{-6, 0, -2, 0, 2, 0, 6, 0};
    BfArrayPosition position{};
    int32_t edges[6] = {6, 48, 80, 100, 110, 128};
    int32_t intensities[7] = {1, 2, 3, 4, 5, 6, 7};
    int16_t input[512];
    int16_t output[128];
    float angle = 10.0f;
    uint16_t version_part = 0x7777;
    unsigned char anything[16];
    // The size is divided without rounding up, which loses nothing while it is a multiple of 4:
    // 1592 / 4 = 398 words.
    std::vector<uint32_t> vad_buffer = std::vector<uint32_t>(OvnVad_GetBufferSize() / 4, 0xA5A5A5A5u);
    std::vector<uint32_t> vad_handle = std::vector<uint32_t>(OvnVad_GetBufferSize() / 4);
    VadInit vad_init{128, 1, 16000};
    VadConfig vad_config{10, 1};
    int16_t vad_frame[128];
    std::vector<uint64_t> doa_buffer = std::vector<uint64_t>(OvnDoa_GetBufferSize() / 8 + 1, 0x5A5A5A5A5A5A5A5Aull);
    std::vector<uint64_t> doa_handle = std::vector<uint64_t>(OvnDoa_GetBufferSize() / 8 + 1);
    DoaResult doa_result{1.5f, 2.5f, 3.5f, 7};
    int sink_user = 0;

    // Fills the arrays, then brings the three handles to the state in which the calls of the table
    // succeed. The input formula stays within -3000 to 3000: index 0 gives -3000, index 1 gives
    // 7919 % 6001 - 3000 = -1082.
    Objects() {
        for (int i = 0; i < 512; i++) input[i] = static_cast<int16_t>((i * 7919) % 6001 - 3000);
        for (int i = 0; i < 128; i++) output[i] = 0x2B2B;
        for (int i = 0; i < 128; i++) vad_frame[i] = input[i];
        std::memset(anything, 0x3C, sizeof anything);
        // The setup order counts: init makes the handle that the later calls take. Capturing keeps
        // whatever the library prints out of the test log. The expectations record a failed setup
        // without stopping the case.
        capture_stdout([&] {
            void *h = OvnBf_Init(bf_handle.data(), &bf_init);
            // SetConfig gets a copy, so bf_config still holds its initial values when a row passes
            // it, whatever the call does with its argument.
            BfConfig cfg = bf_config;
            EXPECT_EQ(OvnBf_SetConfig(h, &cfg), OVNBF_OK);
            EXPECT_EQ(OvnBf_SetShape(h, 0), OVNBF_OK);
            EXPECT_EQ(OvnBf_SetMode(h, 3, 0.0f), OVNBF_OK);
            EXPECT_EQ(OvnDoa_Init(doa_handle.data(), &bf_init, OVNDOA_GEOMETRY_LINE, nullptr, 20), OVNDOA_OK);
            void *v = OvnVad_Init(vad_handle.data(), &vad_init);
            EXPECT_EQ(OvnVad_SetMode(v, 1), 0);
        });
    }
    // The destructor body runs before the members are destroyed, so the vector behind the handle
    // still exists here. It doesn't free a handle twice: the OvnBf_Free row has one argument, and
    // the one case it makes passes null.
    ~Objects() {
        capture_stdout([&] { OvnBf_Free(bf_handle.data()); });
    }

    // The object of a kind and its size in bytes.
    void *ptr(Arg a) {
        switch (a) {
        case kBfBuffer: return bf_buffer.data();
        case kBfHandle: return bf_handle.data();
        case kBfInit: return &bf_init;
        case kBfConfig: return &bf_config;
        case kBfShape: return &shape;
        case kBfPosition: return &position;
        case kBandEdges: return edges;
        case kBandIntensities: return intensities;
        case kBfInput: return input;
        case kBfOutput: return output;
        case kLookAngle: return &angle;
        // OvnBf_GetAPIVersion takes this kind twice, and both would get the same address. Each of
        // its cases has at least one of the two null, so the two never alias.
        case kVersionPart: return &version_part;
        case kAnything: return anything;
        case kVadBuffer: return vad_buffer.data();
        case kVadHandle: return vad_handle.data();
        case kVadInit: return &vad_init;
        case kVadConfig: return &vad_config;
        case kVadFrame: return vad_frame;
        case kDoaBuffer: return doa_buffer.data();
        case kDoaHandle: return doa_handle.data();
        case kDoaResult: return &doa_result;
        // A function pointer travels as void * to fit the common argument array; the sink row
        // casts it back to OvnDiagSink before use.
        case kSink: return reinterpret_cast<void *>(&record_line);
        case kSinkUser: return &sink_user;
        default: return nullptr;
        }
    }
    // For the handles and buffers this is the size the library reports, not the rounded-up size of
    // the vector, so a snapshot never reads past the storage. A new kind needs an entry both here
    // and in ptr().
    size_t size(Arg a) const {
        switch (a) {
        case kBfBuffer:
        case kBfHandle: return OvnBf_GetBufferSize();
        case kBfInit: return sizeof bf_init;
        case kBfConfig: return sizeof bf_config;
        case kBfShape: return sizeof shape;
        case kBfPosition: return sizeof position;
        case kBandEdges: return sizeof edges;
        case kBandIntensities: return sizeof intensities;
        case kBfInput: return sizeof input;
        case kBfOutput: return sizeof output;
        case kLookAngle: return sizeof angle;
        case kVersionPart: return sizeof version_part;
        case kAnything: return sizeof anything;
        case kVadBuffer:
        case kVadHandle: return OvnVad_GetBufferSize();
        case kVadInit: return sizeof vad_init;
        case kVadConfig: return sizeof vad_config;
        case kVadFrame: return sizeof vad_frame;
        case kDoaBuffer:
        case kDoaHandle: return OvnDoa_GetBufferSize();
        case kDoaResult: return sizeof doa_result;
        case kSinkUser: return sizeof sink_user;
        // kSink ends up here. Size 0 gives it an empty snapshot, which the comparison skips, so
        // the bytes of a function are never read as data.
        default: return 0; // code, not data
        }
    }
};

// A null argument that the call accepts.
constexpr long kAccepted = 0x7FFF0000;

using Args = void *const *;
// The cast checks nothing: T has to be the type whose address ptr() returned for that argument's
// kind. A null void * stays null in the new type.
template <typename T>
T *as(void *p) { return static_cast<T *>(p); }
// The address of a handle differs from run to run, so it is reduced to 1 or 0, which the table can
// state as a fixed result.
long handle_result(void *h) { return h != nullptr ? 1 : 0; }  // calls that return a handle

// One index ties a row together: args[i], when_null[i], p[i] inside the call and bit i of the null
// mask all mean the same argument. Inserting an argument means shifting all of them, and the
// entries of `order` too.
struct Row {
    const char *name;
    std::vector<Arg> args;        // the pointer arguments, in order
    std::function<long(Args)> call;
    // Needs one entry per argument. kAccepted is a marker that expected() skips, not a result that
    // a call returns.
    std::vector<long> when_null;  // the result when that argument is null (or kAccepted)
    // Also serves to tell a refusal from an accepted call, so the refusal results of a row must
    // differ from it.
    long success;                 // the result when every refusal is passed
    // Matters when several arguments are null at once. {1, 0} for OvnBf_SetConfig says the config
    // is tested first, so with both null the answer is OVNBF_ERR_CONFIG_NULL, not
    // OVNBF_ERR_INVALID_HANDLE.
    std::vector<int> order = {};  // the order the call tests them, if not left to right
};

// The table is built once, on the first call, and both tests share it. The sink row removes its
// sink again before returning, because the counter it points at dies with the case's Objects.
const std::vector<Row> &rows() {
    static const std::vector<Row> table = {
        // --- the beamformer ------------------------------------------------
        {"OvnBf_GetBufferSize", {}, [](Args) { return long(OvnBf_GetBufferSize()); }, {}, 73356},
        {"OvnBf_Init", {kBfBuffer, kBfInit}, [](Args p) { return handle_result(OvnBf_Init(p[0], as<BfInit>(p[1]))); }, {0, 0}, 1},
        {"OvnBf_Reset", {kBfHandle, kBfInit}, [](Args p) { return handle_result(OvnBf_Reset(p[0], as<BfInit>(p[1]))); }, {0, 0}, 1},
        {"OvnBf_Free", {kBfHandle}, [](Args p) { return long(OvnBf_Free(p[0])); }, {OVNBF_ERR_INVALID_HANDLE}, OVNBF_OK},
        {"OvnBf_GetAPIVersion", {kVersionPart, kVersionPart}, [](Args p) { return long(OvnBf_GetAPIVersion(as<uint16_t>(p[0]), as<uint16_t>(p[1]))); }, {kAccepted, kAccepted}, OVNBF_OK},
        {"OvnBf_SetCallbackFunction", {kAnything}, [](Args p) { return long(OvnBf_SetCallbackFunction(p[0])); }, {kAccepted}, OVNBF_OK},
        {"OvnBf_SetConfig", {kBfHandle, kBfConfig}, [](Args p) { return long(OvnBf_SetConfig(p[0], as<BfConfig>(p[1]))); }, {OVNBF_ERR_INVALID_HANDLE, OVNBF_ERR_CONFIG_NULL}, OVNBF_OK, {1, 0}},
        {"OvnBf_GetConfig", {kBfHandle, kBfConfig}, [](Args p) { return long(OvnBf_GetConfig(p[0], as<BfConfig>(p[1]))); }, {OVNBF_ERR_INVALID_HANDLE, OVNBF_ERR_CONFIG_NULL}, OVNBF_OK},
        {"OvnBf_SetShape", {kBfHandle}, [](Args p) { return long(OvnBf_SetShape(p[0], 0)); }, {OVNBF_ERR_INVALID_HANDLE}, OVNBF_OK},
        {"OvnBf_SetArbitraryShape", {kBfHandle, kBfShape}, [](Args p) { return long(OvnBf_SetArbitraryShape(p[0], as<BfArbitraryShape>(p[1]))); }, {OVNBF_ERR_INVALID_HANDLE, OVNBF_ERR_CONFIG_NULL}, OVNBF_OK},
        {"OvnBf_GetArrayPosition", {kBfHandle, kBfPosition}, [](Args p) { return long(OvnBf_GetArrayPosition(p[0], as<BfArrayPosition>(p[1]))); }, {OVNBF_ERR_INVALID_HANDLE, OVNBF_ERR_CONFIG_NULL}, OVNBF_OK},
        {"OvnBf_SetMode", {kBfHandle}, [](Args p) { return long(OvnBf_SetMode(p[0], 3, 0.0f)); }, {OVNBF_ERR_INVALID_HANDLE}, OVNBF_OK},
        {"OvnBf_SetAdaptiveIntensity", {kBfHandle}, [](Args p) { return long(OvnBf_SetAdaptiveIntensity(p[0], 1)); }, {OVNBF_ERR_INVALID_HANDLE}, OVNBF_OK},
        {"OvnBf_SetPfFlow", {kBfHandle}, [](Args p) { return long(OvnBf_SetPfFlow(p[0], 1)); }, {OVNBF_ERR_INVALID_HANDLE}, OVNBF_OK},
        {"OvnBf_SetCalibration", {kBfHandle}, [](Args p) { return long(OvnBf_SetCalibration(p[0], 0)); }, {OVNBF_ERR_INVALID_HANDLE}, OVNBF_OK},
        {"OvnBf_DynamicLoading", {kBfHandle, kBandEdges, kBandIntensities}, [](Args p) { return long(OvnBf_DynamicLoading(p[0], as<int32_t>(p[1]), as<int32_t>(p[2]), 0)); }, {OVNBF_ERR_INVALID_HANDLE, OVNBF_ERR_DYNAMIC_LOADING, OVNBF_ERR_DYNAMIC_LOADING}, OVNBF_OK},
        {"OvnBf_Run", {kBfHandle, kBfInput, kBfOutput, kLookAngle}, [](Args p) { return long(OvnBf_Run(p[0], as<int16_t>(p[1]), as<int16_t>(p[2]), as<float>(p[3]))); }, {OVNBF_ERR_INVALID_HANDLE, OVNBF_ERR_RUN_NULL, kAccepted, OVNBF_ERR_RUN_NULL}, OVNBF_OK, {1, 3, 0, 2}},
        // --- the detector --------------------------------------------------
        {"OvnVad_GetBufferSize", {}, [](Args) { return long(OvnVad_GetBufferSize()); }, {}, 1592},
        {"OvnVad_Init", {kVadBuffer, kVadInit}, [](Args p) { return handle_result(OvnVad_Init(p[0], as<VadInit>(p[1]))); }, {0, 0}, 1},
        {"OvnVad_Config", {kVadHandle, kVadConfig}, [](Args p) { return long(OvnVad_Config(p[0], as<VadConfig>(p[1]))); }, {-1, -1}, 0},
        {"OvnVad_SetMode", {kVadHandle}, [](Args p) { return long(OvnVad_SetMode(p[0], 1)); }, {-1}, 0},
        {"OvnVad_Run", {kVadHandle, kVadFrame}, [](Args p) { return long(OvnVad_Run(p[0], as<int16_t>(p[1]))); }, {-1, -1}, 0},
        {"OvnVad_Free", {kVadHandle}, [](Args p) { return long(OvnVad_Free(p[0])); }, {-1}, 0},
        // --- the direction finder (geometry 0: the positions may be null) --
        {"OvnDoa_GetBufferSize", {}, [](Args) { return long(OvnDoa_GetBufferSize()); }, {}, long(OvnDoa_GetBufferSize())},
        {"OvnDoa_Init", {kDoaBuffer, kBfInit, kBfShape}, [](Args p) { return long(OvnDoa_Init(p[0], as<BfInit>(p[1]), OVNDOA_GEOMETRY_LINE, as<BfArbitraryShape>(p[2]), 20)); }, {OVNDOA_ERR_NULL, OVNDOA_ERR_NULL, kAccepted}, OVNDOA_OK},
        {"OvnDoa_Reset", {kDoaHandle}, [](Args p) { return long(OvnDoa_Reset(p[0])); }, {OVNDOA_ERR_NULL}, OVNDOA_OK},
        {"OvnDoa_Run", {kDoaHandle, kBfInput, kDoaResult}, [](Args p) { return long(OvnDoa_Run(p[0], as<int16_t>(p[1]), as<DoaResult>(p[2]))); }, {OVNDOA_ERR_NULL, OVNDOA_ERR_NULL, OVNDOA_ERR_NULL}, OVNDOA_OK},
        // --- the diagnostic sink -------------------------------------------
        {"OvnAudio_SetDiagnosticSink", {kSink, kSinkUser}, [](Args p) { OvnAudio_SetDiagnosticSink(reinterpret_cast<OvnDiagSink>(p[0]), p[1]); OvnBf_GetBufferSize(); OvnAudio_SetDiagnosticSink(nullptr, nullptr); return 0L; }, {kAccepted, kAccepted}, 0},
    };
    return table;
}

// The result the row documents when the arguments in `null_mask` are null.
long expected(const Row &row, unsigned null_mask) {
    std::vector<int> order = row.order;
    if (order.empty()) {
        for (int i = 0; i < static_cast<int>(row.args.size()); i++) order.push_back(i);
    }
    // The first null argument that is refused decides. For OvnBf_Run, tested in the order 1, 3, 0,
    // 2: mask 9 (handle and angle null) meets the angle first and gives OVNBF_ERR_RUN_NULL; mask 5
    // (handle and output null) gives OVNBF_ERR_INVALID_HANDLE; mask 4 (output null) meets just
    // kAccepted and falls through to success.
    for (int i : order) {
        if ((null_mask & (1u << i)) != 0 && row.when_null[i] != kAccepted) return row.when_null[i];
    }
    return row.success;
}

TEST(NullPointerTable, EveryCallAnswersEveryCombinationOfNullPointers) {
    for (const Row &row : rows()) {
        // An assertion rather than an expectation, because expected() indexes when_null by
        // argument and would read past the end of a shorter list.
        ASSERT_EQ(row.when_null.size(), row.args.size()) << row.name;
        const unsigned combinations = 1u << row.args.size();
        // Mask 0, with no null argument, is left out. Four arguments give masks 1 to 15; a row
        // without arguments gives no case here and counts for the coverage test alone.
        for (unsigned mask = 1; mask < combinations; mask++) {
            SCOPED_TRACE(std::string(row.name) + ", null mask " + std::to_string(mask));
            // Built anew for each mask, since an accepted call may change its objects and must not
            // affect the next case. It comes after the trace, so a failure during setup also names
            // the row and mask.
            Objects objects;
            std::vector<void *> pointers;
            std::vector<std::vector<unsigned char>> before;
            for (size_t i = 0; i < row.args.size(); i++) {
                void *p = (mask & (1u << i)) != 0 ? nullptr : objects.ptr(row.args[i]);
                pointers.push_back(p);
                // A null argument gets length 0, so its snapshot is built from an empty range and
                // keeps its place in `before`; the indexes of the three lists stay in step.
                const size_t n = p != nullptr ? objects.size(row.args[i]) : 0;
                before.emplace_back(static_cast<unsigned char *>(p), static_cast<unsigned char *>(p) + n);
            }
            long result = 0;
            capture_stdout([&] { result = row.call(pointers.data()); });
            const long want = expected(row, mask);
            EXPECT_EQ(result, want);
            // An accepted call is free to write to its arguments, so memory is compared only after
            // a refusal. OvnBf_Run with just the output null returns OVNBF_OK and stops here.
            if (result == row.success) continue;
            for (size_t i = 0; i < row.args.size(); i++) {
                // Passes over the null arguments and the sink function, neither of which has bytes
                // to compare.
                if (pointers[i] == nullptr || before[i].empty()) continue;
                std::vector<unsigned char> after(static_cast<unsigned char *>(pointers[i]),
                                                 static_cast<unsigned char *>(pointers[i]) + before[i].size());
                if (row.args[i] == kBfHandle) {
                    // OvnBf_SetConfig marks its flag "in progress" on entry,
                    // as documented; nothing else of the handle may change.
                    const size_t at = offsetof(bf::BfState, config_state);
                    // Copies the old flag into the local `after` bytes, which hides a change of
                    // those four bytes and no others. The live handle is not touched. The offset
                    // counts from the start of the buffer, as both snapshots do.
                    std::memcpy(&after[at], &before[i][at], sizeof(int32_t));
                }
                EXPECT_TRUE(after == before[i]) << "argument " << i << " was changed by a refused call";
            }
        }
    }
}

// Every call the public headers export has a row.
TEST(NullPointerTable, CoversEveryExportedCall) {
    std::set<std::string> exported;
    // Neither ';' nor '(' may stand between the macro and the name, so a match cannot run into the
    // next declaration, though it may span lines. "OVNAUDIO_API int OvnBf_Run(" yields OvnBf_Run
    // as group 1.
    const std::regex declaration(R"(OVNAUDIO_API[^;(]*\b(Ovn[A-Za-z]+_[A-Za-z0-9]+)\s*\()");
    // Looks at the directory itself and not at its subdirectories; a public header placed deeper
    // would not be searched.
    for (const auto &entry : std::filesystem::directory_iterator(OVN_PUBLIC_INCLUDE_DIR)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        // The match iterators point into this string, so it must be a named object that outlives
        // the loop, not the temporary that str() returns.
        const std::string s = text.str();
        for (std::sregex_iterator it(s.begin(), s.end(), declaration), end; it != end; ++it) {
            exported.insert((*it)[1]);
        }
    }
    // Guards the check below, which would pass without testing anything if the path or the pattern
    // found no declarations.
    EXPECT_GE(exported.size(), 24u);
    std::set<std::string> covered;
    for (const Row &row : rows()) covered.insert(row.name);
    // Goes from headers to table: an exported call without a row fails, while a row whose call is
    // not declared goes unnoticed here.
    for (const std::string &name : exported) EXPECT_EQ(covered.count(name), 1u) << name << " has no row";
}

} // namespace

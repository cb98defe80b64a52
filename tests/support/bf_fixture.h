// A beamformer handle in its own working buffer, for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnaudio.h"

namespace testsupport {

struct BfHandle {
    std::vector<uint64_t> buffer;  // 8-byte aligned working buffer
    void *handle = nullptr;

    // OvnBf_Init with the given record (stdout of the call is swallowed).
    explicit BfHandle(const BfInit &init);
    BfHandle(int32_t sample_rate = 16000, float distance_cm = 4.0f);
    ~BfHandle();
    BfHandle(const BfHandle &) = delete;
    BfHandle &operator=(const BfHandle &) = delete;

    void *data() { return buffer.data(); }

    // OvnBf_SetConfig with cfg (or the defaults) and OvnBf_SetShape(layout);
    // returns true when both succeed. Output is swallowed.
    bool make_ready(uint32_t layout = 0);
    bool make_ready(BfConfig cfg, uint32_t layout);
};

// The configuration OvnBf_GetConfig reports after OvnBf_Init.
BfConfig default_config();

} // namespace testsupport

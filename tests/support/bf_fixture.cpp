/*
 * Ties a beamformer handle's life to a test object: the constructor allocates the buffer and
 * initialises inside it, make_ready applies configuration and then shape, and the destructor frees
 * the handle while the buffer still exists.
 */
#include "support/bf_fixture.h"

#include "support/capture.h"

namespace testsupport {

// Rounds bytes up to whole 8-byte words plus one spare: 17 bytes give 4 words.
BfHandle::BfHandle(const BfInit &init) : buffer((OvnBf_GetBufferSize() + 7) / 8 + 1, 0) {
    capture_stdout([&] { handle = OvnBf_Init(buffer.data(), &init); });
}

BfHandle::BfHandle(int32_t sample_rate, float distance_cm)
    : BfHandle(BfInit{128, sample_rate, distance_cm, 4}) {}

BfHandle::~BfHandle() {
    if (handle != nullptr) capture_stdout([&] { OvnBf_Free(handle); });
}

bool BfHandle::make_ready(uint32_t layout) { return make_ready(default_config(), layout); }

bool BfHandle::make_ready(BfConfig cfg, uint32_t layout) {
    uint32_t config_code = 1, shape_code = 1;
    capture_stdout([&] {
        config_code = OvnBf_SetConfig(handle, &cfg);
        shape_code = OvnBf_SetShape(handle, layout);
    });
    return config_code == OVNBF_OK && shape_code == OVNBF_OK;
}

BfConfig default_config() { return BfConfig{0, -20, 0, 0.7f, 0, 10}; }

} // namespace testsupport

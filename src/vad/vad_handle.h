// The detector handle: the caller's working buffer of 1592 bytes, carved as
//
//   offset  size  part
//        0    48  handle header (VadHandle)
//       48   400  reserved area, zeroed, used by nothing
//      448   256  mono_frame, 128 int16 samples
//      704   256  decimated_frame, 128 int16 samples
//      960   632  core state (VadCore)
//
// That is the layout on 32-bit targets. On 64-bit hosts the header's four
// pointers make it longer than 48 bytes; it then grows into the reserved area
// (the reserved pointer addresses the bytes right after the header), while
// mono_frame, decimated_frame and the core keep the offsets above and the
// total stays 1592 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vad/vad_core.h"

namespace vad {

constexpr uint32_t kBufferBytes = 1592;
constexpr std::size_t kHeaderBytes = 48;    // on 32-bit targets
constexpr std::size_t kReservedBytes = 400; // on 32-bit targets
constexpr std::size_t kMonoFrameOffset = kHeaderBytes + kReservedBytes;
constexpr std::size_t kDecimatedOffset = kMonoFrameOffset + kMaxFrameLength * sizeof(int16_t);
constexpr std::size_t kCoreOffset = kDecimatedOffset + kMaxFrameLength * sizeof(int16_t);
constexpr std::size_t kCoreBytes = 632;

struct VadHandle {
    int32_t sample_rate;
    int32_t channel_num;
    int32_t point_number;
    int16_t *mono_frame;
    int16_t *decimated_frame;
    void *reserved;
    VadCore *core;
    int32_t mode;
    int32_t delay_frame;
    int32_t reserved_words[3];
};

static_assert(kCoreOffset + kCoreBytes == kBufferBytes, "the carving fills the buffer");
static_assert(sizeof(VadCore) <= kCoreBytes, "the core state fits its area");
static_assert(kCoreOffset % alignof(VadCore) == 0, "the core state is aligned");
static_assert(sizeof(void *) != 4 || sizeof(VadHandle) == kHeaderBytes,
              "the header is 48 bytes on 32-bit targets");
static_assert(sizeof(VadHandle) <= kMonoFrameOffset, "the header leaves mono_frame in place");
static_assert(alignof(VadHandle) <= 8, "an 8-byte aligned buffer holds the header");

} // namespace vad

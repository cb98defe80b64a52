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
//
// The caller's buffer need only be aligned for 32-bit access: the header is
// packed to 4-byte alignment (on 64-bit hosts its pointers may then sit at
// addresses that are not multiples of 8), and the core holds nothing wider
// than 32 bits. The calls find the areas from the handle's own address, not
// through the stored pointers, so a copy of the bytes at another address
// works on its own areas and touches nothing outside its buffer.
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

#pragma pack(push, 4)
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
#pragma pack(pop)

inline unsigned char *area_of(VadHandle *h, std::size_t offset) {
    return reinterpret_cast<unsigned char *>(h) + offset;
}
inline int16_t *mono_frame_of(VadHandle *h) { return reinterpret_cast<int16_t *>(area_of(h, kMonoFrameOffset)); }
inline int16_t *decimated_frame_of(VadHandle *h) { return reinterpret_cast<int16_t *>(area_of(h, kDecimatedOffset)); }
inline VadCore *core_of(VadHandle *h) { return reinterpret_cast<VadCore *>(area_of(h, kCoreOffset)); }

static_assert(kCoreOffset + kCoreBytes == kBufferBytes, "the carving fills the buffer");
static_assert(sizeof(VadCore) <= kCoreBytes, "the core state fits its area");
static_assert(kCoreOffset % alignof(VadCore) == 0, "the core state is aligned");
static_assert(sizeof(void *) != 4 || sizeof(VadHandle) == kHeaderBytes,
              "the header is 48 bytes on 32-bit targets");
static_assert(sizeof(VadHandle) <= kMonoFrameOffset, "the header leaves mono_frame in place");
static_assert(alignof(VadHandle) <= 4, "a buffer aligned for 32-bit access holds the header");
static_assert(alignof(VadCore) <= 4, "a buffer aligned for 32-bit access holds the core");
static_assert(kCoreOffset % 4 == 0 && kMonoFrameOffset % 4 == 0 && kDecimatedOffset % 4 == 0,
              "every area keeps the buffer's 32-bit alignment");

} // namespace vad

// The checks every call on a beamformer handle makes, always in this order:
// C1 null handle, C2 magic word, C3 initialised (at this address), C4 configured, C5 shape set,
// C6 mode set. A call names the subset it makes; the first failure prints its
// line (with the call's tag and exported name) and returns its code.
#pragma once

#include <cstdint>

#include "bf/bf_state.h"

namespace bf {

enum CheckSet : unsigned {
    kCheckNull = 1u << 0,        // C1
    kCheckMagic = 1u << 1,       // C2
    kCheckInitialised = 1u << 2, // C3
    kCheckConfigured = 1u << 3,  // C4
    kCheckShape = 1u << 4,       // C5
    kCheckMode = 1u << 5,        // C6
};

struct CallName {
    const char *tag;   // "SetShape", the text between brackets
    const char *name;  // "OvnBf_SetShape", the exported name
};

// True for a non-null handle that carries the magic word.
bool carries_magic(const void *handle);

// True for a handle that carries the magic word and was laid out at its own
// address by OvnBf_Init or OvnBf_Reset: only then may its stream and area
// pointers be followed.
bool made_here(const void *handle);

// Runs the checks in `checks` in their fixed order. Returns 0 or the code of
// the first failing check, after printing its line.
uint32_t check_handle(const void *handle, unsigned checks, const CallName &call);

// C1 with a call's own text (one call spells it differently).
uint32_t check_null(const void *handle, const char *message, const CallName &call);

} // namespace bf

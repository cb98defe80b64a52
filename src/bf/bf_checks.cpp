/*
 * Decides whether an exported call may work on a handle, and which error code it returns if not.
 * check_handle walks the requested checks from the null test to the mode flag and stops at the
 * first failure, so a later check can build on the earlier ones requested. The magic word is
 * tested before the self pointer, and both before the progress flags, which check_flag turns into
 * codes. Nothing here writes to the state: the flags are set elsewhere, for example by
 * OvnBf_SetConfig.
 */
#include "bf/bf_checks.h"

#include "common/diag.h"
#include "ovnaudio.h"

namespace bf {

namespace {

const char kMsgNull[] = "[%s] %s[BF] [%s] Fail! The handle is NULL!!\r\n";
const char kMsgMagic[] = "[%s] %s [BF] [%s] Fail! The handle pointer seems invalid in %s \t\n";
const char kMsgNotInitialised[] = "[%s] %s[BF] [%s] Fail! Please call OvnBf_Init first!\t\n";
const char kMsgConfigNotYet[] = "[%s] %s [BF] [%s] Fail! Config must called before Run.\t\n";
const char kMsgConfigFailed[] = "[%s] %s [BF] [%s] Fail! Config is being called.\t\n";
const char kMsgShapeNotYet[] = "[%s] %s [BF] [%s] Fail! Shape must called before Run.\t\n";
const char kMsgShapeFailed[] = "[%s] %s [BF] [%s] Fail! Shape is being called.\t\n";
const char kMsgModeNotYet[] = "[%s] %s [BF] [%s] Fail! SetMode must called before %s.\t\n";
const char kMsgModeFailed[] = "[%s] %s [BF] [%s] Fail! SetMode is being called.\t\n";

// C4 to C6: a flag of 2 means the call was never made, any other value but 1
// that it is in progress or failed.
uint32_t check_flag(int32_t flag, const char *not_yet, const char *failed, const CallName &call) {
    if (flag == kFlagDone) return OVNBF_OK;
    if (flag == kFlagNotYet) {
        // The tag goes in twice because the SetMode text has one more %s than the configuration
        // and shape texts, which leave the second one unused.
        diag::print(diag::kErr, not_yet, call.tag, call.tag);
        return OVNBF_ERR_NOT_CALLED;
    }
    diag::print(diag::kErr, failed, call.tag);
    return OVNBF_ERR_IN_PROGRESS;
}

} // namespace

bool carries_magic(const void *handle) {
    // The null test has to stay first, as the magic word is read through the handle.
    return handle != nullptr && static_cast<const BfState *>(handle)->magic == kMagic;
}

bool made_here(const void *handle) {
    return carries_magic(handle) && static_cast<const BfState *>(handle)->self == handle;
}

uint32_t check_null(const void *handle, const char *message, const CallName &call) {
    if (handle != nullptr) return OVNBF_OK;
    diag::print(diag::kErr, message, call.tag);
    return OVNBF_ERR_INVALID_HANDLE;
}

// The checks from C3 on read the state through the handle, so a call that asks for them must also
// ask for C1 or C2, either of which stops a null handle.
uint32_t check_handle(const void *handle, unsigned checks, const CallName &call) {
    if ((checks & kCheckNull) != 0) {
        const uint32_t code = check_null(handle, kMsgNull, call);
        if (code != OVNBF_OK) return code;
    }
    // Also catches a null handle when C1 was not requested, then with the text of the magic check.
    if ((checks & kCheckMagic) != 0 && !carries_magic(handle)) {
        diag::print(diag::kErr, kMsgMagic, call.tag, call.name);
        return OVNBF_ERR_INVALID_HANDLE;
    }
    const BfState *s = static_cast<const BfState *>(handle);
    // A buffer that was not laid out at this address (a moved copy, garbage
    // with the magic word) is not initialised here, whatever its flag says.
    if ((checks & kCheckInitialised) != 0 && (s->init_state != kFlagDone || !made_here(handle))) {
        diag::print(diag::kErr, kMsgNotInitialised, call.tag);
        return OVNBF_ERR_NOT_INITIALISED;
    }
    // A SetConfig that was refused leaves config_state at kFlagFailed, so this check then returns
    // OVNBF_ERR_IN_PROGRESS, not OVNBF_ERR_NOT_CALLED.
    if ((checks & kCheckConfigured) != 0) {
        const uint32_t code = check_flag(s->config_state, kMsgConfigNotYet, kMsgConfigFailed, call);
        if (code != OVNBF_OK) return code;
    }
    if ((checks & kCheckShape) != 0) {
        const uint32_t code = check_flag(s->shape_state, kMsgShapeNotYet, kMsgShapeFailed, call);
        if (code != OVNBF_OK) return code;
    }
    if ((checks & kCheckMode) != 0) {
        const uint32_t code = check_flag(s->mode_state, kMsgModeNotYet, kMsgModeFailed, call);
        if (code != OVNBF_OK) return code;
    }
    return OVNBF_OK;
}

} // namespace bf

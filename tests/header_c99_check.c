/* Compiles the public header as strict C99 and calls through it. */
#include <stdio.h>
#include <stdlib.h>

#include "ovnaudio.h"

/* Drives one OvnBf handle and one OvnDoa finder through their calls in caller-allocated memory and
   turns the combined outcome into the exit status. */
int main(void) {
    uint16_t major = 0, minor = 0;
    uint32_t size = OvnBf_GetBufferSize();
    void *buffer = malloc(size);
    BfInit init = {128, 16000, 4.0f, 4};
    void *handle = OvnBf_Init(buffer, &init);
    int ok = handle == buffer && OvnBf_GetAPIVersion(&major, &minor) == OVNBF_OK &&
             major == 1 && minor == 4 && OvnBf_Free(handle) == OVNBF_OK &&
             OvnVad_GetBufferSize() == 1592u;
    /* The handle is this same malloc block, so it is released here, after OvnBf_Free. */
    free(buffer);
    {
        void *finder = malloc(OvnDoa_GetBufferSize());
        int16_t frame[128 * 4] = {0};
        DoaResult result;
        /* Short-circuiting keeps result.speech from being read unless OvnDoa_Run succeeded; the
           all-zero frame must give 0. */
        ok = ok && finder != NULL &&
             OvnDoa_Init(finder, &init, OVNDOA_GEOMETRY_CIRCLE, NULL, 20) == OVNDOA_OK &&
             OvnDoa_Run(finder, frame, &result) == OVNDOA_OK && result.speech == 0 &&
             OvnDoa_Reset(finder) == OVNDOA_OK;
        free(finder);
    }
    printf("c99 header check %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}

/*
 * The smallest complete use of ovnaudio: a four-microphone line array with
 * 4 cm spacing at 16 kHz and a fixed beam towards 0 degrees (broadside).
 * A 2 kHz tone is played first from the look direction, then from 60
 * degrees; the program prints the beam's gain for both, then runs the voice
 * activity detector on a few frames. Exits with 0 when every call succeeded.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "ovnaudio.h"

#define FRAME 128 /* samples per microphone per call */
#define MICS 4
#define RATE 16000

static const double kPi = 3.14159265358979323846;

/* Output level in dB relative to the input for a 2 kHz plane wave from
 * `angle` degrees (0 is the +y axis; microphone m sits at x = (m - 1.5) 4 cm). */
static double gain_db(void *bf, double angle) {
    const double lead_per_x = -sin(angle * kPi / 180.0) / 343.0; /* seconds per metre */
    int16_t in[FRAME * MICS], out[FRAME];
    const float look = 0.0f;
    double energy = 0.0;
    int counted = 0;
    for (int f = 0; f < 40; ++f) {
        for (int i = 0; i < FRAME; ++i) {
            const double t = (double)(f * FRAME + i) / RATE;
            for (int m = 0; m < MICS; ++m) {
                const double x = (m - 1.5) * 0.04;
                in[i * MICS + m] = (int16_t)lround(8000.0 * sin(2.0 * kPi * 2000.0 * (t + x * lead_per_x)));
            }
        }
        if (OvnBf_Run(bf, in, out, &look) != OVNBF_OK) return NAN;
        if (f < 10) continue; /* let the frames of the previous tone pass */
        for (int i = 0; i < FRAME; ++i) energy += (double)out[i] * out[i];
        counted += FRAME;
    }
    const double input_rms = 8000.0 / sqrt(2.0);
    return 20.0 * log10(sqrt(energy / counted) / input_rms);
}

int main(void) {
    /* The caller owns the memory: ask for the size, allocate, hand it over. */
    void *bf_buffer = malloc(OvnBf_GetBufferSize()); /* malloc aligns to 8 bytes */
    const BfInit init = {FRAME, RATE, 4.0f, MICS};
    void *bf = bf_buffer ? OvnBf_Init(bf_buffer, &init) : NULL;
    BfConfig config = {20, -20, 0, 0.7f, 0, 10}; /* 20 C, -20 dB noise gate, 0.7 = unity gain */
    if (bf == NULL || OvnBf_SetConfig(bf, &config) != OVNBF_OK || OvnBf_SetShape(bf, 0) != OVNBF_OK ||
        OvnBf_SetMode(bf, 1, 0.0f) != OVNBF_OK) {
        fprintf(stderr, "minimal: the beamformer could not be set up\n");
        free(bf_buffer);
        return 1;
    }
    const double towards = gain_db(bf, 0.0), away = gain_db(bf, 60.0);
    OvnBf_Free(bf);
    free(bf_buffer);

    void *vad_buffer = malloc(OvnVad_GetBufferSize());
    const VadInit vad_init = {FRAME, 1, RATE};
    const VadConfig vad_config = {0, 1}; /* no delay, mid sensitivity */
    void *vad = vad_buffer ? OvnVad_Init(vad_buffer, &vad_init) : NULL;
    if (vad == NULL || OvnVad_Config(vad, &vad_config) != 0 || OvnVad_SetMode(vad, 1) != 0) {
        fprintf(stderr, "minimal: the detector could not be set up\n");
        free(vad_buffer);
        return 1;
    }
    int16_t silence[FRAME] = {0};
    int speech = 0;
    for (int f = 0; f < 50; ++f) speech += OvnVad_Run(vad, silence);
    OvnVad_Free(vad); /* frees vad_buffer, which came from malloc */

    printf("minimal: gain towards 0 degrees %.1f dB, towards 60 degrees %.1f dB; "
           "detector: %d of 50 silent frames called speech\n",
           towards, away, speech);
    return (isfinite(towards) && isfinite(away) && fabs(towards) < 1.0 && away < -3.0 && speech == 0) ? 0 : 1;
}

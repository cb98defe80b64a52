/*
 * ovnaudio: a frequency-domain beamformer for four microphones (OvnBf_*), a
 * fixed-point voice activity detector (OvnVad_*) and a direction finder for
 * the same arrays (OvnDoa_*).
 *
 * The caller owns all memory: ask for the size of a working buffer, allocate it
 * (8-byte aligned), and hand it to the initialisation call. No call allocates.
 * Diagnostics are single lines on standard output, unless a diagnostic sink is
 * set (OvnAudio_SetDiagnosticSink). One handle must be driven by one thread at a
 * time; distinct handles may run on distinct threads.
 *
 * A handle may not be moved: it lives at the address its initialisation call
 * was given. A beamformer working buffer copied or moved to another address
 * (or any buffer that happens to hold the handle's marker) is not a handle
 * there; calls on it answer OVNBF_ERR_NOT_INITIALISED and follow none of the
 * pointers it holds, and OvnBf_Free and OvnBf_Reset close no stream through
 * it. Initialise the buffer anew at its new address instead.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef OVNAUDIO_H
#define OVNAUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(OVNAUDIO_BUILDING) && defined(__GNUC__)
#define OVNAUDIO_API __attribute__((visibility("default")))
#else
#define OVNAUDIO_API
#endif

/* ------------------------------------------------------------------------ */
/* Result codes of the beamformer calls.                                     */
/* ------------------------------------------------------------------------ */
#define OVNBF_OK                    0x00000000u
#define OVNBF_ERR_NOT_INITIALISED   0x10000301u /* init_state is not 1, or not laid out at this address */
#define OVNBF_ERR_CONFIG_NULL       0x10000302u /* record pointer is null */
#define OVNBF_ERR_INVALID_HANDLE    0x10000303u /* null handle or no magic word */
#define OVNBF_ERR_NOISE_ESTIMATION  0x10000304u /* Noise_estimation not 0 or 1 */
#define OVNBF_ERR_VAD_ENABLE        0x10000305u /* vad_enable not 0 or 1 */
#define OVNBF_ERR_OUTPUT_GAIN       0x10000306u /* output_gain negative, NaN or infinite */
#define OVNBF_ERR_RUN_NULL          0x10000307u /* input or look-angle pointer null */
#define OVNBF_ERR_SAMPLE_RATE       0x10000308u /* stored sample rate unsupported */
#define OVNBF_ERR_POINT_NUMBER      0x10000309u /* stored point number is not 128 */
#define OVNBF_ERR_MIC_NUM           0x10000310u /* stored microphone count is not 4 */
#define OVNBF_ERR_NOT_CALLED        0x10000311u /* a call this one depends on was not made */
#define OVNBF_ERR_IN_PROGRESS       0x10000312u /* a call this one depends on is in progress or failed */
#define OVNBF_ERR_ARRAY_GEOMETRY    0x10000313u /* array_geometry not 0 or 1, or an unusable coordinate */
#define OVNBF_ERR_MIC_DISTANCE      0x10000314u /* stored microphone distance not positive */
#define OVNBF_ERR_DYNAMIC_LOADING   0x10000315u /* band table or is_dynamic out of range */
#define OVNBF_ERR_MODE              0x10000316u /* mode out of range or not supported */
#define OVNBF_ERR_NO_GEOMETRY       0x10000317u /* no array geometry has been set */
#define OVNBF_ERR_INTENSITY         0x10000318u /* intensity out of range */
#define OVNBF_ERR_PF_FLOW           0x10000320u /* post-filter flow not 0 or 1 */
#define OVNBF_ERR_CALIBRATION       0x10000321u /* calibtation_flag not 0 or 1 */
#define OVNBF_ERR_DUMP_OPEN         0xFFFFFFFFu /* OvnBf_Run: a PCM dump file could not be opened */

/* ------------------------------------------------------------------------ */
/* Beamformer records.                                                       */
/* ------------------------------------------------------------------------ */

/* Given to OvnBf_Init and OvnBf_Reset. */
typedef struct BfInit {
    int32_t point_number;      /* samples per channel per frame: 128 only */
    int32_t sample_rate;       /* 8000, 16000, 32000 or 48000 Hz */
    float   microphone_distance; /* spacing in centimetres, > 0 and at most 1e6 */
    int32_t mic_num;           /* number of microphones: 4 only */
} BfInit;

/* Given to OvnBf_SetConfig (clamped values are written back) and filled by
 * OvnBf_GetConfig. */
typedef struct BfConfig {
    uint32_t temperature;        /* degrees Celsius */
    int32_t  noise_threshold_db; /* clamped to -80..0 */
    uint32_t Noise_estimation;   /* 0 or 1 */
    float    output_gain;        /* linear, 0.7 is unity; finite, not negative */
    uint32_t vad_enable;         /* 0 or 1 */
    int32_t  diagonal_loading;   /* units of 0.0001, clamped to 1..100 */
} BfConfig;

/* Microphone coordinates in centimetres, any frame of reference; each finite
 * and at most 1e6 in magnitude (OVNBF_ERR_ARRAY_GEOMETRY otherwise). */
typedef struct BfArbitraryShape {
    float x0, y0, x1, y1, x2, y2, x3, y3;
} BfArbitraryShape;

/* Filled by OvnBf_GetArrayPosition: x, y, z per microphone in centimetres. */
typedef struct BfArrayPosition {
    float x0, y0, z0;
    float x1, y1, z1;
    float x2, y2, z2;
    float x3, y3, z3;
} BfArrayPosition;

/* ------------------------------------------------------------------------ */
/* Beamformer calls. A handle is the address of the working buffer.          */
/* ------------------------------------------------------------------------ */
OVNAUDIO_API uint32_t OvnBf_GetBufferSize(void);
OVNAUDIO_API void    *OvnBf_Init(void *working_buffer, const BfInit *init);
OVNAUDIO_API void    *OvnBf_Reset(void *working_buffer, const BfInit *init);
OVNAUDIO_API uint32_t OvnBf_Free(void *handle);
OVNAUDIO_API uint32_t OvnBf_GetAPIVersion(uint16_t *major, uint16_t *minor);
OVNAUDIO_API uint32_t OvnBf_SetCallbackFunction(void *ignored);

OVNAUDIO_API uint32_t OvnBf_SetConfig(void *handle, BfConfig *config);
OVNAUDIO_API uint32_t OvnBf_GetConfig(void *handle, BfConfig *config);

OVNAUDIO_API uint32_t OvnBf_SetShape(void *handle, uint32_t array_geometry);
OVNAUDIO_API uint32_t OvnBf_SetArbitraryShape(void *handle, const BfArbitraryShape *shape);
OVNAUDIO_API uint32_t OvnBf_GetArrayPosition(void *handle, BfArrayPosition *position);

OVNAUDIO_API uint32_t OvnBf_SetMode(void *handle, uint32_t mode, float angle);
OVNAUDIO_API uint32_t OvnBf_SetAdaptiveIntensity(void *handle, uint32_t intensity);
OVNAUDIO_API uint32_t OvnBf_SetPfFlow(void *handle, uint32_t flow);
OVNAUDIO_API uint32_t OvnBf_SetCalibration(void *handle, uint32_t calibtation_flag);
OVNAUDIO_API uint32_t OvnBf_DynamicLoading(void *handle, const int32_t *band_edges,
                                           const int32_t *band_intensities, uint32_t is_dynamic);

/* One frame: 128 groups of four interleaved int16 samples (microphone 0
 * first) in, 128 int16 samples out, look direction in degrees. A look
 * direction that is NaN or infinite is not used: the frame keeps the last
 * finite one (0 degrees on a fresh handle). Should a NaN or an infinity ever
 * reach the adaptive state (modes 0 and 3), the frame that shows it in its
 * output restarts that state as a fresh handle has it. */
OVNAUDIO_API uint32_t OvnBf_Run(void *handle, const int16_t *input, int16_t *output,
                                const float *look_angle);

/* ------------------------------------------------------------------------ */
/* Voice activity detector.                                                  */
/* ------------------------------------------------------------------------ */
/* The detector's working buffer need only be aligned for 32-bit access. */
typedef struct VadInit {
    int32_t point_number; /* samples per channel per frame, 1..128 */
    int32_t channel_num;  /* 1: mono; any other value: two interleaved channels */
    int32_t sample_rate;  /* 8000 or 16000 (48000 is accepted but cannot run) */
} VadInit;

typedef struct VadConfig {
    int32_t  delay_frame; /* stored and printed */
    uint32_t sensitivity; /* 0 low, 1 mid, 2 high */
} VadConfig;

OVNAUDIO_API uint32_t OvnVad_GetBufferSize(void);
OVNAUDIO_API void    *OvnVad_Init(void *workingBufferAddress, const VadInit *vad_init);
/* -1 with one diagnostic line for a null handle or record; nothing is stored. */
OVNAUDIO_API int32_t  OvnVad_Config(void *handle, const VadConfig *config);
OVNAUDIO_API int32_t  OvnVad_SetMode(void *handle, uint32_t mode);
/* Returns 1 for speech, 0 for no speech (or a mode that is not built in),
 * -1 for a null handle or a null frame (nothing is read or changed then). */
OVNAUDIO_API int32_t  OvnVad_Run(void *handle, const int16_t *frame);
/* Passes the handle to free(): only for a working buffer obtained from
 * malloc/calloc/realloc that nothing else owns. */
OVNAUDIO_API int32_t  OvnVad_Free(void *handle);

/* ------------------------------------------------------------------------ */
/* Diagnostic lines.                                                         */
/* ------------------------------------------------------------------------ */

/* Receives one complete diagnostic line of either family, its line ending
 * included, as a NUL-terminated string (at most 511 characters are kept). It
 * runs on the thread that made the reporting call and must not call back into
 * the library. */
typedef void (*OvnDiagSink)(const char *line, void *user);

/* Sends every later diagnostic line of the process to sink (with user as its
 * second argument) instead of standard output; NULL restores standard output.
 * The setting is process-wide: make it before other threads use the library. */
OVNAUDIO_API void OvnAudio_SetDiagnosticSink(OvnDiagSink sink, void *user);

/* ------------------------------------------------------------------------ */
/* Direction finder: where the dominant talker is, frame by frame.           */
/*                                                                           */
/* Steered response power with the phase transform over a 5-degree grid of   */
/* directions in the array plane, on the bins below the array's spatial      */
/* aliasing limit (at most 4 kHz), each bin weighted by how far it stands    */
/* above a running noise floor. Angles are the beamformer's look angles:     */
/* degrees, 0 along +y, 90 along -x; a track can be handed to OvnBf_Run as   */
/* it is. A line (array_geometry 0) cannot tell a direction from its mirror  */
/* image in the line: its angles fold into -90..90. Circle and given         */
/* positions report -180..180.                                               */
/*                                                                           */
/* The handle is the working buffer (8-byte aligned, OvnDoa_GetBufferSize    */
/* bytes). No call allocates, blocks or writes to a stream.                  */
/* ------------------------------------------------------------------------ */
#define OVNDOA_OK                   0x00000000u
#define OVNDOA_ERR_NULL             0x10000401u /* a required pointer is null */
#define OVNDOA_ERR_INVALID_HANDLE   0x10000402u /* not a buffer OvnDoa_Init set up */
#define OVNDOA_ERR_POINT_NUMBER     0x10000403u /* point_number is not 128 */
#define OVNDOA_ERR_MIC_NUM          0x10000404u /* mic_num is not 4 */
#define OVNDOA_ERR_SAMPLE_RATE      0x10000405u /* not 8000, 16000, 32000 or 48000 */
#define OVNDOA_ERR_ARRAY_GEOMETRY   0x10000406u /* array_geometry not 0, 1 or 2 */
#define OVNDOA_ERR_MIC_DISTANCE     0x10000407u /* spacing not finite, or no usable band with it */
#define OVNDOA_ERR_SHAPE            0x10000408u /* positions not finite, two closer than 0.5 cm or farther than 1 m apart, or no usable band */
#define OVNDOA_ERR_TEMPERATURE      0x10000409u /* temperature above 100 degrees Celsius */
#define OVNDOA_ERR_TRANSFORM        0x1000040Au /* the transform could not be set up */

/* array_geometry of OvnDoa_Init. */
#define OVNDOA_GEOMETRY_LINE        0u /* line along x, microphone_distance apart */
#define OVNDOA_GEOMETRY_CIRCLE      1u /* circle of diameter microphone_distance */
#define OVNDOA_GEOMETRY_POSITIONS   2u /* the four positions of *shape */

/* Filled by OvnDoa_Run. */
typedef struct DoaResult {
    float   angle;       /* the track: held while nobody talks, follows a talker
                            who moves, jumps when another takes over (degrees) */
    float   confidence;  /* 0..1 at the track's last update; 0 until a talker is found */
    float   frame_angle; /* this frame's peak of the steered response (degrees) */
    int32_t speech;      /* 1 when the latest analysis carried enough evidence to move the
                            track (an analysis runs every frame at 8 and 16 kHz, every
                            second frame at 32 kHz, every fourth at 48 kHz) */
} DoaResult;

OVNAUDIO_API uint32_t OvnDoa_GetBufferSize(void);
/* Sets up a finder in working_buffer (cleared first): init as for OvnBf_Init
 * (point_number 128, mic_num 4, sample_rate, microphone_distance in cm for
 * the line and circle), the layout, the positions (cm) for layout 2 (ignored
 * otherwise, may be null then) and the air temperature in degrees Celsius
 * (speed of sound 331 + 0.6 t m/s, as the beamformer). On failure the buffer
 * is no handle. */
OVNAUDIO_API uint32_t OvnDoa_Init(void *working_buffer, const BfInit *init, uint32_t array_geometry,
                                  const BfArbitraryShape *shape, uint32_t temperature);
/* Forgets the heard evidence and the track; keeps the set-up. */
OVNAUDIO_API uint32_t OvnDoa_Reset(void *handle);
/* One frame: 128 groups of four interleaved int16 samples (microphone 0
 * first), the same frame OvnBf_Run takes. */
OVNAUDIO_API uint32_t OvnDoa_Run(void *handle, const int16_t *input, DoaResult *result);

#ifdef __cplusplus
}
#endif

#endif /* OVNAUDIO_H */

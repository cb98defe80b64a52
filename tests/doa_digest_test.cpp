// Determinism of the direction finder across targets, everything but the
// transform: the tables built at initialisation (steering rows, window,
// decimation filter) and every frame stage after the analysis, fed spectra
// generated from integers, so bit-identical on every target. An FNV-1a digest
// over the tables, every frame's state and track is compared with one
// checked-in constant per part. The constants do not say the results are right
// (the accuracy tests do that); they say the host and the 32-bit ARM build
// compute the same bits, and they catch any change to the arithmetic. Update
// them only for an intended change of the finder.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "doa/doa_stages.h"
#include "frozen/fnv.h"
#include "ovnaudio.h"
#include "support/doa_run.h"

namespace {

using frozen::Fnv1a;

struct Lcg {
    uint32_t s;
    int32_t next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<int32_t>(s >> 8) - (1 << 23);
    }
};

doa::DoaState *set_up(testsupport::DoaHandle &h, int rate, uint32_t geometry) {
    const BfInit init{128, rate, geometry == 0 ? 4.0f : 6.0f, 4};
    EXPECT_EQ(OvnDoa_Init(h.handle(), &init, geometry, nullptr, 20), OVNDOA_OK);
    return doa::state_of(h.handle());
}

uint64_t tables_digest() {
    Fnv1a d;
    for (uint32_t geometry : {0u, 1u}) {
        for (int rate : {8000, 16000, 32000, 48000}) {
            testsupport::DoaHandle h;
            const doa::DoaState *s = set_up(h, rate, geometry);
            for (int r = 0; r < s->row_count; r++) d.floats(s->steering[r], 2 * s->pair_bands);
            d.floats(s->window, doa::kFftSize);
            d.floats(s->decim_taps, doa::kDecimTaps);
            d.u32(static_cast<uint32_t>(s->band_count));
        }
    }
    return d.h;
}

// The frame stages after the transform on generated spectra: a source whose
// phases follow a fixed direction for a while, then noise, then another.
uint64_t stages_digest(int *active_frames) {
    Fnv1a d;
    *active_frames = 0;
    for (uint32_t geometry : {0u, 1u}) {
        testsupport::DoaHandle h;
        doa::DoaState *s = set_up(h, 16000, geometry);
        Lcg lcg{7};
        for (int f = 0; f < 300; f++) {
            const bool talk = (f / 50) % 2 == 0;
            for (int m = 0; m < doa::kMics; m++) {
                for (int b = 0; b < s->band_count; b++) {
                    const float noise_re = static_cast<float>(lcg.next()) * 1.0e-9f;
                    const float noise_im = static_cast<float>(lcg.next()) * 1.0e-9f;
                    // The talker: the steering row of grid point f/100 * 7 read back as phases.
                    const float *row = s->steering[(f / 100) * 7 % s->row_count];
                    const float c = row[b], sn = row[s->pair_bands + b];
                    const float gain = talk ? 0.5f : 0.0f;
                    s->band_spectra[m][2 * b] = noise_re + (m == 0 ? gain : gain * c);
                    s->band_spectra[m][2 * b + 1] = noise_im + (m == 0 ? 0.0f : -gain * sn);
                }
            }
            doa::Doa_Whiten(s);
            doa::Doa_UpdateBandWeights(s);
            doa::Doa_UpdateCrossPsd(s);
            doa::Doa_Search(s);
            doa::Doa_UpdateTrack(s);
            s->frames_seen++;
            d.floats(s->cross, 2 * s->pair_bands);
            d.floats(s->noise_floor, s->band_count);
            d.floats(&s->peak_angle, 1);
            d.floats(&s->peak_confidence, 1);
            d.floats(&s->track_angle, 1);
            d.u32(static_cast<uint32_t>(s->frame_active));
            *active_frames += s->frame_active;
        }
    }
    return d.h;
}

// The input stage at 48 kHz: the decimation filter's outputs.
uint64_t decimation_digest() {
    Fnv1a d;
    testsupport::DoaHandle h;
    doa::DoaState *s = set_up(h, 48000, 1);
    Lcg lcg{11};
    std::vector<int16_t> frame(512);
    for (int f = 0; f < 40; f++) {
        for (int16_t &v : frame) v = static_cast<int16_t>(lcg.next() >> 8);
        doa::Doa_StageInput(s, frame.data());
        for (int m = 0; m < doa::kMics; m++) d.floats(s->history[m], doa::kFftSize);
    }
    return d.h;
}

TEST(DoaDigest, TablesAreTheSameOnEveryTarget) {
    const uint64_t got = tables_digest();
    std::printf("tables 0x%016llx\n", static_cast<unsigned long long>(got));
    EXPECT_EQ(got, 0xa09397d2e2ecd5eeull);
}

TEST(DoaDigest, FrameStagesAfterTheTransformAreTheSameOnEveryTarget) {
    int active = 0;
    const uint64_t got = stages_digest(&active);
    std::printf("stages 0x%016llx, %d frames with evidence\n", static_cast<unsigned long long>(got), active);
    EXPECT_GT(active, 100);  // the talker's frames reach the search and the track
    EXPECT_EQ(got, 0xb71aeda10a5e6406ull);
}

TEST(DoaDigest, DecimationIsTheSameOnEveryTarget) {
    const uint64_t got = decimation_digest();
    std::printf("decimation 0x%016llx\n", static_cast<unsigned long long>(got));
    EXPECT_EQ(got, 0x676a898c9871f6adull);
}

} // namespace

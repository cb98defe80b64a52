// A deterministic speech-like talker: the implementation of speech_like.h.
#include "signals/speech_like.h"

#include <algorithm>
#include <cmath>

#include "signals/rng.h"

namespace ovntool {
namespace {

// Synthesizes a speech-like voice from a random plan of syllables. plan_syllables lays out times,
// vowels and accents, voice_at reads pitch, level and formants from that plan at a given moment,
// and synthesize_speech_like turns them into a sum of harmonics, then adds noise bursts before
// some syllables and normalises the peak. One generator serves first the plan and then the noise,
// so an added or reordered draw changes everything after it. Time must move forward through
// voice_at, which keeps its place in the plan with a cursor.
struct Vowel {
    double formant[3];    // Hz
    double bandwidth[3];  // Hz
};

const Vowel kVowels[] = {
    {{730, 1090, 2440}, {90, 110, 170}},  // a
    {{270, 2290, 3010}, {60, 110, 170}},  // i
    {{300, 870, 2240}, {60, 100, 160}},   // u
    {{530, 1840, 2480}, {80, 110, 170}},  // e
    {{570, 840, 2410}, {80, 100, 160}},   // o
};
constexpr int kVowelCount = sizeof kVowels / sizeof kVowels[0];

struct Syllable {
    double start_s;       // voicing starts
    double end_s;
    double gain;          // linear peak gain
    double accent;        // relative pitch excursion
    int vowel;
    int previous_vowel;   // the formants glide from this one
    double phrase_pos;    // 0 at phrase start .. 1 at its end (declination)
    double fricative_s;   // length of the noise onset before start_s (0: none)
};

// Syllables come out in time order without overlap, which the cursor in voice_at depends on. A
// lead at or beyond the duration gives an empty plan, and so silence.
std::vector<Syllable> plan_syllables(double duration, double lead, Rng &rng) {
    std::vector<Syllable> plan;
    double t = lead;
    int previous = 0;
    while (t < duration) {
        // uniform() stays below 1, so this gives 3 to 6 words, and the line for syllables gives 1
        // to 3.
        const int words = 3 + static_cast<int>(rng.uniform() * 4);
        std::vector<Syllable> phrase;
        // The duration is tested per word, so the last syllables may run past the end; the
        // synthesis loops clip them to len.
        for (int w = 0; w < words && t < duration; ++w) {
            const int syllables = 1 + static_cast<int>(rng.uniform() * 3);
            for (int s = 0; s < syllables; ++s) {
                Syllable syl{};
                syl.fricative_s = rng.uniform() < 0.4 ? rng.uniform(0.04, 0.08) : 0.0;
                syl.start_s = t + syl.fricative_s;
                syl.end_s = syl.start_s + rng.uniform(0.12, 0.26);
                syl.gain = std::pow(10.0, rng.uniform(-4.0, 0.0) / 20.0);
                syl.accent = rng.uniform(-0.12, 0.15);
                syl.vowel = static_cast<int>(rng.uniform() * kVowelCount);
                syl.previous_vowel = previous;
                previous = syl.vowel;
                phrase.push_back(syl);
                t = syl.end_s + rng.uniform(0.01, 0.04);
            }
            t += rng.uniform(0.06, 0.18);
        }
        // The phrase is never empty: the outer condition lets the first word in, and a word has at
        // least one syllable.
        const double p0 = phrase.front().start_s, p1 = phrase.back().end_s;
        for (Syllable &s : phrase) {
            s.phrase_pos = p1 > p0 ? (s.start_s - p0) / (p1 - p0) : 0.0;
            plan.push_back(s);
        }
        t += rng.uniform(0.35, 0.7);
    }
    return plan;
}

// Raised-cosine attack and release inside [start, end].
double envelope(double t, double start, double end, double attack, double release) {
    // Attack and release must fit into the segment together. They do for both uses: at least 0.12
    // s against 0.075 s for vowels, and 0.05 s against 0.035 s for noise bursts.
    if (t < start || t >= end) return 0.0;
    if (t < start + attack) return 0.5 - 0.5 * std::cos(M_PI * (t - start) / attack);
    if (t > end - release) return 0.5 - 0.5 * std::cos(M_PI * (end - t) / release);
    return 1.0;
}

// Magnitude of a formant resonance at frequency f.
double resonance(double f, double formant, double bandwidth) {
    // The gain is 1 at zero frequency, formant / bandwidth at the formant (730 / 90 is about 8.1),
    // and falls off above it.
    const double f2 = formant * formant;
    return f2 / std::sqrt((f2 - f * f) * (f2 - f * f) + (bandwidth * f) * (bandwidth * f));
}

struct VoiceState {
    double f0 = 0.0;        // Hz
    double level = 0.0;     // envelope times gain
    double formant[3]{};
    double bandwidth[3]{};
};

// The cursor only advances, so successive calls must share it and pass times that never decrease.
VoiceState voice_at(double t, const std::vector<Syllable> &plan, size_t &cursor, double f0_mean) {
    VoiceState v;
    while (cursor < plan.size() && plan[cursor].end_s <= t) ++cursor;
    const double vibrato = 1.0 + 0.01 * std::sin(2.0 * M_PI * 5.5 * t);
    // The pitch is set even in pauses, so that interpolation between blocks does not slide towards
    // 0 Hz at a syllable's edge.
    v.f0 = f0_mean * vibrato;
    if (cursor >= plan.size()) return v;
    const Syllable &s = plan[cursor];
    v.level = s.gain * envelope(t, s.start_s, s.end_s, 0.025, 0.05);
    if (v.level == 0.0) return v;
    const double x = (t - s.start_s) / (s.end_s - s.start_s);
    // Declination over the phrase, an accent rising and falling within the syllable.
    v.f0 *= (1.1 - 0.2 * s.phrase_pos) * (1.0 + s.accent * std::sin(M_PI * x));
    // The glide takes 40 ms. Halfway from the first vowel to the second, the lowest formant is 730
    // + 0.5 * (270 - 730) = 500 Hz.
    const double glide = std::min(1.0, (t - s.start_s) / 0.04);
    const Vowel &from = kVowels[s.previous_vowel], &to = kVowels[s.vowel];
    for (int i = 0; i < 3; ++i) {
        v.formant[i] = from.formant[i] + glide * (to.formant[i] - from.formant[i]);
        v.bandwidth[i] = from.bandwidth[i] + glide * (to.bandwidth[i] - from.bandwidth[i]);
    }
    return v;
}

// Zero samples are left out, so pauses do not lower the result and the two parts are compared by
// their level while sounding.
double rms(const std::vector<double> &x) {
    double s = 0.0;
    size_t n = 0;
    for (double v : x) {
        if (v != 0.0) {
            s += v * v;
            ++n;
        }
    }
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

} // namespace

std::vector<double> synthesize_speech_like(size_t len, int rate, const VoiceParams &voice) {
    Rng rng(voice.seed);
    const double duration = static_cast<double>(len) / rate;
    const std::vector<Syllable> plan = plan_syllables(duration, voice.lead_silence_s, rng);

    // Voiced part: harmonics with amplitudes from the formant envelope,
    // evaluated every kBlock samples and interpolated in between.
    constexpr size_t kBlock = 32;
    // Stays below half the sample rate: 7000 Hz at a rate of 16000, but 3600 Hz at 8000.
    const double top = std::min(0.45 * rate, 7000.0);
    // Sized for a pitch of 0.6 times the mean. Vibrato, declination and accent together go no
    // lower than about 0.78, so the harmonics still reach up to top.
    const int harmonics = static_cast<int>(top / (0.6 * voice.f0_hz));
    std::vector<double> voiced(len, 0.0);
    std::vector<double> amp_now(harmonics + 1, 0.0), amp_next(harmonics + 1, 0.0), phase(harmonics + 1, 0.0);
    size_t cursor = 0;
    auto harmonic_amplitudes = [&](const VoiceState &v, std::vector<double> &amp) {
        for (int h = 1; h <= harmonics; ++h) {
            const double f = h * v.f0;
            // Harmonics at or above top are muted, since a raised pitch could otherwise push them
            // past half the sample rate and alias.
            if (v.level == 0.0 || f >= top) {
                amp[h] = 0.0;
                continue;
            }
            double a = v.level / h;  // source and radiation: -6 dB per octave
            for (int i = 0; i < 3; ++i) a *= resonance(f, v.formant[i], v.bandwidth[i]);
            amp[h] = a;
        }
    };
    // The state at time 0 is needed before the loop, because each block interpolates from now to
    // next.
    VoiceState now = voice_at(0.0, plan, cursor, voice.f0_hz);
    harmonic_amplitudes(now, amp_now);
    for (size_t b = 0; b < len; b += kBlock) {
        const VoiceState next = voice_at(static_cast<double>(b + kBlock) / rate, plan, cursor, voice.f0_hz);
        harmonic_amplitudes(next, amp_next);
        const size_t end = std::min(len, b + kBlock);
        for (size_t i = b; i < end; ++i) {
            const double w = static_cast<double>(i - b) / kBlock;
            const double f0 = now.f0 + w * (next.f0 - now.f0);
            double sum = 0.0;
            for (int h = 1; h <= harmonics; ++h) {
                // Phase is accumulated, not computed from time, so a changing pitch causes no
                // jumps. A step stays below a full turn even for the top harmonic at the highest
                // pitch, which is why one subtraction is enough to wrap it.
                phase[h] += 2.0 * M_PI * h * f0 / rate;
                if (phase[h] > 2.0 * M_PI) phase[h] -= 2.0 * M_PI;
                const double a = amp_now[h] + w * (amp_next[h] - amp_now[h]);
                if (a != 0.0) sum += a * std::sin(phase[h]);
            }
            voiced[i] = sum;
        }
        now = next;
        // The end of this block becomes the start of the next, and the old buffer is reused for
        // the following amplitudes.
        amp_now.swap(amp_next);
    }

    // Fricative onsets: differenced (high-passed) white noise, 12 dB under
    // the vowels.
    std::vector<double> fricative(len, 0.0);
    double previous_noise = 0.0;
    for (const Syllable &s : plan) {
        if (s.fricative_s <= 0.0) continue;
        const double f_start = s.start_s - s.fricative_s;
        const size_t i0 = static_cast<size_t>(f_start * rate);
        // The burst runs 10 ms into the voicing so that noise and vowel overlap. If it starts at
        // or beyond len, the loop does nothing.
        const size_t i1 = std::min(len, static_cast<size_t>(s.start_s * rate + 0.01 * rate));
        for (size_t i = i0; i < i1; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double noise = rng.gaussian();
            const double env = envelope(t, f_start, s.start_s + 0.01, 0.015, 0.02);
            // Plain assignment is enough because bursts never overlap: each ends within its own
            // syllable, before the next one begins.
            fricative[i] = s.gain * env * (noise - 0.9 * previous_noise);
            previous_noise = noise;
        }
    }
    const double voiced_rms = rms(voiced), fricative_rms = rms(fricative);
    // Without any noise the factor is 0, which avoids a division by zero.
    const double mix = fricative_rms > 0.0 ? 0.25 * voiced_rms / fricative_rms : 0.0;
    double peak = 0.0;
    for (size_t i = 0; i < len; ++i) {
        voiced[i] += mix * fricative[i];
        peak = std::max(peak, std::fabs(voiced[i]));
    }
    // Scales the loudest sample to 1; an all-silent signal is left as it is.
    if (peak > 0.0) {
        for (double &v : voiced) v /= peak;
    }
    return voiced;
}

} // namespace ovntool

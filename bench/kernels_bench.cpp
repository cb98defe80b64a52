// The kernel table on one spectrum's worth of data (129 real values or 129
// complex bins) and one bin's complex 4x4 solve (an inverse and three
// products, as the adaptive beam does per bin and frame).
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "dsp/cmat4.h"
#include "dsp/vec_kernels.h"

namespace {

// Times each numeric kernel by itself on fixed pseudo-random data, then chains the matrix kernels
// into one solve. Each benchmark builds its own inputs before its timed loop, so generating them
// costs nothing in the figures and no result passes from one benchmark to another. Inside the loop
// the kernel writes to a local output, which is then handed to DoNotOptimize so that the work
// counts as used. The blend, scale and solve benchmarks reuse a buffer as both input and output,
// so the order of their steps and what the buffer holds between passes matter.
constexpr int kBins = 129;
// A complex bin takes two floats, so 129 bins take 258. The vec_ calls below pass kBins as their
// length and the cvec_ calls pass kFloats, except cvec_pack, which passes kBins.
constexpr int kFloats = 2 * kBins;

// The generator is seeded afresh on each call, so the same arguments give the same data on every
// run of a build and timings stay comparable.
std::vector<float> values(int n, float lo, float hi, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(static_cast<size_t>(n));
    for (float &x : v) {
        x = dist(rng);
    }
    return v;
}

// Everything is sized for the complex kernels; the real ones use only the first 129 floats. Inputs
// a and b stay at or above 0.1, which keeps the divisions away from zero and the square roots in
// their domain. The seeds differ so that a and b are not the same numbers, w holds weights between
// 0 and 1, and out starts as zeros.
struct Arrays {
    std::vector<float> a = values(kFloats, 0.1f, 2.0f, 1);
    std::vector<float> b = values(kFloats, 0.1f, 2.0f, 2);
    std::vector<float> w = values(kFloats, 0.0f, 1.0f, 3);
    std::vector<float> out = std::vector<float>(kFloats);
};

void BM_vec_add(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        vec_add(v.a.data(), v.b.data(), v.out.data(), kBins);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_add);

void BM_vec_mul(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        vec_mul(v.a.data(), v.b.data(), v.out.data(), kBins);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_mul);

void BM_vec_div(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        vec_div(v.a.data(), v.b.data(), v.out.data(), kBins);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_div);

void BM_vec_fill(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        vec_fill(v.out.data(), kBins, 0.5f);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_fill);

void BM_vec_scale(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        vec_scale(v.out.data(), kBins, 0.999f);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_scale);

void BM_vec_max_scalar(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        // The limit 1.0 lies inside the 0.1 to 2.0 range of a, so the data has values on both
        // sides of it.
        vec_max_scalar(v.a.data(), v.out.data(), kBins, 1.0f);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_max_scalar);

void BM_vec_blend(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        // out is both the second input and the destination, so each pass blends a into the result
        // of the pass before, starting from zeros. The kernel must therefore accept an output that
        // overlaps its input exactly.
        vec_blend(v.a.data(), v.out.data(), v.out.data(), kBins, 0.1f);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_blend);

void BM_vec_blend_weighted(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        vec_blend_weighted(v.a.data(), v.out.data(), v.w.data(), v.out.data(), kBins);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_blend_weighted);

void BM_vec_exp(benchmark::State &state) {
    Arrays v;
    // From -20 to 20 the exponential runs from about 2e-9 to 4.9e8, well inside float range, so no
    // pass meets overflow or denormal results.
    std::vector<float> x = values(kBins, -20.0f, 20.0f, 4);
    for (auto _ : state) {
        vec_exp(x.data(), v.out.data(), kBins);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_exp);

void BM_vec_sqrt(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        vec_sqrt(v.a.data(), v.out.data(), kBins);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_vec_sqrt);

void BM_vec_dot(benchmark::State &state) {
    Arrays v;
    float out = 0.0f;
    for (auto _ : state) {
        vec_dot(v.a.data(), v.b.data(), &out, kBins);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_vec_dot);

// The post-filter's smoothing across bins: 129 values padded by 21 zeros on
// each side, 22 taps, 150 outputs.
void BM_vec_correlate(benchmark::State &state) {
    // 21 + 129 + 21 = 171. A 22-tap window can start at 0 to 149, which gives the 150 outputs, and
    // the last one ends at index 149 + 21 = 170, the final element. Changing the tap count means
    // changing the padding, the copy offset and the output size together.
    std::vector<float> a(171, 0.0f);
    const std::vector<float> inner = values(kBins, 0.0f, 1.0f, 5);
    std::copy(inner.begin(), inner.end(), a.begin() + 21);
    const std::vector<float> taps = values(22, 0.0f, 0.1f, 6);
    std::vector<float> out(150);
    for (auto _ : state) {
        vec_correlate(a.data(), taps.data(), kBins, 22, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_vec_correlate);

void BM_cvec_power(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_power(v.a.data(), v.out.data(), kFloats);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_power);

void BM_cvec_mul_re(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_mul_re(v.a.data(), v.b.data(), v.out.data(), kFloats, 0);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_mul_re);

void BM_cvec_mul_im(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_mul_im(v.a.data(), v.b.data(), v.out.data(), kFloats, 1);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_mul_im);

void BM_cvec_mul_real(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_mul_real(v.a.data(), v.w.data(), v.out.data(), kFloats);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_mul_real);

void BM_cvec_div_real(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_div_real(v.a.data(), v.b.data(), v.out.data(), kFloats);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_div_real);

void BM_cvec_add(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_add(v.a.data(), v.b.data(), v.out.data(), kFloats);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_add);

void BM_cvec_scale(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_scale(v.a.data(), v.out.data(), kFloats, 0.5f);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_scale);

void BM_cvec_blend(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        cvec_blend(v.a.data(), v.out.data(), v.out.data(), kFloats, 0.05f);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_blend);

void BM_cvec_pack(benchmark::State &state) {
    Arrays v;
    for (auto _ : state) {
        // The length is in bins here: 129 values from each of a and b make 129 pairs, which is the
        // 258 floats out has room for.
        cvec_pack(v.a.data(), v.b.data(), v.out.data(), kBins);
        benchmark::DoNotOptimize(v.out.data());
    }
}
BENCHMARK(BM_cvec_pack);

// A loaded Hermitian matrix, as the noise covariance of one bin.
CMat4 covariance() {
    // 32 floats are a 4x4 complex matrix G, real and imaginary parts alternating.
    const std::vector<float> g = values(32, -1.0f, 1.0f, 7);
    CMat4 r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The result is G times its conjugate transpose plus 0.1 on the diagonal. The product
            // alone could be close to singular; the added 0.1 keeps the eigenvalues at or above
            // about 0.1, so the inverse exists.
            float re = i == j ? 0.1f : 0.0f, im = 0.0f;
            for (int k = 0; k < 4; ++k) {
                const float ar = g[2 * (4 * i + k)], ai = g[2 * (4 * i + k) + 1];
                const float br = g[2 * (4 * j + k)], bi = g[2 * (4 * j + k) + 1];
                // Adds a times the conjugate of b, with a from row i and b from row j. Swapping i
                // and j only flips the sign of the imaginary part, which makes the matrix
                // Hermitian.
                re += ar * br + ai * bi;
                im += ai * br - ar * bi;
            }
            // Row-major with interleaved parts: row 1, column 2 has its real part at 2 * (4 + 2) =
            // 12 and its imaginary part at 13.
            r.element[2 * (4 * i + j)] = re;
            // A Hermitian diagonal is real, so the imaginary part is set to exactly zero instead
            // of keeping any rounding residue.
            r.element[2 * (4 * i + j) + 1] = i == j ? 0.0f : im;
        }
    }
    return r;
}

void BM_cmat_inv_4x4(benchmark::State &state) {
    const CMat4 r = covariance();
    CMat4 out;
    for (auto _ : state) {
        cmat_inv_4x4(&r, &out);
        benchmark::DoNotOptimize(out.element);
    }
}
BENCHMARK(BM_cmat_inv_4x4);

void BM_cmat_mul_4x4(benchmark::State &state) {
    const CMat4 p = covariance();
    CMat4 out;
    for (auto _ : state) {
        cmat_mul_4x4(&p, &p, &out);
        benchmark::DoNotOptimize(out.element);
    }
}
BENCHMARK(BM_cmat_mul_4x4);

// One bin's solve: the inverse in place, then three products.
void BM_cmat_solve_one_bin(benchmark::State &state) {
    const CMat4 r = covariance();
    // covariance() uses a fixed seed, so steer equals r. In exact arithmetic the first product is
    // then the identity, the second is r and the third is the identity again.
    const CMat4 steer = covariance();
    CMat4 inv, t1, t2;
    for (auto _ : state) {
        // The inversion overwrites inv, so it is reloaded on each pass; without this, every second
        // pass would invert the inverse. The copy is part of the measured time.
        inv = r;
        cmat_inv_4x4(&inv, &inv);
        cmat_mul_4x4(&inv, &steer, &t1);
        cmat_mul_4x4(&steer, &t1, &t2);
        // t2 is both left operand and destination, so cmat_mul_4x4 must not overwrite elements it
        // still has to read.
        cmat_mul_4x4(&t2, &inv, &t2);
        benchmark::DoNotOptimize(t2.element);
    }
}
BENCHMARK(BM_cmat_solve_one_bin);

} // namespace

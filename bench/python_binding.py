#!/usr/bin/env python3
"""Frames per second on one core: Beamformer.process in Python against the
C calls (bench/binding_baseline_bench), on the same one-second array in
modes 0, 1 and 3. Run by scripts/bench; by hand:

    PYTHONPATH=build/host/python python3 bench/python_binding.py build/host/bench/binding_baseline_bench
"""

import json
import logging
import subprocess
import sys
import tempfile
import time

import numpy as np

import ovnaudio

logging.getLogger("ovnaudio").setLevel(logging.ERROR)

RATE, FRAME = 16000, 128


def one_second():
    """The baseline's samples: bits 16..29 of x(n+1) = 1103515245 x(n) + 12345 (mod 2^32), centred."""
    state = np.empty(RATE * 4, dtype=np.uint64)
    s = 1
    for i in range(len(state)):
        s = (s * 1103515245 + 12345) & 0xFFFFFFFF
        state[i] = s
    return (((state >> 16) & 0x3FFF).astype(np.int32) - 8192).astype(np.int16).reshape(RATE, 4)


def python_seconds(mode, x, repeats=21):
    """Median processor seconds of Beamformer.process on the one-second array."""
    bf = ovnaudio.Beamformer(RATE, mode=mode)
    bf.process(x)
    times = []
    for _ in range(repeats):
        start = time.process_time()
        bf.process(x)
        times.append(time.process_time() - start)
    return sorted(times)[len(times) // 2]


def c_seconds(baseline):
    """Median processor seconds per one-second array of each mode, from the baseline's JSON report."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report_file:
        subprocess.run([baseline, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                        "--benchmark_out_format=json", "--benchmark_out=" + report_file.name],
                       capture_output=True, check=True)
        report = json.load(open(report_file.name))
    return {int(b["run_name"].split("/")[1]): b["cpu_time"] / 1000.0  # ms -> s
            for b in report["benchmarks"] if b.get("aggregate_name") == "median"}


def main():
    baseline = sys.argv[1] if len(sys.argv) > 1 else "build/host/bench/binding_baseline_bench"
    x = one_second()
    c = c_seconds(baseline)
    frames = RATE // FRAME
    print(f"{'mode':<6}{'C frames/s':>14}{'Python frames/s':>18}{'binding cost':>15}")
    for mode in (0, 1, 3):
        py = python_seconds(mode, x)
        print(f"{mode:<6}{frames / c[mode]:>14.0f}{frames / py:>18.0f}{(py / c[mode] - 1) * 100:>14.1f}%")


if __name__ == "__main__":
    main()

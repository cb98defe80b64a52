"""The batch runner on a two-process local Dask cluster: every output equals
the command-line tool's, a bad file is reported while the others go on, and
a second run skips what is done."""

import csv
import subprocess
import sys

import numpy as np
import pytest
import soundfile

from ovnaudio import batch


def test_a_manifest_on_a_local_cluster(cli, tmp_path):
    distributed = pytest.importorskip("distributed")
    inputs = tmp_path / "in"
    inputs.mkdir()
    for i, angle in enumerate((0, 30, -45)):
        subprocess.run([cli, "simulate", str(inputs / f"s{i}.wav"), "--duration", "1", "--talker-angle",
                        str(angle), "--seed", str(i + 1)], check=True, capture_output=True)
    (inputs / "broken.wav").write_bytes(b"RIFF not really a sound file")
    manifest = tmp_path / "manifest.csv"
    manifest.write_text("path,mode,look,output\n"
                        "in/s0.wav,0,0,\n"
                        "in/s1.wav,1,30,second.wav\n"
                        "in/broken.wav,0,0,\n"
                        "in/s2.wav,3,-45,\n")
    outdir = tmp_path / "out"

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster:
        results = batch.run_batch(str(manifest), str(outdir), scheduler=cluster.scheduler_address)
        assert [r["status"] for r in results] == ["done", "done", "failed", "done"]
        assert "broken.wav" in results[2]["input"] and results[2]["error"]

        for src, out, mode, angle in (("s0", "s0", 0, 0), ("s1", "second", 1, 30), ("s2", "s2", 3, -45)):
            expected = tmp_path / f"tool-{src}.wav"
            subprocess.run([cli, "beamform", str(inputs / f"{src}.wav"), str(expected), "-q", "--mode", str(mode),
                            "--angle", str(angle)], check=True, capture_output=True)
            got, _ = soundfile.read(str(outdir / f"{out}.wav"), dtype="int16")
            want, _ = soundfile.read(str(expected), dtype="int16")
            assert np.array_equal(got, want), src

        with open(outdir / "summary.csv", newline="") as f:
            summary = list(csv.DictReader(f))
        assert [row["status"] for row in summary] == ["done", "done", "failed", "done"]
        assert float(summary[0]["duration_s"]) == pytest.approx(1.0, abs=0.01)

        # Again: the finished files are skipped, the broken one fails again.
        again = batch.run_batch(str(manifest), str(outdir), scheduler=cluster.scheduler_address)
        assert [r["status"] for r in again] == ["skipped", "skipped", "failed", "skipped"]


def test_the_command_on_the_local_scheduler(cli, tmp_path):
    subprocess.run([cli, "simulate", str(tmp_path / "a.wav"), "--duration", "1"], check=True, capture_output=True)
    (tmp_path / "list.txt").write_text("# one file\na.wav\nmissing.wav\n")
    status = subprocess.run([sys.executable, "-m", "ovnaudio.batch", str(tmp_path / "list.txt"), str(tmp_path / "out"),
                             "--workers", "2", "--set", "mode=1"], capture_output=True, text=True)
    assert status.returncode == 1
    assert "1 done, 0 skipped, 1 failed" in status.stdout
    assert "missing.wav" in status.stderr
    assert (tmp_path / "out" / "a.wav").exists() and not (tmp_path / "out" / "missing.wav").exists()

"""Beamforming a whole corpus, file by file, on Dask.

    python3 -m ovnaudio.batch MANIFEST OUTDIR [--scheduler ADDRESS] [--workers N] [--set KEY=VALUE ...]

MANIFEST is a text file with one input path per line (``#`` starts a
comment), or a CSV file whose header names a ``path`` column and, as further
columns, per-file settings: any keyword of :class:`ovnaudio.Beamformer`
(``mode``, ``look``, ``layout``, ``spacing_cm``, ``intensity`` ...) and an
optional ``output`` file name. Relative input paths are taken from the
manifest's folder. ``--set`` gives every file a default setting.

Each output is ``OUTDIR/<input name without extension>.wav`` unless the row
names one, written atomically; an output that already exists counts as done
and is skipped, so a run that stopped can be started again. A file that
fails is reported and the others go on. ``OUTDIR/summary.csv`` lists every
file: status (done, skipped, failed), duration in seconds, seconds taken,
clipped input samples and the error.

Without ``--scheduler`` the files run on Dask's local threaded scheduler
(the beamformer releases the interpreter lock, so threads scale); with it,
on the ``dask.distributed`` cluster at that address, whose workers must see
the same paths and have ``ovnaudio`` importable.
"""

import argparse
import csv
import io
import os
import sys
import tempfile
import time

SUMMARY_FIELDS = ["input", "output", "status", "duration_s", "seconds", "clipped", "error"]

_INT_SETTINGS = {"mode", "temperature", "noise_threshold", "vad_enable", "noise_estimation",
                 "intensity", "pf_flow", "calibration", "diagonal_loading"}
_FLOAT_SETTINGS = {"look", "spacing_cm", "output_gain"}
_LIST_SETTINGS = {"band_edges", "band_intensities"}


def _setting(key, text):
    """One setting from its text in a manifest or on the command line."""
    text = text.strip()
    if key in _INT_SETTINGS:
        return int(text)
    if key in _FLOAT_SETTINGS:
        return float(text)
    if key in _LIST_SETTINGS:
        return [int(v) for v in text.replace(";", ",").split(",")]
    if key == "layout":
        if text in ("line", "circle"):
            return text
        values = [float(v) for v in text.replace(";", ",").split(",")]
        return [values[i:i + 2] for i in range(0, len(values), 2)]
    raise ValueError(f"unknown setting {key!r}")


def read_manifest(path, defaults=None):
    """The jobs of a manifest: a list of dicts with input, output name and settings."""
    folder = os.path.dirname(os.path.abspath(path))
    with open(path, newline="") as f:
        text = f.read()
    first = next((line for line in text.splitlines() if line.strip() and not line.startswith("#")), "")
    rows = []
    if "," in first and "path" in [c.strip() for c in first.split(",")]:
        reader = csv.DictReader(io.StringIO("\n".join(l for l in text.splitlines() if not l.startswith("#"))))
        for row in reader:
            settings = dict(defaults or {})
            for key, value in row.items():
                if key in ("path", "output") or value is None or value.strip() == "":
                    continue
                settings[key.strip()] = _setting(key.strip(), value)
            rows.append({"input": row["path"].strip(), "output": (row.get("output") or "").strip(),
                         "settings": settings})
    else:
        for line in text.splitlines():
            line = line.strip()
            if line and not line.startswith("#"):
                rows.append({"input": line, "output": "", "settings": dict(defaults or {})})
    for row in rows:
        if not os.path.isabs(row["input"]):
            row["input"] = os.path.join(folder, row["input"])
    return rows


def _output_path(row, outdir):
    name = row["output"] or os.path.splitext(os.path.basename(row["input"]))[0] + ".wav"
    return os.path.join(outdir, name)


def process_job(job):
    """Beamforms one file; never raises: failures come back in the result."""
    from . import process_file

    result = {"input": job["input"], "output": job["output_path"], "status": "done",
              "duration_s": "", "seconds": "", "clipped": "", "error": ""}
    if os.path.exists(job["output_path"]):
        result["status"] = "skipped"
        return result
    start = time.perf_counter()
    try:
        stats = process_file(job["input"], job["output_path"], **job["settings"])
        result["duration_s"] = f"{stats['duration']:.3f}"
        result["clipped"] = stats["clipped"]
    except Exception as e:  # reported in the summary; the other files go on
        result["status"] = "failed"
        result["error"] = f"{type(e).__name__}: {e}"
    result["seconds"] = f"{time.perf_counter() - start:.3f}"
    return result


def _write_summary(path, results):
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".summary.", suffix=".part", dir=folder)
    with os.fdopen(fd, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=SUMMARY_FIELDS)
        writer.writeheader()
        writer.writerows(results)
    os.replace(tmp, path)


def run_batch(manifest, outdir, scheduler=None, workers=None, defaults=None):
    """Runs every job of the manifest; returns the per-file results (also in
    OUTDIR/summary.csv)."""
    import dask

    os.makedirs(outdir, exist_ok=True)
    jobs = read_manifest(manifest, defaults)
    seen = {}
    for job in jobs:
        job["output_path"] = _output_path(job, outdir)
        if job["output_path"] in seen:
            raise ValueError(f"{job['input']} and {seen[job['output_path']]} would both be written to "
                             f"{job['output_path']}; name the outputs in the manifest")
        seen[job["output_path"]] = job["input"]
    if scheduler:
        from distributed import Client

        with Client(scheduler) as client:
            results = client.gather(client.map(process_job, jobs, pure=False))
    else:
        tasks = [dask.delayed(process_job)(job) for job in jobs]
        results = list(dask.compute(*tasks, scheduler="threads", num_workers=workers or os.cpu_count()))
    _write_summary(os.path.join(outdir, "summary.csv"), results)
    return results


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m ovnaudio.batch",
                                     description="Beamform every file of a manifest on Dask.")
    parser.add_argument("manifest", help="text file of paths, or CSV with a path column and settings")
    parser.add_argument("outdir", help="folder for the outputs and summary.csv")
    parser.add_argument("--scheduler", help="address of a dask.distributed scheduler (tcp://HOST:8786)")
    parser.add_argument("--workers", type=int, help="threads of the local scheduler (default: all cores)")
    parser.add_argument("--set", action="append", default=[], metavar="KEY=VALUE",
                        help="a setting for every file, e.g. --set mode=1 --set look=20")
    args = parser.parse_args(argv)
    defaults = {}
    for item in args.set:
        key, _, value = item.partition("=")
        try:
            defaults[key.strip()] = _setting(key.strip(), value)
        except ValueError as e:
            parser.error(f"--set {item}: {e}")
    results = run_batch(args.manifest, args.outdir, args.scheduler, args.workers, defaults)
    failed = [r for r in results if r["status"] == "failed"]
    counts = {s: sum(r["status"] == s for r in results) for s in ("done", "skipped", "failed")}
    print(f"{counts['done']} done, {counts['skipped']} skipped, {counts['failed']} failed; "
          f"summary in {os.path.join(args.outdir, 'summary.csv')}")
    for r in failed:
        print(f"failed: {r['input']}: {r['error']}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

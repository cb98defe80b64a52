"""Fixtures of the Python tests: the command-line tool (from OVN_CLI, set by
ctest) and scenes it generates."""

import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("OVN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the ovnaudio program is not built (OVN_CLI)")
    return path


@pytest.fixture(scope="session")
def scene(cli, tmp_path_factory):
    """A 2-second 16 kHz scene: talker at 20 degrees, interferer, diffuse noise."""
    path = tmp_path_factory.mktemp("scene") / "scene.wav"
    subprocess.run([cli, "simulate", str(path), "--duration", "2", "--talker-angle", "20", "--seed", "7"],
                   check=True, capture_output=True)
    return path

"""`make lab` opens the example notebook without changing what git tracks."""

import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]


def _lab_commands(extra=()):
    if shutil.which("make") is None:
        pytest.skip("make is not installed")
    # -n prints the commands without running them; -o takes the build as done.
    done = ["-o", ".stamps/build"]
    result = subprocess.run(["make", "-n", *done, "lab", *extra], cwd=ROOT, capture_output=True, text=True,
                            check=True)
    return result.stdout


def test_make_lab_opens_a_copy_in_an_ignored_folder():
    commands = _lab_commands()
    lab_line = next(line for line in commands.splitlines() if "jupyter lab" in line)
    assert "examples/" not in lab_line
    assert "tools/lab_copy.py examples/tour.ipynb notebooks/tour.ipynb" in commands
    ignored = subprocess.run(["git", "check-ignore", "-q", "notebooks/tour.ipynb"], cwd=ROOT)
    assert ignored.returncode == 0


def test_lab_args_add_to_what_the_target_needs():
    commands = _lab_commands(["LAB_ARGS=--port 9999 --no-browser"])
    lab_line = next(line for line in commands.splitlines() if "jupyter lab" in line)
    assert "--port 9999 --no-browser" in lab_line


@pytest.mark.parametrize("path", ["examples/.ipynb_checkpoints/tour-checkpoint.ipynb", ".ipynb_checkpoints/x.ipynb"])
def test_checkpoints_are_ignored(path):
    assert subprocess.run(["git", "check-ignore", "-q", path], cwd=ROOT).returncode == 0


def test_make_wheel_writes_into_an_ignored_folder():
    if shutil.which("make") is None:
        pytest.skip("make is not installed")
    commands = subprocess.run(["make", "-n", "-o", ".stamps/frontend", "wheel"], cwd=ROOT, capture_output=True,
                              text=True, check=True).stdout
    folder = commands.split(" -w ", 1)[1].split()[0]
    assert subprocess.run(["git", "check-ignore", "-q", f"{folder}/morvantis-0.1.0-cp311-cp311-linux_x86_64.whl"],
                          cwd=ROOT).returncode == 0

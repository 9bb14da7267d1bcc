"""Installing the package as a user does: a fresh clone of this checkout's
HEAD, `pip install` into a new virtual environment. The installation must carry
the JupyterLab extension (enabled in that environment's JupyterLab, working in
the browser) and the compiled modules, without the toolkit's probe module.

Slow (a full build of the compiled core and the front end, several minutes):
runs only with MVX_INSTALL_TEST=1 (`make test`, `make install-test`). Needs git, Node.js,
npm, and the package index for the pinned packages.
"""

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

pytestmark = [
    pytest.mark.slow,
    pytest.mark.skipif(
        os.environ.get("MVX_INSTALL_TEST") != "1",
        reason="slow: installs a fresh clone into a new environment; `make test` or `make install-test` runs it",
    ),
]


def _run(*command, **kwargs):
    result = subprocess.run(
        [str(part) for part in command], capture_output=True, text=True, **kwargs
    )
    assert result.returncode == 0, (
        f"{' '.join(map(str, command))} exited with {result.returncode}:\n"
        f"{result.stdout[-6000:]}\n{result.stderr[-6000:]}"
    )
    return result


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """A new virtual environment with a fresh clone of HEAD installed (with
    the `lab` extra, so it runs JupyterLab and a kernel): its path."""
    base = tmp_path_factory.mktemp("install")
    clone = base / "clone"
    head = _run("git", "-C", ROOT, "rev-parse", "HEAD").stdout.strip()
    _run("git", "clone", "--quiet", "--no-checkout", ROOT, clone)
    _run("git", "-C", clone, "checkout", "--quiet", head)
    venv = base / "venv"
    _run(sys.executable, "-m", "venv", venv)
    python = venv / "bin" / "python"
    _run(python, "-m", "pip", "install", "-q", "pip==25.2")
    _run(python, "-m", "pip", "install", "-q", f"{clone}[lab]", timeout=3600)
    return venv


def test_extension_is_enabled_in_the_installed_jupyterlab(installed):
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    env.pop("JUPYTER_PATH", None)
    result = _run(installed / "bin" / "jupyter", "labextension", "list", env=env, cwd=installed)
    listing = result.stdout + result.stderr
    line = next((row for row in listing.splitlines() if row.strip().startswith("morvantis ")), None)
    assert line is not None, listing
    assert "enabled" in line and "OK" in line, line


def test_the_compiled_modules_are_installed_but_not_the_probe(installed):
    package = next((installed / "lib").glob("python3.*/site-packages/morvantis"))
    modules = {path.name.split(".")[0] for path in package.rglob("*.so")}
    assert {"_types", "frame_keeper"} <= modules
    assert "_probe" not in modules
    # The package imports from the installation, not from a checkout.
    result = _run(
        installed / "bin" / "python", "-c",
        "import morvantis, morvantis.frame_keeper as k; print(k.__file__)",
        cwd=installed,
    )
    assert result.stdout.startswith(str(installed))


@pytest.mark.parametrize("tests", ["test_journey_in_lab.py", "test_stylesheet_in_lab.py", "test_tour_in_lab.py"])
def test_browser_tests_pass_against_the_installation(installed, tests):
    # The browser tests, with the server, kernel, package and extension of the
    # installed environment (see tests/browser/conftest.py).
    env = dict(os.environ, MVX_LAB_VENV=str(installed))
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q", f"tests/browser/{tests}"],
        cwd=ROOT, env=env, capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stdout[-6000:] + result.stderr[-3000:]

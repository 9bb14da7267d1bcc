"""Installing the package as a user does: a fresh clone of this checkout's
HEAD, built once into a wheel and `pip install`ed into a new virtual
environment. The installation must carry the JupyterLab extension (enabled in
that environment's JupyterLab, working in the browser) and the compiled
modules, without the toolkit's probe module. The same wheel is installed a
second time beside the newest JupyterLab 4, which the extension supports too.

Slow (a full build of the compiled core and the front end, several minutes):
runs only with MVX_INSTALL_TEST=1 (`make test`, `make install-test`). Needs git, Node.js,
npm, and the package index for the pinned packages.
"""

import os
import subprocess
import sys
import tomllib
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
def wheel(tmp_path_factory):
    """The wheel built from a fresh clone of HEAD: its path."""
    base = tmp_path_factory.mktemp("wheel")
    clone = base / "clone"
    head = _run("git", "-C", ROOT, "rev-parse", "HEAD").stdout.strip()
    _run("git", "clone", "--quiet", "--no-checkout", ROOT, clone)
    _run("git", "-C", clone, "checkout", "--quiet", head)
    _run(sys.executable, "-m", "pip", "wheel", "-q", "--no-deps", "-w", base / "dist", clone, timeout=3600)
    (built,) = (base / "dist").glob("morvantis-*.whl")
    return built


def _new_environment(base, *requirements):
    venv = base / "venv"
    _run(sys.executable, "-m", "venv", venv)
    python = venv / "bin" / "python"
    _run(python, "-m", "pip", "install", "-q", "pip==25.2")
    _run(python, "-m", "pip", "install", "-q", *requirements, timeout=3600)
    return venv


def _lab_extra():
    with open(ROOT / "pyproject.toml", "rb") as project:
        return tomllib.load(project)["project"]["optional-dependencies"]["lab"]


@pytest.fixture(scope="module")
def installed(tmp_path_factory, wheel):
    """A new virtual environment with the wheel installed with the `lab`
    extra (the pinned JupyterLab and a kernel): its path."""
    return _new_environment(tmp_path_factory.mktemp("install"), f"{wheel}[lab]")


@pytest.fixture(scope="module")
def installed_beside_newest_lab(tmp_path_factory, wheel):
    """A new virtual environment with the wheel, the newest JupyterLab 4 and
    the `lab` extra's other packages: its path."""
    others = [requirement for requirement in _lab_extra() if not requirement.startswith("jupyterlab")]
    return _new_environment(tmp_path_factory.mktemp("newest-lab"), wheel, "jupyterlab<5", *others)


ENVIRONMENTS = ["installed", "installed_beside_newest_lab"]


@pytest.mark.parametrize("environment", ENVIRONMENTS)
def test_extension_is_enabled_in_the_installed_jupyterlab(request, environment):
    installed = request.getfixturevalue(environment)
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    env.pop("JUPYTER_PATH", None)
    result = _run(installed / "bin" / "jupyter", "labextension", "list", env=env, cwd=installed)
    listing = result.stdout + result.stderr
    line = next((row for row in listing.splitlines() if row.strip().startswith("morvantis ")), None)
    assert line is not None, listing
    assert "enabled" in line and "OK" in line, line
    # An extension whose required versions JupyterLab does not meet is marked
    # "X" instead of "OK" and named again below a note on incompatible ones.
    _note, _, incompatible = listing.partition("incompatible with the current version")
    assert "morvantis" not in incompatible, listing


@pytest.mark.parametrize("environment", ENVIRONMENTS)
def test_the_compiled_modules_are_installed_but_not_the_probe(request, environment):
    installed = request.getfixturevalue(environment)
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


@pytest.mark.parametrize(
    "environment, tests",
    [
        ("installed", ["test_journey_in_lab.py"]),
        ("installed", ["test_stylesheet_in_lab.py"]),
        ("installed", ["test_tour_in_lab.py"]),
        # Beside the newest JupyterLab 4: a DataFrame's display, the interface
        # and the overview with its glimpse, in one server's run.
        (
            "installed_beside_newest_lab",
            ["test_journey_in_lab.py::test_change_a_datatype_in_the_interface_and_undo", "test_analysis_in_lab.py"],
        ),
    ],
)
def test_browser_tests_pass_against_the_installation(request, environment, tests):
    # The browser tests, with the server, kernel, package and extension of the
    # installed environment (see tests/browser/conftest.py); the page's check
    # for shared modules of mismatched versions included.
    installed = request.getfixturevalue(environment)
    env = dict(os.environ, MVX_LAB_VENV=str(installed))
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q", *(f"tests/browser/{test}" for test in tests)],
        cwd=ROOT, env=env, capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stdout[-6000:] + result.stderr[-3000:]

"""Installing the package as a user does: a fresh clone of this checkout's
HEAD, built once into a wheel and `pip install`ed into a new virtual
environment at the versions of constraints.txt. The installation must carry
the JupyterLab extension (enabled in that environment's JupyterLab, working in
the browser) and the compiled modules, without the toolkit's probe module. The
same wheel is installed a second time without constraints, at the newest
versions its requirements allow (the newest JupyterLab 4 among them): there
too the extension works, and a kernel uses the package.

Slow (a full build of the compiled core and the front end, several minutes):
runs only with MVX_INSTALL_TEST=1 (`make test`, `make install-test`). Needs git, Node.js,
npm, and the package index for the pinned packages.
"""

import json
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
def clone(tmp_path_factory):
    """A fresh clone of HEAD: its path."""
    clone = tmp_path_factory.mktemp("clone") / "morvantis"
    head = _run("git", "-C", ROOT, "rev-parse", "HEAD").stdout.strip()
    _run("git", "clone", "--quiet", "--no-checkout", ROOT, clone)
    _run("git", "-C", clone, "checkout", "--quiet", head)
    return clone


def _build_wheel(clone, dist):
    _run(sys.executable, "-m", "pip", "wheel", "-q", "--no-deps", "-w", dist, clone, timeout=3600)
    (built,) = dist.glob("morvantis-*.whl")
    return built


def _new_environment(venv, *requirements):
    # pip's cache (on by default) serves the packages that an earlier
    # environment of the run downloaded.
    _run(sys.executable, "-m", "venv", venv)
    python = venv / "bin" / "python"
    _run(python, "-m", "pip", "install", "-q", "pip==25.2")
    _run(python, "-m", "pip", "install", "-q", *requirements, timeout=3600)
    return venv


def _requirements(clone):
    with open(clone / "pyproject.toml", "rb") as project:
        project = tomllib.load(project)["project"]
    return project["dependencies"] + project["optional-dependencies"]["lab"]


@pytest.fixture(scope="module")
def environments(tmp_path_factory, clone):
    """Two new virtual environments with the wheel and its `lab` extra
    (JupyterLab and a kernel): one at the versions of constraints.txt, one at
    the newest versions the requirements allow. Their paths, by name.

    The wheel's build is minutes of compiling; the environments get the
    requirements meanwhile, and then the wheel is installed into each with its
    extra, as a user would, which also checks that the wheel's own
    requirements are met there."""
    from concurrent.futures import ThreadPoolExecutor

    base = tmp_path_factory.mktemp("install")
    constraints = ("-c", str(clone / "constraints.txt"))
    requirements = _requirements(clone)
    with ThreadPoolExecutor(3) as pool:
        wheel = pool.submit(_build_wheel, clone, base / "dist")
        pinned = pool.submit(_new_environment, base / "pinned", *requirements, *constraints)
        newest = pool.submit(_new_environment, base / "newest", *requirements)
        built = wheel.result()
        venvs = {"installed": (pinned.result(), constraints), "installed_newest": (newest.result(), ())}
    for venv, extra in venvs.values():
        _run(venv / "bin" / "python", "-m", "pip", "install", "-q", f"{built}[lab]", *extra, timeout=3600)
    return {name: venv for name, (venv, _) in venvs.items()}


@pytest.fixture(scope="module")
def installed(environments):
    """The environment at the versions of constraints.txt: its path."""
    return environments["installed"]


@pytest.fixture(scope="module")
def installed_newest(environments):
    """The environment at the newest versions the requirements allow: its path."""
    return environments["installed_newest"]


ENVIRONMENTS = ["installed", "installed_newest"]


def _versions(venv, names):
    """{name: version} of the packages `names` installed in `venv`."""
    script = (
        "import json, sys; from importlib.metadata import version; "
        "print(json.dumps({name: version(name) for name in sys.argv[1:]}))"
    )
    return json.loads(_run(venv / "bin" / "python", "-c", script, *names, cwd=venv).stdout)


def test_each_environment_has_the_versions_it_should(clone, installed, installed_newest):
    # The pinned one has the pins of constraints.txt; the other one versions
    # within the ranges, and not all of them the pinned ones (else it tests
    # nothing the first one does not).
    from packaging.requirements import Requirement

    requirements = [Requirement(line) for line in _requirements(clone)]
    names = [requirement.name for requirement in requirements]
    pins = {}
    for line in (clone / "constraints.txt").read_text().splitlines():
        name, _, version = line.split("#", 1)[0].strip().partition("==")
        pins[name.lower().replace("_", "-")] = version
    pinned = _versions(installed, names)
    assert {name: pinned[name] for name in names} == {name: pins[name.lower().replace("_", "-")] for name in names}
    newest = _versions(installed_newest, names)
    for requirement in requirements:
        assert requirement.specifier.contains(newest[requirement.name]), (requirement, newest[requirement.name])
    assert newest != pinned, newest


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
        # At the newest versions (JupyterLab 4 among them): a DataFrame's
        # display, the interface and the overview with its glimpse, in one
        # server's run.
        (
            "installed_newest",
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


# The package in use in a kernel of the environment with the newest versions:
# a DataFrame displayed with its interface, a step through the interface, an
# analysis view with the predictive power scores, and the plot creator's figure.
KERNEL_CELLS = [
    """\
import json, time
import pandas as pd
import plotly.graph_objs as go
import morvantis as mvx
import morvantis.trevik.__modules__ as M
from ipywidgets.widgets.widget import _instances
from morvantis.helper.actions import queue_of
from morvantis.helper.gui_outlets import Window
from morvantis.setup.notebook_render_hook import ToggleRow
from morvantis.transformations.formula_column_op import FormulaColumnOp
from morvantis.views.plot_creator import PlotCreator

def wait_for(condition, what):
    deadline = time.monotonic() + 240
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)

df = pd.read_csv(mvx.titanic_csv)
""",
    "df",
    """\
(row,) = [w for w in list(_instances.values()) if isinstance(w, ToggleRow)]
wait_for(lambda: not row.loading or row.build_error is not None, "the interface is built")
assert row.build_error is None, row.build_error
keeper = row.morvantis_ui.frame_keeper
step = FormulaColumnOp(frame_keeper=keeper)
step.new_column_input.value, step.formula_input.value = "family", "SibSp + Parch + 1"
step.execute()
wait_for(lambda: keeper.transformations and not queue_of(keeper).is_busy(), "the step ends")
print(json.dumps({"family": int(df["family"].sum()), "code": keeper.get_transformations_code()}))
""",
    'mvx.predictors(df, target="Survived")',
    """\
scores = M.pp_score_features(df, "Survived", None)
creator = PlotCreator(frame_keeper=keeper)
creator.render_in(Window())
x, y = creator.configs
x.singleselect.value, y.singleselect.value = "Age", "Fare"
wait_for(lambda: any(isinstance(w, go.FigureWidget) for w in creator.result_renderer.result_outlet.children),
         "the figure is shown")
(figure,) = creator.result_renderer.result_outlet.children
print(json.dumps({
    "scores": sorted(score["feature"] for score in scores if 0 <= score["score"] <= 1),
    "columns": sorted(df.columns),
    "trace": figure.data[0].type,
    "points": len(figure.data[0].x),
    "package": mvx.__file__,
}))
""",
]


def test_a_kernel_with_the_newest_versions_uses_the_package(installed_newest, tmp_path):
    import nbformat
    from jupyter_client.kernelspec import KernelSpecManager
    from jupyter_client.manager import KernelManager
    from nbclient import NotebookClient

    # The environment's own interpreter as the kernel, described in a
    # temporary folder; it runs outside the checkout, so that it imports the
    # installed package.
    spec = tmp_path / "kernels" / "newest"
    spec.mkdir(parents=True)
    (spec / "kernel.json").write_text(json.dumps({
        "argv": [str(installed_newest / "bin" / "python"), "-m", "ipykernel_launcher", "-f", "{connection_file}"],
        "display_name": "newest", "language": "python", "env": {"PYTHONPATH": ""},
    }))
    specs = KernelSpecManager(kernel_dirs=[str(tmp_path / "kernels")])
    work = tmp_path / "work"
    work.mkdir()
    nb = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(source) for source in KERNEL_CELLS])
    NotebookClient(nb, km=KernelManager(kernel_name="newest", kernel_spec_manager=specs), timeout=600,
                   allow_errors=False, resources={"metadata": {"path": str(work)}}).execute()

    outputs = [cell.outputs for cell in nb.cells]
    for cell_outputs in outputs:
        stderr = [o.text for o in cell_outputs if o.output_type == "stream" and o.name == "stderr"]
        assert not stderr, stderr
    for shown in (outputs[1], outputs[3]):  # the DataFrame's display and the analysis view
        assert any("application/vnd.jupyter.widget-view+json" in o.get("data", {}) for o in shown), shown

    def printed(cell_outputs):
        return json.loads("".join(o.text for o in cell_outputs if o.output_type == "stream" and o.name == "stdout"))

    step = printed(outputs[2])
    assert step["family"] == 891 + 607 + 418  # rows + SibSp + Parch of the sample table
    assert "SibSp" in step["code"] and "family" in step["code"]
    used = printed(outputs[4])
    assert used["scores"] == used["columns"] and "family" in used["columns"]
    assert used["trace"] == "scatter" and used["points"] == 891
    assert used["package"].startswith(str(installed_newest))

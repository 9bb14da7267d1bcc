"""The widget module version the kernel names and the one the front end
registers must be equal, or JupyterLab finds no view for the package's widgets
("No version of module morvantis is registered")."""

import json
from pathlib import Path

import pytest

import morvantis

ROOT = Path(__file__).resolve().parents[1]


@pytest.mark.parametrize(
    "package_json",
    [
        ROOT / "frontend" / "package.json",  # the front end reads its version here
        ROOT / "morvantis" / "labextension" / "package.json",  # the built extension, when built
    ],
    ids=["source", "built"],
)
def test_front_end_version_is_the_widgets_version(package_json):
    if not package_json.exists():
        pytest.skip(f"{package_json.relative_to(ROOT)} is not built")
    assert json.loads(package_json.read_text())["version"] == morvantis.__widgets_version__


def test_front_end_takes_its_version_from_package_json():
    # A version typed into the source would drift from package.json unseen.
    source = (ROOT / "frontend" / "src" / "version.ts").read_text()
    assert "require('../package.json')" in source
    assert morvantis.__widgets_version__ not in source


def _tool():
    """tools/pinned_requirements.py, the list the Makefile installs."""
    import importlib.util

    spec = importlib.util.spec_from_file_location("pinned_requirements", ROOT / "tools" / "pinned_requirements.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_the_package_requires_ranges_not_exact_versions():
    # An exact version would replace whatever version a user's environment has.
    from packaging.requirements import Requirement

    tool = _tool()
    for line in tool.requirements():
        requirement = Requirement(line)
        operators = {spec.operator for spec in requirement.specifier}
        assert operators, f"{line}: no range at all"
        assert not operators & {"==", "==="}, f"{line}: an exact version"
    assert len(tool.requirements()) >= 18


def test_every_requirement_is_pinned_in_the_constraints_within_its_range():
    assert _tool().problems() == []


@pytest.mark.parametrize(
    "constraints, problem",
    [
        ("", "pandas has no pin"),
        ("pandas==2.2.3\n", "pandas==2.2.3 in constraints.txt is outside"),
        ("# pandas==1.5.3\n", "pandas has no pin"),
    ],
)
def test_a_missing_or_outside_pin_is_told(tmp_path, monkeypatch, constraints, problem):
    tool = _tool()
    monkeypatch.setattr(tool, "root", tmp_path)
    (tmp_path / "pyproject.toml").write_text(
        '[project]\ndependencies = ["pandas>=1.5.3,<1.6"]\n'
        "[project.optional-dependencies]\nlab = []\ntest = []\n"
    )
    (tmp_path / "constraints.txt").write_text(constraints)
    (found,) = tool.problems()
    assert found.startswith(problem)


def test_the_environment_is_installed_with_the_constraints():
    # `make` installs the requirements with -c constraints.txt.
    import shutil
    import subprocess

    if shutil.which("make") is None:
        pytest.skip("make is not installed")
    commands = subprocess.run(["make", "-n", "-W", "pyproject.toml", ".stamps/venv"], cwd=ROOT,
                              capture_output=True, text=True, check=True).stdout
    install = next(line for line in commands.splitlines() if "requirements.txt" in line and " install " in line)
    assert "-c constraints.txt" in install


@pytest.mark.parametrize("package", sorted(_tool().pins()))
def test_each_pinned_package_is_installed_at_its_pin(package):
    # The widget packages above all: a jupyterlab_widgets built for a newer
    # JupyterLab than the pinned one fills the browser console with
    # "Unsatisfied version" warnings.
    from importlib.metadata import PackageNotFoundError, version

    try:
        installed = version(package)
    except PackageNotFoundError:
        pytest.fail(f"{package} is pinned in constraints.txt but not installed")
    assert installed == _tool().pins()[package]

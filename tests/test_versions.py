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


def _pins():
    import tomllib

    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    pins = {}
    for requirement in project["dependencies"]:
        name, _, version = requirement.partition("==")
        pins[name.strip().lower().replace("_", "-")] = version.strip()
    return pins


@pytest.mark.parametrize("package", ["ipywidgets", "jupyterlab-widgets"])
def test_widget_packages_are_pinned_and_installed_at_their_pins(package):
    # A jupyterlab_widgets built for a newer JupyterLab than the pinned one
    # fills the browser console with "Unsatisfied version" warnings.
    from importlib.metadata import version

    pins = _pins()
    assert package in pins, f"{package} is not pinned in pyproject.toml"
    assert version(package) == pins[package]

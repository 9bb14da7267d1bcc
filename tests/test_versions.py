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

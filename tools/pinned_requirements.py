"""Prints the pinned run and test requirements of pyproject.toml, one a line."""
import pathlib
import tomllib

root = pathlib.Path(__file__).resolve().parent.parent
project = tomllib.loads((root / "pyproject.toml").read_text())["project"]
requirements = list(project["dependencies"])
requirements += project["optional-dependencies"]["test"]
print("\n".join(requirements))

"""Prints the run and test requirements of pyproject.toml, one a line.

pyproject.toml gives ranges; the Makefile installs these lines with
constraints.txt (`pip install -r ... -c constraints.txt`), which pins each to
the version the tests pass with.
"""
import pathlib
import tomllib

root = pathlib.Path(__file__).resolve().parent.parent


def requirements():
    project = tomllib.loads((root / "pyproject.toml").read_text())["project"]
    found = list(project["dependencies"])
    for extra in ("lab", "test"):
        found += [r for r in project["optional-dependencies"][extra] if r not in found]
    return found


def pins():
    """The pins of constraints.txt: {normalised name: version}."""
    found = {}
    for line in (root / "constraints.txt").read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            name, _, version = line.partition("==")
            found[normalised(name)] = version.strip()
    return found


def normalised(name):
    return name.strip().lower().replace("_", "-").replace(".", "-")


def problems():
    """What is wrong with the pins: a requirement without one, or one outside
    its requirement's range."""
    from packaging.requirements import Requirement

    pinned = pins()
    found = []
    for line in requirements():
        requirement = Requirement(line)
        version = pinned.get(normalised(requirement.name))
        if version is None:
            found.append(f"{requirement.name} has no pin in constraints.txt")
        elif not requirement.specifier.contains(version, prereleases=True):
            found.append(f"{requirement.name}=={version} in constraints.txt is outside {requirement.specifier}")
    return found


if __name__ == "__main__":
    print("\n".join(requirements()))

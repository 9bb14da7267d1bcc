"""Fixtures of the analysis module's tests."""

import json
import subprocess
import sys

import pytest

# Put before a script that loads the analysis module: replaces the named
# decorators of morvantis.trevik.base by recorders, whose wrappers list in
# `stack` the names of the decorators applied, outermost first.
RECORDING_DECORATORS = r"""
import functools
import morvantis.trevik.base as base

def recording(name):
    def decorator(function):
        @functools.wraps(function)
        def wrapper(*args, **kwargs):
            return function(*args, **kwargs)
        wrapper.stack = [name] + list(getattr(function, "stack", []))
        return wrapper
    return decorator

for name in {decorators!r}:
    setattr(base, name, recording(name))
"""


@pytest.fixture(scope="session")
def load_with_recorded_decorators():
    """`load(decorators, script)`: runs `script` in a new interpreter with the
    named decorators recording, and returns the JSON it prints last."""

    def load(decorators, script):
        source = RECORDING_DECORATORS.format(decorators=list(decorators)) + script
        result = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True, check=True)
        return json.loads(result.stdout.strip().splitlines()[-1])

    return load

"""Copies a notebook for `make lab`:

    python tools/lab_copy.py SOURCE TARGET

JupyterLab writes the language of the notebook's kernel, as the kernel
reports it (Python's version included), into the notebook's metadata as soon
as the kernel starts, and marks the notebook modified when that changes it.
The copy names the language as this environment's kernel will, so that it
opens unmodified; everything else stays as it is.
"""

import sys

import nbformat
from ipykernel.ipkernel import IPythonKernel


def main(source, target):
    notebook = nbformat.read(source, as_version=4)
    notebook.metadata["language_info"] = dict(IPythonKernel.language_info)
    nbformat.write(notebook, target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])

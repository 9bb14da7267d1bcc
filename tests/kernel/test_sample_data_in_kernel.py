"""The sample names of the package in a real kernel: `import morvantis` loads
neither of their modules; the first read of `mvx.titanic_csv` loads one."""

import json
import os
import sys
from pathlib import Path

import nbformat
from jupyter_client.kernelspec import KernelSpecManager
from jupyter_client.manager import KernelManager
from nbclient import NotebookClient

REPO_ROOT = Path(__file__).resolve().parents[2]

LOADED = (
    "import json, sys\n"
    "print(json.dumps([name for name in ('morvantis.datasets.toy_tables', "
    "'morvantis.loaders.sample_frame') if name in sys.modules]))"
)


def test_sample_names_load_on_first_read(tmp_path):
    spec = tmp_path / "morvantis-test"
    spec.mkdir()
    python_path = os.pathsep.join(p for p in [str(REPO_ROOT), os.environ.get("PYTHONPATH", "")] if p)
    (spec / "kernel.json").write_text(
        json.dumps(
            {
                "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
                "display_name": "morvantis test kernel",
                "language": "python",
                "env": {"PYTHONPATH": python_path},
            }
        )
    )
    specs = KernelSpecManager(kernel_dirs=[str(tmp_path)])
    manager = KernelManager(kernel_name="morvantis-test", kernel_spec_manager=specs)
    sources = [
        "import morvantis as mvx",
        LOADED,
        "print(mvx.titanic_csv.name, mvx.sales_csv.name)",
        LOADED,
        "import pandas as pd\nprint(pd.read_csv(mvx.titanic_csv).shape, type(mvx.SampleFrame()).__name__)",
        LOADED,
    ]
    nb = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(source) for source in sources])
    NotebookClient(nb, km=manager, timeout=180, allow_errors=False).execute()
    printed = ["".join(o.get("text", "") for o in cell.outputs if o["output_type"] == "stream").strip() for cell in nb.cells]
    assert json.loads(printed[1]) == []
    assert printed[2] == "titanic.csv sales.csv"
    assert json.loads(printed[3]) == ["morvantis.datasets.toy_tables"]
    assert printed[4] == "(891, 12) SampleFrame"
    assert json.loads(printed[5]) == ["morvantis.datasets.toy_tables", "morvantis.loaders.sample_frame"]

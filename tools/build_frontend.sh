#!/usr/bin/env bash
# Builds the JupyterLab extension from frontend/ into morvantis/labextension.
#   tools/build_frontend.sh [python]
# python: the interpreter whose JupyterLab runs the extension build (default:
# the checkout's .venv). The Makefile calls this, and so does the package build
# (CMakeLists.txt) when the extension has not been built yet.
# The node packages are installed again only when package-lock.json changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
py=${1:-$root/.venv/bin/python}
for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "error: building the JupyterLab extension of morvantis needs Node.js 20 and npm ('$tool' is not on PATH)." >&2
    echo "Install Node.js and npm, or install a wheel that ships the extension already." >&2
    exit 1
  fi
done
if ! "$py" -c "import jupyterlab" >/dev/null 2>&1; then
  echo "error: building the JupyterLab extension needs jupyterlab in the Python environment of $py." >&2
  exit 1
fi
cd "$root/frontend"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
npm run build:lib
"$py" -m jupyterlab.labextensions build .

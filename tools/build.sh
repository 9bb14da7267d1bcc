#!/usr/bin/env bash
# Incremental build of the compiled modules into the source tree.
#   tools/build.sh                 every module
#   tools/build.sh frame_keeper    only the modules whose target names contain the words given
# Builds from several shells at once wait for each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
py="$root/.venv/bin/python"
dir="$root/build/dev"
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
if [ ! -f "$dir/build.ninja" ]; then
  "$root/.venv/bin/cmake" -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMVX_INPLACE=ON \
    -DCMAKE_MAKE_PROGRAM="$root/.venv/bin/ninja" \
    -DPython_EXECUTABLE="$py" -Dpybind11_DIR="$("$py" -m pybind11 --cmakedir)" >/dev/null
fi
targets=()
for word in "$@"; do
  while read -r t; do targets+=(--target "$t"); done < <("$root/.venv/bin/ninja" -C "$dir" -t targets all | sed -n 's/^\(mvx_[A-Za-z0-9_]*\): .*/\1/p' | grep -- "$word" | sort -u)
done
"$root/.venv/bin/cmake" --build "$dir" -j "$(nproc)" "${targets[@]}"

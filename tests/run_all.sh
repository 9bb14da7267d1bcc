#!/usr/bin/env bash
# Runs every test: unit tests, kernel tests and browser tests.
set -uo pipefail
cd "$(dirname "$0")/.."
.venv/bin/python -m pytest -p no:cacheprovider "$@"
rc=$?
# pytest's 5 means no test ran: that is a failure here.
exit $rc

#!/usr/bin/env bash
# Installs the Python package (python/) into a virtual environment, offline:
# Debian's python3 with its numpy, scipy, pytest, setuptools and pybind11
# (--system-site-packages), and pip without an index or build isolation.
# Usage: tools/python-package.sh <venv folder>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <venv folder>" >&2; exit 2; }
venv="$1"
cd "$(dirname "$0")/.."
# A clean build every time: setuptools does not see changes of the headers.
rm -rf python/build
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-build-isolation --no-index --disable-pip-version-check ./python

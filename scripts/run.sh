#!/usr/bin/env bash
# Builds vorlan for this machine (installing the build tools when missing) and runs it with the arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
exec build/release/vorlan "$@"

#!/usr/bin/env bash
# Builds and runs the whole test suite under one preset (default: "default");
# "armhf" builds for 32-bit ARM and runs the tests under qemu-arm.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

if [[ "$preset" == armhf ]]; then
  bash scripts/install-deps.sh --arm
else
  bash scripts/install-deps.sh
fi
cmake --preset "$preset"
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset" -j"$(nproc)"

#!/usr/bin/env bash
# Main job: varn-host polls the demo plant (examples/demo-plant.toml), served
# in-process on a pty, through both builds of the Varn driver, and shows the
# live values: a table on a terminal, JSON lines when piped. Builds all three
# tools (varn-host, varn-sim, varn-send) for the README's walk-through.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" \
  --target varn-host varn-sim varn-send varn_ce varn_x86

bin=build/default/bin
for build in ce x86; do
  echo "== ${build} driver build, examples/host-${build}.toml"
  "$bin/varn-host" "examples/host-${build}.toml" --simulate examples/demo-plant.toml \
    --cycles 3 --interval 500
  echo
done

#!/usr/bin/env bash
# Main job: serves the example plant on a pty and runs a scripted exchange
# with its modules through the controller SDK.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target varn-sim varn-send

bin=build/default/bin
log=$(mktemp)
"$bin/varn-sim" examples/plant.toml --log >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$log"' EXIT

pty=""
for _ in $(seq 100); do
  pty=$(sed -n 's/^varn-sim: serving remote line on //p' "$log" | head -n 1)
  [[ -n "$pty" ]] && break
  sleep 0.05
done
if [[ -z "$pty" ]]; then
  cat "$log" >&2
  exit 1
fi
echo "simulated remote line on $pty"

"$bin/varn-send" --device "$pty" \
  '$01DI' '$01DIO' '#01DO031' '$01DO' \
  '#02AI' '$03AO00' '#03AO01+4.5000' '$03AO01' \
  '#04CN00' '$04CL00' '#04CN00' \
  '#06C0TC' '#06C0TF' '#06C0H' \
  '@07DC0A00' '$01XYZ'

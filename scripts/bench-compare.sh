#!/usr/bin/env bash
# Side-by-side benchmark of one command/reply exchange on a pty: our SDK
# against the module simulator (varn-sim), the same exchange from Python with
# pyserial (the usual read_until loop and a loop sized by in_waiting), and a
# libmodbus RTU client reading 8 holding registers from a libmodbus RTU
# server. The contenders take turns, round by round, in a rotating order, so
# that a change in the machine's load falls on all of them alike.
#
#   bash scripts/bench-compare.sh [--rounds N] [--count N] [--update-docs]
#
# Installs python3-serial, libmodbus-dev and pkg-config with apt-get when they
# are missing (as root), builds the release preset, and prints a table:
# exchanges a second, p50 and p99 per exchange, each rate against ours, and
# the cost per byte on the wire. Writes nothing into the repository unless
# --update-docs is given, which puts the table into docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
count=2000
update_docs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --count) count="${2:?--count needs a number}"; shift 2 ;;
    --update-docs) update_docs=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "bench-compare: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$rounds$count" in
  *[!0-9]*|'') echo "bench-compare: --rounds and --count take whole numbers" >&2; exit 2 ;;
esac
if [ "$rounds" -lt 1 ] || [ "$count" -lt 1 ]; then
  echo "bench-compare: --rounds and --count must be at least 1" >&2
  exit 2
fi

# ---- what the contenders need ----
# Debian's pyserial is for Debian's Python, whatever python3 comes first on the PATH.
python=/usr/bin/python3
missing=()
[ -x "$python" ] || missing+=(python3)
"$python" -c 'import serial' 2>/dev/null || missing+=(python3-serial)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
if ! command -v pkg-config >/dev/null 2>&1 || ! pkg-config --exists libmodbus; then
  missing+=(libmodbus-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench-compare: needs ${missing[*]}; run as root or install them first" >&2
    exit 1
  fi
  echo "== installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== building the release preset"
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target varn-sim compare_sdk_client
bin=build/release/bin

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck disable=SC2046  # pkg-config's flags are words
cc -O2 -o "$work/modbus_rtu" tests/bench/compare/modbus_rtu.c $(pkg-config --cflags --libs libmodbus)

# One digital I/O module, unpaced: the pty delivers at once, so what is timed
# is each contender's own software path.
cat >"$work/plant.toml" <<'PLANT'
[remote]
baud = 115200
pace = false

[[remote.module]]
address = 0x01
kind = "dio"
inputs = 16
outputs = 16
di = 0x1234
PLANT
# shellcheck disable=SC2016  # the command text, not an expansion
command='$01DI'
reply='!0100001234'

"$bin/varn-sim" "$work/plant.toml" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
device=""
for _ in $(seq 1 100); do
  device="$(sed -n 's/^varn-sim: serving remote line on //p' "$work/sim.out")"
  [ -n "$device" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "bench-compare: varn-sim stopped: $(cat "$work/sim.err")" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$device" ]; then
  echo "bench-compare: varn-sim did not say where it serves" >&2
  exit 1
fi

contenders=(ours pyserial_read_until pyserial_in_waiting libmodbus)
run_contender() {
  case "$1" in
    ours) "$bin/compare_sdk_client" "$device" "$count" "$command" "$reply" ;;
    pyserial_read_until) "$python" tests/bench/compare/pyserial_client.py "$device" "$count" read_until "$command" "$reply" ;;
    pyserial_in_waiting) "$python" tests/bench/compare/pyserial_client.py "$device" "$count" in_waiting "$command" "$reply" ;;
    libmodbus) "$work/modbus_rtu" "$count" ;;
  esac
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "== $rounds rounds of $count exchanges per contender on $device (load $load_before)"
for round in $(seq 1 "$rounds"); do
  order=()
  for i in "${!contenders[@]}"; do
    order+=("${contenders[$(( (i + round - 1) % ${#contenders[@]} ))]}")
  done
  echo "   round $round: ${order[*]}"
  for name in "${order[@]}"; do
    if ! run_contender "$name" >>"$work/$name.ns"; then
      echo "bench-compare: $name failed in round $round" >&2
      exit 1
    fi
  done
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

table="$(python3 - "$work" "$load_before" "$load_after" "$(nproc)" "${contenders[@]}" <<'PY'
import statistics
import sys
from datetime import datetime, timezone

work, load_before, load_after, cores, *names = sys.argv[1:]
wire = {"ours": 18, "pyserial_read_until": 18, "pyserial_in_waiting": 18, "libmodbus": 29}
label = {
    "ours": "ours: SDK `uart_SendCmd`, varn-sim",
    "pyserial_read_until": "pyserial `read_until`, varn-sim",
    "pyserial_in_waiting": "pyserial sized by `in_waiting`, varn-sim",
    "libmodbus": "libmodbus RTU, 8 holding registers",
}
stats = {}
for name in names:
    with open(f"{work}/{name}.ns") as f:
        ns = sorted(int(line) for line in f if line.strip())
    mean = statistics.fmean(ns)
    stats[name] = {
        "n": len(ns),
        "rate": 1e9 / mean,
        "p50": ns[len(ns) // 2] / 1e3,
        "p99": ns[min(len(ns) - 1, int(0.99 * (len(ns) - 1)))] / 1e3,
        "per_byte": mean / wire[name],
    }
ours = stats["ours"]["rate"]
when = datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
print(f"Measured {when} by `scripts/bench-compare.sh` on {cores} cores, load average "
      f"{load_before} before and {load_after} after; {stats['ours']['n']} exchanges "
      "per contender, interleaved round by round.")
print()
print("| Contender | Exchanges/s | p50 | p99 | Ours against it (rate) | Bytes on the wire | Per byte |")
print("|---|---|---|---|---|---|---|")
for name in names:
    s = stats[name]
    print(f"| {label[name]} | {s['rate']:.0f} | {s['p50']:.1f} µs | {s['p99']:.1f} µs | "
          f"{ours / s['rate']:.2f}× | {wire[name]} | {s['per_byte']:.0f} ns |")
PY
)"
echo
echo "$table"

if [ "$update_docs" -eq 1 ]; then
  python3 - docs/performance.md "$table" <<'PY'
import sys
path, table = sys.argv[1], sys.argv[2]
begin, end = "<!-- bench-compare: begin -->", "<!-- bench-compare: end -->"
text = open(path).read()
if begin not in text or end not in text:
    sys.exit(f"bench-compare: {path} has no {begin} ... {end} section")
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
open(path, "w").write(f"{head}{begin}\n{table}\n{end}{tail}")
PY
  echo
  echo "== docs/performance.md updated"
fi

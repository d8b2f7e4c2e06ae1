#!/usr/bin/env bash
# Runs every fuzz harness for MINUTES minutes (default 10), one after the
# other, each in one process, starting from its seed corpus in
# tests/fuzz/corpus and the inputs earlier runs kept in build/fuzz/corpus.
# FUZZ_RUNS=N ends a harness's run after N executions if that comes first.
# Two runs of the script with different harnesses can share the machine.
# Prints, per harness, the executions, executions a second and the outcome;
# a crash leaves its reproducer in build/fuzz/artifacts/<harness>/ and makes
# the script exit 1 once every harness has run.
#
#   bash scripts/fuzz.sh [MINUTES] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes="${1:-10}"
shift || true
if ! [[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "usage: scripts/fuzz.sh [MINUTES] [HARNESS...]" >&2
  exit 2
fi
if [[ -n "${FUZZ_RUNS:-}" && ! "$FUZZ_RUNS" =~ ^[1-9][0-9]*$ ]]; then
  echo "FUZZ_RUNS must be a positive number of executions" >&2
  exit 2
fi
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')

# Harness, then its seed corpus folder under tests/fuzz/corpus.
harnesses=(
  line_reader_fuzz:line_reader_fuzz
  port_text_fuzz:port_text_fuzz
  sdk_reply_fuzz:sdk_reply_fuzz
  sdk_remote_fuzz:sdk_remote_fuzz
  sim_command_fuzz:sim_command_fuzz
  driver_ce_fuzz:driver
  driver_x86_fuzz:driver
  morvelhart_fuzz:hart
  tindarhart_fuzz:hart
  varnhart_fuzz:hart
  plant_fuzz:plant_fuzz
  host_file_fuzz:host_file_fuzz
  host_check_fuzz:host_check_fuzz
)
if (($# > 0)); then
  chosen=()
  for name in "$@"; do
    for entry in "${harnesses[@]}"; do
      [[ "${entry%%:*}" == "$name" ]] && chosen+=("$entry")
    done
  done
  if ((${#chosen[@]} != $#)); then
    echo "unknown harness among: $*" >&2
    exit 2
  fi
  harnesses=("${chosen[@]}")
fi

bash scripts/install-deps.sh --fuzz
cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)"

failed=0
printf '%-18s %12s %10s  %s\n' harness executions "exec/s" outcome
for entry in "${harnesses[@]}"; do
  name="${entry%%:*}"
  seeds="tests/fuzz/corpus/${entry#*:}"
  work="build/fuzz/corpus/$name"
  artifacts="build/fuzz/artifacts/$name"
  log="build/fuzz/logs/$name.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  rm -f "$artifacts"/*
  status=0
  build/fuzz/bin/"$name" -max_total_time="$seconds" ${FUZZ_RUNS:+-runs="$FUZZ_RUNS"} \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1 ||
    status=$?
  runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log" | tail -1)
  rate=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$log" | tail -1)
  outcome="clean"
  if ((status != 0)) || compgen -G "$artifacts/*" >/dev/null; then
    outcome="FOUND: $(ls "$artifacts" | head -1) (log $log)"
    failed=1
  fi
  printf '%-18s %12s %10s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "$outcome"
done
exit "$failed"

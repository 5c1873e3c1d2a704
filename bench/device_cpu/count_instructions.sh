#!/usr/bin/env bash
# Counts the ARM instructions each of the device's workloads executes, under qemu-arm, and
# splits them between the driver with its codecs (linked into cpu_workload), the driver's wait
# for the chip (nand::waitReady, its status polls: on the device the loop spins as long as the
# chip is busy, so it measures the chip, not the work), the C and C++ runtime, and the platform
# stand-in (the kernel services and the board model, which on the device are the system and the
# hardware). The program's code without a symbol is its procedure linkage table, the jumps into
# the shared libraries, counted with the platform: on the device a register access is one load
# or store, not a call. qemu logs every translated block with its
# instructions (-d in_asm) and every execution of a block (-d exec, with chaining off so that
# none is skipped); the instructions executed are the sum over blocks of executions times
# length. Each workload runs RUNS and 2 x RUNS times; the difference, divided by RUNS, is one
# run's count without the program's start and set-up.
#
# Usage: bench/device_cpu/count_instructions.sh [BUILD_DIR [RUNS [WORKLOAD ...]]]
#   BUILD_DIR defaults to build/armv5 (cmake --preset armv5 && cmake --build --preset armv5),
#   RUNS to 2, the workloads to all of them (cpu_workload --list).
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${1:-build/armv5}"
runs="${2:-2}"
shift $(($# < 2 ? $# : 2))
workload_program="$build/bench/device_cpu/cpu_workload"
[ -x "$workload_program" ] || { echo "no $workload_program: build the armv5 preset first" >&2; exit 2; }
case "$runs" in '' | *[!0-9]* | 0) echo "RUNS must be a positive number" >&2; exit 2 ;; esac

emulator=(qemu-arm -L /usr/arm-linux-gnueabi)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  set -- $("${emulator[@]}" "$workload_program" --list | awk '{print $1}')
fi

# Prints "driver waiting runtime platform polls accesses" for one execution: instruction counts
# per part, then the board's status polls and register accesses.
count() {
  local workload="$1" n="$2"
  "${emulator[@]}" -d in_asm,exec,nochain -D "$work/log" "$workload_program" "$workload" "$n" \
    >"$work/out"
  awk '
    function hex8(text) { text = tolower(text); sub(/^0x/, "", text); return sprintf("%8s", text) }
    FNR == NR {
      if ($1 == "code") {
        ranges++; low[ranges] = hex8($2); high[ranges] = hex8($3); gsub(/ /, "0", low[ranges])
        gsub(/ /, "0", high[ranges])
        part[ranges] = $4 == "(program)" ? "driver" : ($4 ~ /libcecore/ ? "platform" : "runtime")
      } else if ($0 ~ /register accesses/) { accesses = $4; polls = $7 }
      next
    }
    /^IN:/ { block = 1; start = ""; length_ = 0; next }
    block && /^0x[0-9a-f]+:/ {
      if (start == "") { start = hex8(substr($1, 1, length($1) - 1)); gsub(/ /, "0", start) }
      length_++; next
    }
    block && /^$/ { if (start != "") size[start] = length_; block = 0; next }
    /^Trace/ { split($4, fields, "/"); executed[fields[2]]++; symbol[fields[2]] = $5 }
    END {
      for (pc in executed) {
        where = "runtime"
        for (r = 1; r <= ranges; r++) if (pc >= low[r] && pc < high[r]) where = part[r]
        if (where == "driver" && symbol[pc] ~ /waitReady/) where = "waiting"
        if (where == "driver" && symbol[pc] == "") where = "platform"
        total[where] += executed[pc] * size[pc]
      }
      printf "%d %d %d %d %d %d\n", total["driver"], total["waiting"], total["runtime"],
             total["platform"], polls, accesses
    }' "$work/out" "$work/log"
  rm -f "$work/log"
}

printf '%-20s %9s %9s %9s %10s %7s %9s\n' workload driver waiting runtime platform polls registers
for workload in "$@"; do
  once=$(count "$workload" "$runs")
  twice=$(count "$workload" $((2 * runs)))
  read -r d1 w1 r1 p1 q1 a1 <<<"$once"
  read -r d2 w2 r2 p2 q2 a2 <<<"$twice"
  printf '%-20s %9d %9d %9d %10d %7d %9d\n' "$workload" $(((d2 - d1) / runs)) \
    $(((w2 - w1) / runs)) $(((r2 - r1) / runs)) $(((p2 - p1) / runs)) $(((q2 - q1) / runs)) \
    $(((a2 - a1) / runs))
done

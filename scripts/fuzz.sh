#!/usr/bin/env bash
# Runs the fuzz targets of the clang-asan build (AddressSanitizer + UndefinedBehaviorSanitizer),
# each for a bounded time from its seeds in fuzz/seeds/<target>/, one after the other. Prints one
# line per target; an input that makes a target fail is kept as
# build/clang-asan/fuzz-artifacts/<target>-crash-... (add it to fuzz/regressions/<target>/ once
# the fault is mended) and the script fails after the remaining targets ran.
# Usage: scripts/fuzz.sh [-t SECONDS] [TARGET...]
#   20 seconds a target by default; targets: imaging bmp_loader picture_file update_header
#   spare_read (all by default). Build first: cmake --workflow --preset clang-asan
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
if [ "${1:-}" = "-t" ]; then
    seconds="$2"
    shift 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(imaging bmp_loader picture_file update_header spare_read)

build=build/clang-asan
artifacts="$PWD/$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
for target in "${targets[@]}"; do
    fuzzer="$build/fuzz/fuzz_$target"
    [ -x "$fuzzer" ] || { echo "fuzz $target: $fuzzer is not built" >&2; exit 2; }
    corpus="$work/$target"
    mkdir -p "$corpus" "$work/tmp-$target"
    # New inputs go to the scratch corpus (first folder); the seeds in the tree stay as they are.
    if TMPDIR="$work/tmp-$target" "$fuzzer" -max_total_time="$seconds" -timeout=25 \
        -rss_limit_mb=2048 -artifact_prefix="$artifacts/$target-" \
        "$corpus" "fuzz/seeds/$target" >"$work/$target.log" 2>&1; then
        runs=$(grep -o 'Done [0-9]* runs' "$work/$target.log" | grep -o '[0-9]*' || echo '?')
        echo "fuzz $target: $runs runs in ${seconds} s, no failure"
    else
        failed=1
        echo "fuzz $target: FAILED; the input is in $artifacts/" >&2
        tail -n 40 "$work/$target.log" >&2
    fi
done
exit $failed

#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/ and runs them all,
# at most six at a time, each for SECONDS seconds; then prints each target's executions and the
# findings of this run. A finding's input is kept in build-fuzz/findings/<target>/; replay it
# with build-fuzz/bin/fuzz_<target> <file>.
#   fuzz/run_all.sh SECONDS
set -euo pipefail

seconds=${1:?usage: fuzz/run_all.sh SECONDS}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VELMORA_FUZZ_BUILD_DIR:-$here/build-fuzz}
parallel=${VELMORA_FUZZ_JOBS:-6}
targets=(json_document action_stored action_entry profile command_tokenizer device_number hwid_text
    version_document serial_line_splitter onboard_reply tool_output)

if ! command -v clang++ >/dev/null; then
    echo "fuzz/run_all.sh needs clang with libFuzzer (Debian: apt-get install clang libclang-rt-dev)" >&2
    exit 1
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVELMORA_FUZZ=ON -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j "$parallel" --target "${targets[@]/#/fuzz_}"

run_one() {
    local target=$1
    local corpus=$build_dir/corpus/$target findings=$build_dir/findings/$target
    mkdir -p "$corpus" "$findings"
    cp -n "$here/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
    # Fork mode goes on after a finding, so every target runs its whole time.
    "$build_dir/bin/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -max_len=16384 -timeout=10 \
        -artifact_prefix="$findings/" "$corpus" >"$build_dir/findings/$target.log" 2>&1 || true
}

# Findings of earlier runs stay in their folders; only the ones newer than this mark are counted.
mkdir -p "$build_dir/findings"
started=$build_dir/findings/.started
touch "$started"
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$target" &
    running=$((running + 1))
done
wait

printf '%-20s %15s %9s\n' target executions findings
for target in "${targets[@]}"; do
    log=$build_dir/findings/$target.log
    # The last statistics line ("#123456: cov: ..." in fork mode) holds the executions so far.
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    found=$(find "$build_dir/findings/$target" -type f -newer "$started" | wc -l)
    printf '%-20s %15s %9s\n' "$target" "${runs:-0}" "$found"
done

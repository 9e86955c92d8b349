#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of
# its own and runs the whole suite there: the offscreen tests, then the X11 ones under xvfb-run.
# Any report ends the test that made it, so a report is a failed test.
#   scripts/sanitize.sh            build and run every test
#   scripts/sanitize.sh -R regex   run only the tests whose names match (ctest -R)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VELMORA_SANITIZE_BUILD_DIR:-$here/build-sanitize}
jobs=${VELMORA_JOBS:-6}

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build_dir" -j "$jobs"

# Leaks are looked for too. The suppressions (each with its reason) match allocations made inside
# system libraries built without frame pointers, so allocation stacks are taken the slow, full way.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build_dir"
status=0
ctest -L unit --output-on-failure -j "$jobs" "$@" || status=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L x11 --output-on-failure "$@" || status=1
exit $status

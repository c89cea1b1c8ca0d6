#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of its own and runs the tests there. Needs nothing beyond scripts/setup.sh: gcc's
# sanitizer libraries come with build-essential.
#   scripts/sanitize.sh                    build, then run every test
#   scripts/sanitize.sh -R test_mainwin    build, then run the tests ctest selects with these arguments
# Environment: SAN_BUILD_DIR (build-asan), JOBS (4).
#
# Freed memory is filled with 0xBE (190), so that a read of it through an uninstrumented library
# (Qt, SQLite) shows as a wrong value (a huge size, a bad pointer) rather than passing unnoticed:
# the window tests then fail on their error-log check or crash. Leaks are not reported: Qt,
# fontconfig and the database engine keep caches to the end of the process on purpose.
# Any report of either sanitizer ends the test program with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${SAN_BUILD_DIR:-build-asan}"
JOBS="${JOBS:-4}"

export ASAN_OPTIONS="max_free_fill_size=4096:free_fill_byte=190:detect_leaks=0:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

start=$(date +%s)
SAN="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
# The build's own tools (they write the data files) run under the sanitizers too, hence the
# options above are set before the build. The only C source is the database engine, which is never
# instrumented (cmake/SqlCipher.cmake): its compile keeps the release build's flags, so ccache
# gives the release build's object instead of compiling it again.
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="$SAN" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVEL_BUILD_BENCH=OFF -DVEL_BUILD_TESTS=ON -DVEL_TEST_TIMEOUT=1800 >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
built=$(date +%s)

status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" "$@") || status=$?
[ "$status" -eq 0 ] || bash scripts/failed-summary.sh "$BUILD_DIR"
end=$(date +%s)
echo "sanitize.sh: build $((built - start)) s, tests $((end - built)) s, exit $status"
exit "$status"

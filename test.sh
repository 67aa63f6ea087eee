#!/usr/bin/env bash
# Installs what is missing, checks the code's layout against .clang-format, builds, and runs
# the whole test suite through CTest: first in an optimised build with warnings as errors, then
# under AddressSanitizer and UndefinedBehaviorSanitizer with leak detection, then the library's
# tests under ThreadSanitizer (both with the library reading session files through libsigrok),
# then the font, BDF, bus-trace and capture fuzzers for about twenty seconds each; last, the
# library and the command-line tools cross-built for Windows and tested under wine
# (tools/scripts/windows.sh).
# Stops at the first step that fails.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/scripts/deps.sh test
jobs=$(nproc)

echo "== the code's layout, as .clang-format sets it"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  echo "not a git work tree: the layout check is left out"
fi

echo "== the test suite, warnings as errors"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== the test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON -DQUORVANE_LIB_SIGROK=ON >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== the library under ThreadSanitizer: glasses on many threads at once"
tsan=-fsanitize=thread
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WITH_QT=OFF -DQUORVANE_LIB_SIGROK=ON \
  -DCMAKE_C_FLAGS=$tsan -DCMAKE_CXX_FLAGS=$tsan -DCMAKE_EXE_LINKER_FLAGS=$tsan -DCMAKE_SHARED_LINKER_FLAGS=$tsan >/dev/null
cmake --build build-tsan --target library_tests
env -u ASAN_OPTIONS -u UBSAN_OPTIONS -u LSAN_OPTIONS TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^Library\.'

echo "== the font, BDF, bus-trace and capture fuzzers, bounded runs"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVANE_FUZZ=ON -DQUORVANE_FUZZ_SECONDS=20 -DQUORVANE_WITH_TESTS=OFF -DQUORVANE_WITH_QT=OFF >/dev/null
cmake --build build-fuzz --target font_fuzz bdf_fuzz trace_fuzz capture_fuzz
ctest --test-dir build-fuzz --output-on-failure -L fuzz

echo "== the program, the library and the command-line tools for Windows, under wine"
bash tools/scripts/windows.sh

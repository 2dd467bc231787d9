#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh              into ./build (what CI runs); CTEST_PARALLEL_LEVEL sets how many tests run
#                                at once (default: the number of cores)
#   scripts/test.sh --sanitize   everything built with AddressSanitizer and UndefinedBehaviorSanitizer
#                                into ./build-asan, then every test; any report fails the test that made it,
#                                but for those of system libraries listed in scripts/sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") ;;
  --sanitize) ;;
  *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
if [ "${1:-}" = "--sanitize" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=ON >/dev/null
  cmake --build build-asan -j "$(nproc)"
  # Reports from system libraries that are no fault of ours (the xcb platform's keyboard
  # library, the message bus's library, glibc's locales) are suppressed by name; nothing
  # of Quarnel's is (tests/sanitize shows it).
  supp="$PWD/scripts/sanitize"
  cd build-asan
  export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:suppressions=$supp/asan.supp:${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  # The sanitizers slow every test down: a longer time-out.
  QT_QPA_PLATFORM=offscreen ctest -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 900
  exit
fi
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300

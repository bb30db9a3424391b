#!/bin/sh
# The conformance suite at its full level, by hand: all sample rates and block sizes, every
# hostile value at every position, then five minutes of fuzzing per plug-in.
#
#   tests/conformance/full.sh [build folder]
#
# Builds a release configuration in the folder (default build-conformance), runs the suite's
# tests there with KORVEL_CONFORMANCE_LEVEL=full, then tests/conformance/fuzz.sh full.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${1:-$source_dir/build-conformance}

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEL_POISON=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target conformance_test conformance_fixture_test
status=0
KORVEL_CONFORMANCE_LEVEL=full ctest --test-dir "$build" -L conformance -j"$(nproc)" --output-on-failure --timeout 4000 || status=1
"$here/fuzz.sh" full "$build-fuzz" || status=1
exit $status

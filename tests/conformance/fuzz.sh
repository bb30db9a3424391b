#!/bin/sh
# Time-boxed fuzzing of every plug-in: builds the project with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer coverage) and runs the fuzz target once per plug-in.
#
#   tests/conformance/fuzz.sh [quick|full] [build folder]
#
# quick: 15 s per plug-in, fixed seeds (CI). full: 300 s per plug-in, seeds from the clock.
# KORVEL_FUZZ_SECONDS and KORVEL_FUZZ_SEED override both. Every seed is printed; a finding
# leaves its input in <build folder>/fuzz-findings and the script exits non-zero. Last, the
# fuzzer must find the fault of the probe plug-in that crashes on a message.
# Needs the Debian packages clang-14 and libclang-rt-14-dev.
set -eu

level=${1:-quick}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${2:-$source_dir/build-fuzz}
case $level in
  quick) seconds=${KORVEL_FUZZ_SECONDS:-15} ;;
  full) seconds=${KORVEL_FUZZ_SECONDS:-300} ;;
  *) echo "usage: $0 [quick|full] [build folder]" >&2; exit 2 ;;
esac

command -v clang++-14 >/dev/null || { echo "clang++-14 missing (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 2; }
runtime=$(clang-14 -print-file-name=libclang_rt.asan-x86_64.so)
[ -f "$runtime" ] || { echo "libclang-rt-14-dev missing" >&2; exit 2; }

# The plug-ins link against the shared sanitizer runtime, so it must be loaded first.
sanitize="-fsanitize=address,undefined -shared-libsan"
CC=clang-14 CXX=clang++-14 cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVEL_FUZZ=ON -DKORVEL_POISON=ON \
  "-DCMAKE_CXX_FLAGS=$sanitize -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  "-DCMAKE_C_FLAGS=$sanitize -fsanitize=fuzzer-no-link" \
  "-DCMAKE_SHARED_LINKER_FLAGS=$sanitize" "-DCMAKE_MODULE_LINKER_FLAGS=$sanitize" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitize" >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvel_fuzz

findings=$build/fuzz-findings
rm -rf "$findings"
mkdir -p "$findings"
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

fuzz_one() {  # module seed seconds log
  KORVEL_FUZZ_PLUGIN="$1" LD_PRELOAD="$runtime" "$build/tests/conformance/korvel_fuzz" \
    -seed="$2" -max_total_time="$3" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/$(basename "$1" .so)-" >"$4" 2>&1
}

n=0
failed=0
pids=""
for module in "$build"/plugins/*.so; do
  n=$((n + 1))
  if [ -n "${KORVEL_FUZZ_SEED:-}" ]; then seed=$KORVEL_FUZZ_SEED
  elif [ "$level" = quick ]; then seed=$((1000 + n))
  else seed=$(( $(date +%s) % 100000 + n )); fi
  name=$(basename "$module" .so)
  echo "fuzzing $name for $seconds s, seed $seed"
  fuzz_one "$module" "$seed" "$seconds" "$findings/$name.log" &
  pids="$pids $!:$name:$seed"
done
for entry in $pids; do
  pid=${entry%%:*}; rest=${entry#*:}; name=${rest%%:*}; seed=${rest#*:}
  if wait "$pid"; then
    echo "$name: no finding (seed $seed, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$findings/$name.log" | grep -o '[0-9]*$') runs)"
  else
    failed=1
    echo "$name: FINDING with seed $seed; reproduce with:"
    echo "  KORVEL_FUZZ_PLUGIN=$build/plugins/$name.so LD_PRELOAD=$runtime $build/tests/conformance/korvel_fuzz $(ls "$findings/$name-"* 2>/dev/null | head -n 1)"
    grep -E 'ERROR|runtime error|FINDING|SUMMARY' "$findings/$name.log" | head -n 5
  fi
done

# The fuzzer must catch a known fault, or it proves nothing.
probe=$build/tests/conformance/fixtures/probes/vet_crash_on_message~.so
if fuzz_one "$probe" 1 120 "$findings/vet_crash_on_message~.log"; then
  echo "the fuzzer missed the crash of vet_crash_on_message~ in 120 s"
  failed=1
else
  echo "vet_crash_on_message~: its crash found, as it must be"
  rm -f "$findings/vet_crash_on_message~"-*
fi
exit $failed

#!/usr/bin/env bash
# The fuzz targets of fuzz/ (libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang in build-fuzz): makes the seed
# corpus from the test cases and runs every target (or those named).
#
#   scripts/fuzz.sh                      the test command's short run: a fixed
#                                        number of runs of each target
#   scripts/fuzz.sh --runs N [TARGET...]
#   scripts/fuzz.sh --seconds S [--jobs J] [TARGET...]
#                                        S seconds each, in J processes that
#                                        share the corpus, then the corpus
#                                        merged to the inputs that add coverage
#   scripts/fuzz.sh --coverage [TARGET...]
#                                        the source lines the corpus reaches
#                                        (build-fuzz-coverage; needs llvm-cov)
#
# Targets: export_calls, settings_file, recording_reader. The corpus grows in
# build-fuzz/corpus/TARGET/; a failing input lands in build-fuzz/crashes/ and
# the run stops with its report (replay: build-fuzz/fuzz_TARGET FILE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
jobs=$(nproc 2>/dev/null || echo 2)

runs=""
seconds=""
workers=1
coverage=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --jobs) workers=$2; shift 2 ;;
    --coverage) coverage=1; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(export_calls settings_file recording_reader)
# The short run: about ten seconds a target on one core.
short_runs() {
  case "$1" in
    export_calls) echo 3000 ;;
    *) echo 30000 ;;
  esac
}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (apt-get install clang)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Seeds. The export and recording targets': the sessions and recordings of
# the test cases, written in their input formats by fuzz_make_seeds. The
# settings file's: every string literal with a '=' in the settings and
# plug-in tests, one file each.
"$build/fuzz_make_seeds" "$build/corpus" >/dev/null
mkdir -p "$build/corpus/settings_file" "$build/crashes"
n=0
while IFS= read -r literal; do
  n=$((n + 1))
  printf '%b' "${literal:1:${#literal}-2}" >"$build/corpus/settings_file/test-literal-$n"
done < <(grep -rhoE '"([^"\\]|\\.)*=([^"\\]|\\.)*"' "$root/tests/settings" "$root/tests/plugin" | sort -u)

# Coverage: the corpus replayed once by targets built to count lines.
if [ $coverage -eq 1 ]; then
  cov="$root/build-fuzz-coverage"
  flags="-fprofile-instr-generate -fcoverage-mapping"
  CC=clang CXX=clang++ cmake -S "$root" -B "$cov" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$cov" -j "$jobs" >/dev/null
  for target in "${targets[@]}"; do
    rm -f "$cov/$target".profraw
    LLVM_PROFILE_FILE="$cov/$target.profraw" "$cov/fuzz_$target" -runs=0 -close_fd_mask=3 \
      "$build/corpus/$target" >"$cov/$target.log" 2>&1
    llvm-profdata merge -sparse "$cov/$target.profraw" -o "$cov/$target.profdata"
    echo "== fuzz_$target: lines of src/ its corpus reaches"
    llvm-cov report "$cov/fuzz_$target" -instr-profile="$cov/$target.profdata" \
      -ignore-filename-regex='(^/usr/|/fuzz/|/tests/)' | tail -1
  done
  exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  binary="$build/fuzz_$target"
  [ -x "$binary" ] || { echo "fuzz: no target $target" >&2; exit 2; }
  # The plug-in's own lines (its log on standard output, a silent device's
  # reason on standard error) stay out of the logs; libFuzzer's and the
  # sanitizers' reports still reach them.
  args=(-artifact_prefix="$build/crashes/$target-" -timeout=20 -print_final_stats=1 -close_fd_mask=3)
  # Processes sharing the corpus reread it every 30 s (libFuzzer's 1 s took
  # a fifth of the time once the corpus held thousands of files).
  [ "$workers" -gt 1 ] && args+=(-reload=30)
  if [ -n "$seconds" ]; then
    args+=(-max_total_time="$seconds")
  else
    args+=(-runs="${runs:-$(short_runs "$target")}")
  fi
  echo "== fuzz_$target ${args[*]:1} ($workers process(es))"
  # Each process reloads the shared corpus now and then, so they build on
  # what the others found.
  rm -f "$build"/fuzz_"$target".[0-9]*.log
  pids=()
  for w in $(seq 1 "$workers"); do
    "$binary" "${args[@]}" "$build/corpus/$target" >"$build/fuzz_$target.$w.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for w in $(seq 1 "$workers"); do
    if ! wait "${pids[$((w - 1))]}"; then
      grep -v '^INFO:' "$build/fuzz_$target.$w.log" | tail -60 >&2
      failed=1
    fi
  done
  if [ $failed -ne 0 ]; then
    echo "fuzz: fuzz_$target failed; its input is in $build/crashes/" >&2
    exit 1
  fi
  grep -hE '^#[0-9]+.*DONE' "$build"/fuzz_"$target".[0-9]*.log | tail -1
  awk '/stat::number_of_executed_units/ { n += $NF } END { printf "executions: %d\n", n }' \
    "$build"/fuzz_"$target".[0-9]*.log
  # A timed run ends by keeping only the inputs that add coverage: processes
  # sharing a corpus each save what they find, and the next run starts by
  # reading all of it.
  if [ -n "$seconds" ]; then
    corpus="$build/corpus/$target"
    before=$(find "$corpus" -type f | wc -l)
    rm -rf "$corpus.merged" && mkdir "$corpus.merged"
    "$binary" -merge=1 -close_fd_mask=3 "$corpus.merged" "$corpus" >"$build/fuzz_$target.merge.log" 2>&1
    rm -rf "$corpus" && mv "$corpus.merged" "$corpus"
    echo "corpus: $before inputs merged to $(find "$corpus" -type f | wc -l)"
  fi
done
echo "fuzz targets passed"

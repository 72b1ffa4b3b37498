#!/usr/bin/env bash
# Side-by-side comparison of the plug-in built at two revisions, with one
# driver (this tree's) for both:
#   - speed: bench_plugin_render's cases, the two builds alternating (A B,
#     B A, ...) on one pinned core; per case the ratio A/B of each pair and
#     its min/median/max (absolute times swing on a shared machine, ratios
#     of neighbouring runs do not);
#   - memory: the resident memory a host process gains by loading the
#     plug-in, SPUinit, SPUopen and ten seconds of rendering, cache off and on;
#   - sound: quorvel_compare's seeded random programs, byte for byte.
#
# usage: scripts/compare-speed.sh [options] BASE [NEW]
#   BASE, NEW     git revisions; NEW defaults to the working tree as it is
#   --pairs N     speed pairs (default 7)
#   --core C      the core to pin to (default 2)
#   --min-time S  Google Benchmark's --benchmark_min_time per case (default 0.5)
#   --filter RE   the cases to run (default: all of bench_plugin_render)
#   --programs N  random programs to compare (default 200; 0 skips)
#   --no-memory   skip the memory measurement
# Builds go to build-compare/ (one per revision, kept for the next run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

pairs=7 core=2 min_time=0.5 filter=. programs=200 memory=1
revs=()
while [ $# -gt 0 ]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --min-time) min_time=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --no-memory) memory=0; shift ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare-speed: unknown option $1" >&2; exit 2 ;;
    *) revs+=("$1"); shift ;;
  esac
done
if [ ${#revs[@]} -lt 1 ] || [ ${#revs[@]} -gt 2 ]; then
  echo "usage: scripts/compare-speed.sh [options] BASE [NEW]" >&2
  exit 2
fi

out=$root/build-compare
mkdir -p "$out"

# The plug-in of a revision, built once from its own copy of the tree.
plugin_of() {  # rev -> path of libspuQuorvel.so
  local rev=$1 sha
  sha=$(git -C "$root" rev-parse --short=12 "$rev^{commit}")
  local src=$out/src-$sha dir=$out/build-$sha
  if [ ! -f "$dir/libspuQuorvel.so" ]; then
    if [ ! -d "$src" ]; then
      mkdir -p "$src"
      git -C "$root" archive "$sha" | tar -x -C "$src"
    fi
    echo "building $rev ($sha) ..." >&2
    cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
    cmake --build "$dir" -j "$jobs" --target spuQuorvel >/dev/null
  fi
  echo "$dir/libspuQuorvel.so"
}

# The driver, and NEW when it is the working tree: this tree's Release build.
echo "building the driver in build/ ..." >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs" \
  --target spuQuorvel bench_plugin_render bench_plugin_memory quorvel_compare >/dev/null
driver=$root/build/bench/bench_plugin_render

lib_a=$(plugin_of "${revs[0]}")
name_a=${revs[0]}
if [ ${#revs[@]} -eq 2 ]; then
  lib_b=$(plugin_of "${revs[1]}")
  name_b=${revs[1]}
else
  lib_b=$root/build/libspuQuorvel.so
  name_b="working tree"
fi
echo "A = $name_a: $lib_a"
echo "B = $name_b: $lib_b"

runs=$(mktemp -d /tmp/quorvel-compare.XXXXXX)
trap 'rm -rf "$runs"' EXIT

run_speed() {  # lib json
  taskset -c "$core" "$driver" --plugin="$1" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
    --benchmark_min_warmup_time=0.2 --benchmark_format=json --benchmark_out="$2" --benchmark_out_format=json \
    >/dev/null 2>&1
}

echo
echo "speed: $pairs pairs on core $core, min time $min_time s per case"
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then
    run_speed "$lib_a" "$runs/a-$i.json"; run_speed "$lib_b" "$runs/b-$i.json"
  else
    run_speed "$lib_b" "$runs/b-$i.json"; run_speed "$lib_a" "$runs/a-$i.json"
  fi
  echo "  pair $i done" >&2
done

python3 - "$runs" "$pairs" <<'EOF'
import json, statistics, sys
runs, pairs = sys.argv[1], int(sys.argv[2])
def load(path):
    with open(path) as f:
        data = json.load(f)
    # ns per frame: each iteration renders 256 frames
    return {b["name"]: b["cpu_time"] / 256.0 for b in data["benchmarks"] if b.get("run_type") == "iteration"}
a = [load(f"{runs}/a-{i}.json") for i in range(1, pairs + 1)]
b = [load(f"{runs}/b-{i}.json") for i in range(1, pairs + 1)]
print(f"{'case':<44} {'A ns/frame':>10} {'B ns/frame':>10}   A/B min   median      max")
for name in a[0]:
    ratios = [x[name] / y[name] for x, y in zip(a, b)]
    print(f"{name.replace('BM_PluginRender/', ''):<44} {statistics.median(x[name] for x in a):>10.1f} "
          f"{statistics.median(y[name] for y in b):>10.1f}   {min(ratios):7.2f} {statistics.median(ratios):8.2f} "
          f"{max(ratios):8.2f}")
EOF

if [ "$memory" = 1 ]; then
  echo
  echo "memory: max RSS of a host rendering 10 s (24 voices, hardware reverb), minus the same host without the plug-in"
  mem=$root/build/bench/bench_plugin_memory
  rss() { "$mem" "$@" | awk '/max_rss_kib/ { print $2 }'; }
  none=$(rss none)
  for cache in 0 1; do
    for open in 1 0; do
      ra=$(rss "$lib_a" $cache 24 4 10 $open)
      rb=$(rss "$lib_b" $cache 24 4 10 $open)
      what=$([ $open = 1 ] && echo "load, SPUinit, SPUopen" || echo "load, SPUinit (no device)")
      awk -v c=$cache -v w="$what" -v n="$none" -v a="$ra" -v b="$rb" \
        'BEGIN { printf "  CacheVagDecode %d, %-26s A %5.2f MiB   B %5.2f MiB\n", c, w ":", (a - n) / 1024, (b - n) / 1024 }'
    done
  done
fi

if [ "$programs" -gt 0 ]; then
  echo
  echo "sound: $programs random programs through both builds"
  "$root/build/tools/quorvel_compare" "$lib_a" "$lib_b" --programs "$programs"
fi

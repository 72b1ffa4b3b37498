#!/usr/bin/env bash
# soak.sh [options] BUILD_DIR
#
# Measures, in Debian's pcsxr, how the plug-in's sound holds up while the
# host runs off real time: the soak program (tools/console/soak_plan.h) plays
# a steady voice with CD-DA and then XA under it, once for each region and
# each pair of AudioOutMethod and AsyncMode asked for, and soak_check counts
# the gaps and repeats and follows the pitches. Prints a table, one row per
# run; each run's files stay in BUILD_DIR/pcsxr-soak/.
#
#   --regions LIST   ntsc,pal (default both)
#   --configs LIST   METHOD:MODE pairs, e.g. 2:1,0:0 (default all nine)
#   --short          the short program (about 11 s) instead of the long (60 s)
#   --clean          fail unless every run is clean (soak_check --clean)
#   --jobs N         runs side by side (default 1: a host short of processor
#                    time stalls its emulation, and what is measured with it)
#   --report         no runs: the table of the runs already in BUILD_DIR
#
# The full matrix takes about 20 minutes with --jobs 2.
set -euo pipefail
regions=ntsc,pal configs="" variant=long clean="" jobs=1 report=""
while [ $# -gt 1 ]; do
  case $1 in
    --regions) regions=$2; shift 2 ;;
    --configs) configs=$2; shift 2 ;;
    --short) variant=short; shift ;;
    --clean) clean=--clean; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --report) report=1; shift ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# = 1 ] || { echo "usage: soak.sh [--regions ntsc,pal] [--configs 2:1,...] [--short] [--clean] [--jobs N] [--report] BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pcsxr_session.sh"
pcsxr_require || exit 1
disc=$build/console/soak_$variant.cue
checker=$build/tests/integration/pcsxr/soak_check
for need in "$disc" "$checker"; do
  [ -e "$need" ] || { echo "soak: no $need (build the project first)" >&2; exit 1; }
done
[ -n "$configs" ] || configs=0:0,0:1,0:2,1:0,1:1,1:2,2:0,2:1,2:2
work=$build/pcsxr-soak
mkdir -p "$work"


# One run: pcsxr to the program's end, then the measure. Leaves the row in
# $dir/row and the measure's verdict in $dir/ok.
soak_run() {  # region method mode
  local region=$1 method=$2 mode=$3
  local dir=$work/$variant-$region-m$method-a$mode
  rm -rf "$dir"
  mkdir -p "$dir"
  pcsxr_prepare_home "$dir/home" "$build" "$region" \
    "$(printf 'AudioDevice=1\nAudioOutMethod=%s\nAsyncMode=%s' "$method" "$mode")"
  pcsxr_launch "$dir" "$disc"
  local log=$dir/pcsxr.log ok=1 on=0 off=0
  pcsxr_wait_for "$log" 'soak: voice on' 1 40 $pcsxr_pid && on=$(date +%s.%N) || ok=0
  [ $ok = 1 ] && pcsxr_wait_for "$log" 'soak: voice frames' 1 150 $pcsxr_pid && off=$(date +%s.%N) || ok=0
  [ $ok = 1 ] && pcsxr_wait_for "$log" 'soak: done' 1 5 $pcsxr_pid || ok=0
  pcsxr_finish "$dir" || ok=0
  [ "$pcsxr_status" = 0 ] || ok=0
  grep 'soak: .* failed' "$log" >&2 && ok=0
  # Emulated time per real second over the voice's frames (60 or 50 a second).
  local frames speed="?"
  frames=$(sed -n 's/.*soak: voice frames \([0-9]*\)$/\1/p' "$log")
  if [ -n "$frames" ] && [ "$off" != 0 ]; then
    speed=$(awk -v n="$frames" -v a="$on" -v b="$off" -v r="$region" \
      'BEGIN { printf "%.1f", 100 * n / (r == "pal" ? 50 : 60) / (b - a) }')
  fi
  "$checker" "$dir/capture.raw" $clean >"$dir/measure.txt" || ok=0
  local device
  device=$(awk -v s="$(cat "$dir/seconds")" '/^capture:/ { printf "%.1f", 100 * $2 / s }' "$dir/measure.txt")
  printf '%s %s %s %s %s %s\n' "$region" "$method" "$mode" "$speed" "$device" \
    "$(sed -n 's/^row: //p' "$dir/measure.txt")" >"$dir/row"
  echo $ok >"$dir/ok"
}

runs=()
IFS=, read -r -a regionList <<<"$regions"
IFS=, read -r -a configList <<<"$configs"
for region in "${regionList[@]}"; do
  for config in "${configList[@]}"; do runs+=("$region ${config%:*} ${config#*:}"); done
done

running=0
for r in "${runs[@]}"; do
  [ -z "$report" ] || break
  # shellcheck disable=SC2086
  soak_run $r >"$work/$(echo "$r" | tr ' ' -).out" 2>&1 &
  pcsxr_pids+=($!)
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '| region | AudioOutMethod | AsyncMode | host speed %% | device %% of wall | gaps | repeats (frames) | voice pitch, cents | voice breaks | voice clicks | CD-DA pitch | XA pitch |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for r in "${runs[@]}"; do
  set -- $r
  dir=$work/$variant-$1-m$2-a$3
  [ "$(cat "$dir/ok" 2>/dev/null)" = 1 ] || failed=1
  if [ ! -s "$dir/row" ]; then
    printf '| %s | %s | %s | run failed, see %s |\n' "$1" "$2" "$3" "$dir"
    continue
  fi
  read -r region method mode speed device rest <"$dir/row"
  field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$rest"; }
  printf '| %s | %s | %s | %s | %s | %s | %s (%s) | %s | %s | %s | %s | %s |\n' "$region" "$method" "$mode" "$speed" \
    "$device" "$(field gaps)" "$(field repeats)" "$(field repeated_frames)" "$(field voice_cents)" "$(field breaks)" \
    "$(field clicks)" "$(field cdda_pilot)" "$(field xa_pilot)"
done
[ -z "$clean" ] || { [ $failed = 0 ] && echo "soak: clean" || echo "soak: NOT clean"; }
exit $failed

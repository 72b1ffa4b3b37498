#!/usr/bin/env bash
# run_pcsxr.sh voices|cdaudio|voices-state BUILD_DIR CAPTURE_CHECK
#
# Boots a console program (voices or cdaudio) from its disc in Debian's
# pcsxr with our plug-in as the sound plug-in, once with each clock
# (AudioOutMethod 2, the host's SPUasync calls, and 0, the plug-in's own
# thread); voices-state runs voices once with a save state taken during the
# two voices (F1) and loaded during the held note (F3). Each run is a
# session of pcsxr_session.sh: headless and private, NTSC but for cdaudio's
# run on the host's clock, which has the PAL region and the Wait pacing the
# README recommends: the pacing holds the emulator to real time, so the CD
# audio plays at exactly its own rate and is matched against its source
# window by window. NTSC runs pcsxr at 98.5 % of real time, and the CD
# audio then plays that much slower (the stream ring follows the host),
# which the window-by-window match cannot follow; the soak test
# (Pcsxr.soak, soak.sh) judges those cases.
set -euo pipefail
mode=$1 build=$2 checker=$3
program=${mode%-state}
disc=$build/console/$program.cue
work=$build/pcsxr-$mode
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pcsxr_session.sh"
pcsxr_require || exit 1
[ -f "$disc" ] || { echo "run_pcsxr: no disc $disc" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

# Types a key into pcsxr's window. Without a window manager nothing has the
# focus, so the window gets it first. The key is read by polling once a
# frame: a press and release sent at once falls between two polls, so the key
# is held down for a while.
press() {  # display window key
  DISPLAY=:$1 xdotool windowfocus "$2" 2>/dev/null || true
  DISPLAY=:$1 xdotool keydown "$3"
  sleep 0.3
  DISPLAY=:$1 xdotool keyup "$3"
}

# One pcsxr run; leaves its log, capture and run time in $dir.
run() {  # name method state(0/1) region async-mode
  local name=$1 method=$2 state=$3 region=$4 async=$5
  local dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  pcsxr_prepare_home "$dir/home" "$build" "$region" \
    "$(printf 'AudioDevice=1\nAudioOutMethod=%s\nAsyncMode=%s' "$method" "$async")"
  pcsxr_launch "$dir" "$disc"
  pcsxr_pids+=("$pcsxr_xvfb" "$pcsxr_pid")
  local log=$dir/pcsxr.log pid=$pcsxr_pid display=$pcsxr_display
  local ok=1
  if [ "$state" = 1 ]; then
    # F1 saves to slot 0, F3 loads it: keys the controller plug-in reads
    # from the video window.
    local window
    if pcsxr_wait_for "$log" 'voices: phase two-voices' 1 30 $pid; then
      sleep 1
      window=$(DISPLAY=:$display xdotool search --name PCSXR | head -1)
      press "$display" "$window" F1
      pcsxr_wait_for "$log" 'Saved state' 1 10 $pid &&
        pcsxr_wait_for "$log" 'voices: phase hold' 1 30 $pid && sleep 1 &&
        press "$display" "$window" F3 &&
        pcsxr_wait_for "$log" 'Loaded state' 1 10 $pid || ok=0
    else
      ok=0
    fi
  fi
  local last=$([ "$program" = voices ] && echo 'voices: done' || echo 'cdaudio: done')
  [ $ok = 1 ] && pcsxr_wait_for "$log" "$last" 1 45 $pid || ok=0
  pcsxr_finish "$dir" || ok=0
  local status=$pcsxr_status
  echo "== $program, $region, AudioOutMethod $method, AsyncMode $async$([ "$state" = 1 ] && echo ', save state taken and loaded'): pcsxr ran $(cat "$dir/seconds") s, exit status $status"
  [ $status = 0 ] || { echo "run_pcsxr: pcsxr exit status $status" >&2; ok=0; }
  if grep -E 'AddressSanitizer|LeakSanitizer|runtime error:|Segmentation' "$log" >&2; then
    echo "run_pcsxr: sanitizer report or crash in $log" >&2
    ok=0
  fi
  grep -E "^ \* (voices|cdaudio): " "$log" | sed 's/^ \* /   /'
  echo "$ok" >"$dir/ok"
}

# What the program itself read back from the chip and the drive.
check_log() {  # dir
  local log=$1/pcsxr.log ok=1
  expect() { grep -q -- "$1" "$log" || { echo "run_pcsxr: no '$1' in $log" >&2; ok=0; }; }
  if [ "$program" = voices ]; then
    expect 'voices: dma readback mismatches 0$'
    expect 'voices: irq status flag 1$'
    expect 'voices: irq status flag after ack 0$'
    expect 'voices: end flag voice2 1$'
    expect 'voices: released envelope voice1 0$'
    grep -Eq 'voices: envelope voice0 [1-9]' "$log" || { echo "run_pcsxr: voice 0's envelope read 0" >&2; ok=0; }
    local waited
    waited=$(sed -n 's/.*voices: irq after frames \([0-9]*\)$/\1/p' "$log" | head -1)
    [ -n "$waited" ] && [ "$waited" -le 30 ] || { echo "run_pcsxr: no SPU interrupt (waited '${waited}')" >&2; ok=0; }
  else
    if grep 'failed stat' "$log" >&2; then ok=0; fi
    expect 'cdaudio: reads ok'
  fi
  return $((1 - ok))
}

runs=("method2 2 0 ntsc 0" "method0 0 0 ntsc 0")
[ "$program" = cdaudio ] && runs=("method2 2 0 pal 1" "method0 0 0 ntsc 0")
[ "$mode" = voices-state ] && runs=("state 2 1 ntsc 0")
judge() {  # name: shows the run and judges its capture
  local name=$1 dir=$work/$1 ok=0
  cat "$work/$name.out"
  [ "$(cat "$dir/ok" 2>/dev/null)" = 1 ] || ok=1
  check_log "$dir" || ok=1
  local state_flag=""
  [ "$name" = state ] && state_flag=--state-restored
  if [ "$program" = voices ]; then
    "$checker" voices "$dir/capture.raw" "$(cat "$dir/seconds")" $state_flag | sed 's/^/   /' || ok=1
  else
    # With the plug-in's own clock thread the CD audio plays at the rate
    # the host delivers it (NTSC: 98.5 % of real time, against a device a
    # little faster than the wall clock), which the window-by-window match
    # cannot follow: shown, not judged here (the soak test judges it).
    local known=""
    [ "$name" = method0 ] && known=--rate-follows-host
    "$checker" cdaudio "$dir/capture.raw" "$(cat "$dir/seconds")" "$build/console/signals" $known | sed 's/^/   /' ||
      ok=1
  fi
  return $ok
}

# One after the other: a host starved of processor time stalls, and its
# sound with it. A real-time host on a busy machine can miss its time once,
# so a run that fails is run again, and both are shown; twice is a fault.
failed=0
for r in "${runs[@]}"; do
  name=${r%% *}
  run $r >"$work/$name.out" 2>&1 || true
  if ! judge "$name"; then
    echo "   (failed: running $name once more)"
    run $r >"$work/$name.out" 2>&1 || true
    judge "$name" || failed=1
  fi
done
[ $failed = 0 ] && echo "pcsxr $mode: passed" || echo "pcsxr $mode: FAILED"
exit $failed

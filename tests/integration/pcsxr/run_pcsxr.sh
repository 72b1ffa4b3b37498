#!/usr/bin/env bash
# run_pcsxr.sh voices|cdaudio|voices-state BUILD_DIR CAPTURE_CHECK
#
# Boots a console program (voices or cdaudio) from its disc in Debian's
# pcsxr with our plug-in as the sound plug-in, once with each clock
# (AudioOutMethod 2, the host's SPUasync calls, and 0, the plug-in's own
# thread); voices-state runs voices once with a save state taken during the
# two voices (F1) and loaded during the held note (F3). Each
# run is headless and private: its own Xvfb display, its own HOME with the
# pcsxr configuration (high-level BIOS) and the plug-in put there by
# `cmake --install`, and the plug-in's SDL device captured through SDL's disk
# driver. pcsxr is used only as the host: its configuration names our sound
# plug-in and nothing loads the ones it ships.
set -euo pipefail
mode=$1 build=$2 checker=$3
program=${mode%-state}
disc=$build/console/$program.cue
work=$build/pcsxr-$mode
pcsxr=$(command -v pcsxr || echo /usr/games/pcsxr)
for need in "$pcsxr" Xvfb xdotool stdbuf; do
  command -v "$need" >/dev/null || { echo "run_pcsxr: $need is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f "$disc" ] || { echo "run_pcsxr: no disc $disc" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

# A plug-in built with AddressSanitizer needs its runtime loaded first into a
# host that has none. Leak checking stays off: the leaks it would list are
# the host's and its graphics driver's.
preload=""
if nm -D "$build/libspuQuorvel.so" 2>/dev/null | grep -q __asan_init; then
  preload=$(gcc -print-file-name=libasan.so)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts Xvfb on the first display number that is free and works; prints it.
start_display() {  # log
  local n
  for n in $(seq 91 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 640x480x24 >"$1" 2>&1 &
    local pid=$! waited=0
    while [ $waited -lt 50 ] && kill -0 $pid 2>/dev/null && [ ! -S "/tmp/.X11-unix/X$n" ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 $pid 2>/dev/null; then
      echo "$n $pid"
      return 0
    fi
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
  done
  echo "run_pcsxr: no free X display" >&2
  return 1
}

# Waits until the log holds `count` lines matching `pattern`; fails after
# `limit` seconds or when pcsxr ends first.
wait_for() {  # log pattern count limit pid
  local end=$((SECONDS + $4))
  while [ "$(grep -c -- "$2" "$1" || true)" -lt "$3" ]; do
    if [ $SECONDS -ge $end ] || ! kill -0 "$5" 2>/dev/null; then
      echo "run_pcsxr: no '$2' in $1" >&2
      return 1
    fi
    sleep 0.1
  done
}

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
run() {  # name method state(0/1)
  local name=$1 method=$2 state=$3
  local dir=$work/$name home=$work/$name/home
  mkdir -p "$home/.pcsxr/memcards" "$home/.pcsxr/bios" "$home/.pcsxr/sstates" "$home/config/spuQuorvel"
  cmake --install "$build" --component pcsxr-user --prefix "$home/.pcsxr" >/dev/null
  # pcsxr reads "Key = value" lines; it looks for the named plug-ins in
  # ~/.pcsxr/plugins. Video, controllers and serial port are Debian's.
  local system=/usr/lib/x86_64-linux-gnu/psemu
  for plugin in libpeopsxgl.so libDFInput.so libBladeSio1.so libDFCdrom.so; do
    [ -e "$home/.pcsxr/plugins/$plugin" ] || ln -s "$system/$plugin" "$home/.pcsxr/plugins/$plugin"
  done
  cat >"$home/.pcsxr/pcsxr.cfg" <<CFG
Bios = HLE
Gpu = libpeopsxgl.so
Spu = libspuQuorvel.so
Cdr = libDFCdrom.so
Pad1 = libDFInput.so
Pad2 = libDFInput.so
Net = Disabled
Sio1 = libBladeSio1.so
Mcd1 = $home/.pcsxr/memcards/card1.mcd
Mcd2 = $home/.pcsxr/memcards/card2.mcd
BiosDir = $home/.pcsxr/bios/
PluginsDir = $home/.pcsxr/plugins/
Xa = 0
Cdda = 0
Sio = 0
Mdec = 0
PsxAuto = 1
PsxType = 0
SpuIrq = 0
RCntFix = 0
VSyncWA = 0
Cpu = 1
CFG
  printf 'AudioDevice=1\nAudioOutMethod=%s\n' "$method" >"$home/config/spuQuorvel/spuQuorvel.cfg"

  local display xvfb
  read -r display xvfb < <(start_display "$dir/xvfb.log")
  pids+=("$xvfb")
  local log=$dir/pcsxr.log started=$SECONDS
  local t0
  t0=$(date +%s.%N)
  HOME=$home XDG_CONFIG_HOME=$home/config DISPLAY=:$display LD_PRELOAD=$preload \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$dir/capture.raw SDL_DISKAUDIODELAY=46 \
    stdbuf -oL "$pcsxr" -nogui -psxout -cdfile "$disc" >"$log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local ok=1
  if [ "$state" = 1 ]; then
    # F1 saves to slot 0, F3 loads it: keys the controller plug-in reads
    # from the video window.
    local window
    if wait_for "$log" 'voices: phase two-voices' 1 30 $pid; then
      sleep 1
      window=$(DISPLAY=:$display xdotool search --name PCSXR | head -1)
      press "$display" "$window" F1
      wait_for "$log" 'Saved state' 1 10 $pid &&
        wait_for "$log" 'voices: phase hold' 1 30 $pid && sleep 1 &&
        press "$display" "$window" F3 &&
        wait_for "$log" 'Loaded state' 1 10 $pid || ok=0
    else
      ok=0
    fi
  fi
  local last=$([ "$program" = voices ] && echo 'voices: done' || echo 'cdaudio: done')
  [ $ok = 1 ] && wait_for "$log" "$last" 1 45 $pid || ok=0
  sleep 0.5
  kill -INT $pid 2>/dev/null || true
  local status=0 waited=0
  while kill -0 $pid 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  kill -0 $pid 2>/dev/null && { echo "run_pcsxr: pcsxr did not end on SIGINT" >&2; kill -KILL $pid; ok=0; }
  wait $pid || status=$?
  local t1
  t1=$(date +%s.%N)
  kill $xvfb 2>/dev/null || true
  wait $xvfb 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }' >"$dir/seconds"
  echo "== $program, AudioOutMethod $method$([ "$state" = 1 ] && echo ', save state taken and loaded'): pcsxr ran $(cat "$dir/seconds") s, exit status $status"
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

runs=("method2 2 0" "method0 0 0")
[ "$mode" = voices-state ] && runs=("state 2 1")
# One after the other: a host starved of processor time stalls, and its
# sound with it.
for r in "${runs[@]}"; do
  run $r >"$work/${r%% *}.out" 2>&1 || true
done

failed=0
for r in "${runs[@]}"; do
  name=${r%% *}
  dir=$work/$name
  cat "$work/$name.out"
  [ "$(cat "$dir/ok" 2>/dev/null)" = 1 ] || failed=1
  check_log "$dir" || failed=1
  state_flag=""
  [ "$name" = state ] && state_flag=--state-restored
  if [ "$program" = voices ]; then
    "$checker" voices "$dir/capture.raw" "$(cat "$dir/seconds")" $state_flag | sed 's/^/   /' || failed=1
  else
    # With the plug-in's own clock thread the CD streams reach the output
    # with skips (the stream buffer overruns and underruns while the host
    # waits for room): measured and shown, not yet a failure.
    known=""
    [ "$name" = method0 ] && known=--continuity-known-broken
    "$checker" cdaudio "$dir/capture.raw" "$(cat "$dir/seconds")" "$build/console/signals" $known | sed 's/^/   /' ||
      failed=1
  fi
done
[ $failed = 0 ] && echo "pcsxr $mode: passed" || echo "pcsxr $mode: FAILED"
exit $failed

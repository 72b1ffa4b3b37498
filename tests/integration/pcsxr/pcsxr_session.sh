# pcsxr_session.sh: sourced by the pcsxr test scripts. One headless, private
# pcsxr session: its own Xvfb display, its own HOME with the pcsxr
# configuration (high-level BIOS, the region asked for) and our plug-in put
# there by `cmake --install`, the plug-in's SDL device captured through SDL's
# disk driver. pcsxr is used only as the host: its configuration names our
# sound plug-in and nothing loads the ones it ships.
#
# The region: pcsxr picks it from the disc when PsxAuto is 1 (the boot
# file's name: SLES_..., SCES_... boot PAL; our discs' names boot NTSC), or
# takes PsxType (0 NTSC, 1 PAL) when PsxAuto is 0, as here. Either way its
# frame limiter holds 59 frames a second, so emulated time runs at about
# 98.5 % of real time with NTSC timing and 118 % with PAL.

pcsxr_bin=$(command -v pcsxr || echo /usr/games/pcsxr)

# What the script started and has to end when it exits.
pcsxr_pids=()
pcsxr_cleanup() {
  for pid in "${pcsxr_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pcsxr_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap pcsxr_cleanup EXIT

pcsxr_require() {
  local need
  for need in "$pcsxr_bin" Xvfb xdotool stdbuf flock; do
    command -v "$need" >/dev/null || { echo "pcsxr: $need is missing (scripts/setup.sh installs it)" >&2; return 1; }
  done
}

# Starts Xvfb on the first display number that is free and works; prints
# "number pid". Sessions started side by side take turns choosing.
pcsxr_start_display() {  # log
  local n
  exec {lock}>"${TMPDIR:-/tmp}/quorvel-pcsxr-display.lock"
  flock "$lock"
  for n in $(seq 91 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # Without the lock's descriptor: a server holding it would keep the lock.
    Xvfb ":$n" -nolisten tcp -screen 0 640x480x24 >"$1" 2>&1 {lock}>&- &
    local pid=$! waited=0
    while [ $waited -lt 50 ] && kill -0 $pid 2>/dev/null && [ ! -S "/tmp/.X11-unix/X$n" ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 $pid 2>/dev/null; then
      exec {lock}>&-
      echo "$n $pid"
      return 0
    fi
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
  done
  exec {lock}>&-
  echo "pcsxr: no free X display" >&2
  return 1
}

# Waits until the log holds `count` lines matching `pattern`; fails after
# `limit` seconds or when pcsxr ends first.
pcsxr_wait_for() {  # log pattern count limit pid
  local end=$((SECONDS + $4))
  while [ "$(grep -c -- "$2" "$1" || true)" -lt "$3" ]; do
    if [ $SECONDS -ge $end ] || ! kill -0 "$5" 2>/dev/null; then
      echo "pcsxr: no '$2' in $1" >&2
      return 1
    fi
    sleep 0.1
  done
}

# A private HOME for one session: pcsxr's configuration with the region, our
# plug-in (installed from the build) and its settings file.
pcsxr_prepare_home() {  # home build region(ntsc|pal) settings-lines
  local home=$1 build=$2 region=$3 settings=$4
  mkdir -p "$home/.pcsxr/memcards" "$home/.pcsxr/bios" "$home/.pcsxr/sstates" "$home/config/spuQuorvel"
  cmake --install "$build" --component pcsxr-user --prefix "$home/.pcsxr" >/dev/null
  # pcsxr reads "Key = value" lines; it looks for the named plug-ins in
  # ~/.pcsxr/plugins. Video, controllers and serial port are Debian's.
  local system=/usr/lib/x86_64-linux-gnu/psemu plugin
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
PsxAuto = 0
PsxType = $([ "$region" = pal ] && echo 1 || echo 0)
SpuIrq = 0
RCntFix = 0
VSyncWA = 0
Cpu = 1
CFG
  printf '%s\n' "$settings" >"$home/config/spuQuorvel/spuQuorvel.cfg"
}

# Launches pcsxr on `disc` in the session directory: sets pcsxr_pid and
# pcsxr_xvfb, the log in $dir/pcsxr.log, the capture in $dir/capture.raw,
# the start time in pcsxr_t0. A plug-in built with AddressSanitizer gets its
# runtime loaded first into the host, which has none (leak checking off: the
# leaks it would list are the host's and its graphics driver's).
pcsxr_launch() {  # dir disc
  local dir=$1 disc=$2 home=$1/home preload=""
  if nm -D "$home/.pcsxr/plugins/libspuQuorvel.so" 2>/dev/null | grep -q __asan_init; then
    preload=$(gcc -print-file-name=libasan.so)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  fi
  local display
  read -r display pcsxr_xvfb < <(pcsxr_start_display "$dir/xvfb.log")
  pcsxr_display=$display
  pcsxr_t0=$(date +%s.%N)
  HOME=$home XDG_CONFIG_HOME=$home/config DISPLAY=:$display LD_PRELOAD=$preload \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$dir/capture.raw SDL_DISKAUDIODELAY=46 \
    stdbuf -oL "$pcsxr_bin" -nogui -psxout -cdfile "$disc" >"$dir/pcsxr.log" 2>&1 &
  pcsxr_pid=$!
}

# Ends the session with SIGINT (SIGTERM would skip SPUclose and SPUshutdown):
# writes $dir/seconds (how long pcsxr ran) and sets pcsxr_status; fails if
# pcsxr would not end.
pcsxr_finish() {  # dir
  local dir=$1 ok=0 waited=0
  sleep 0.5
  kill -INT $pcsxr_pid 2>/dev/null || true
  while kill -0 $pcsxr_pid 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 $pcsxr_pid 2>/dev/null; then
    echo "pcsxr: pcsxr did not end on SIGINT" >&2
    kill -KILL $pcsxr_pid
    ok=1
  fi
  pcsxr_status=0
  wait $pcsxr_pid || pcsxr_status=$?
  local t1
  t1=$(date +%s.%N)
  kill $pcsxr_xvfb 2>/dev/null || true
  wait $pcsxr_xvfb 2>/dev/null || true
  awk -v a="$pcsxr_t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }' >"$dir/seconds"
  return $ok
}

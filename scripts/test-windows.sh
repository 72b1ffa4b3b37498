#!/usr/bin/env bash
# The Windows part of the test command: cross-builds spuQuorvel.dll and its
# test host for i686 (build-win32) and x86_64 (build-win64), checks the DLLs'
# export and import tables, and runs each test host under Wine: one after the
# other (they share the settings key and find dialogs by caption), each in its
# own prefix inside its build directory, on a private virtual display (the
# dialogs draw there; Wine draws their frames itself) with a private
# PulseAudio null sink as the sound card, and every wine call under a timeout.
# The dialogs' screenshots land in BUILD-DIR/screenshots/*.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/setup.sh"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY   # only our own virtual display

# The names of the Linux version script, one per line, sorted.
expected_exports() {
  sed -n '/global:/,/local:/p' "$root/src/plugin/exports.map" | grep -v 'global:\|local:' |
    tr ';' '\n' | awk 'NF { print $1 }' | sort
}

# Exactly the expected undecorated names, and imports from system DLLs only
# (no mingw runtime DLL for the user to find).
check_tables() {  # dll objdump
  local dll=$1 objdump=$2 table exports imports
  table=$("$objdump" -p "$dll")
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { t = 1; next } t && /^\t\[/ { print $NF } t && /^$/ { t = 0 }' \
    <<<"$table" | sort)
  if ! diff -u <(expected_exports) <(echo "$exports") >&2; then
    echo "test-windows: $dll exports other names than src/plugin/exports.map" >&2
    return 1
  fi
  imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$table" | sort -u)
  local unexpected
  unexpected=$(grep -vxE 'kernel32\.dll|user32\.dll|gdi32\.dll|comctl32\.dll|advapi32\.dll|winmm\.dll|msvcrt\.dll' \
    <<<"$imports" || true)
  if [ -n "$unexpected" ]; then
    echo "test-windows: $dll imports non-system DLLs: $unexpected" >&2
    return 1
  fi
  echo "$dll: $(wc -l <<<"$exports") exports as in exports.map; imports $(tr '\n' ' ' <<<"$imports")"
}

# The private servers' sockets, logs and PulseAudio's home.
pulse_dir=$(mktemp -d /tmp/quorvel-pulse.XXXXXX)
pulse_pid=""
xvfb_pid=""
cleanup() {
  local pid
  for pid in "$pulse_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$pulse_dir"
}
trap cleanup EXIT

# Waits up to 10 s for a server's socket while the server lives.
wait_for_socket() {  # name pid socket log
  local waited=0
  while [ ! -S "$3" ]; do
    if ! kill -0 "$2" 2>/dev/null || [ $waited -ge 100 ]; then
      cat "$4" >&2
      echo "test-windows: $1 did not start" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# An X display of our own, on the first number nobody uses.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$pulse_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for_socket Xvfb "$xvfb_pid" "/tmp/.X11-unix/X$n" "$pulse_dir/xvfb.log"
  export DISPLAY=":$n"
}

# A PulseAudio server of our own with nothing but a null sink: Wine's
# DirectSound and wave mapper play into it at about real time.
start_pulse() {
  mkdir -p "$pulse_dir/home" "$pulse_dir/runtime"
  printf 'autospawn = no\n' >"$pulse_dir/client.conf"
  HOME="$pulse_dir/home" PULSE_RUNTIME_PATH="$pulse_dir/runtime" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      -L module-null-sink -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
      >"$pulse_dir/pulseaudio.log" 2>&1 &
  pulse_pid=$!
  wait_for_socket PulseAudio "$pulse_pid" "$pulse_dir/native" "$pulse_dir/pulseaudio.log"
  export PULSE_SERVER="unix:$pulse_dir/native" PULSE_CLIENTCONFIG="$pulse_dir/client.conf"
}

run_host() {  # build-dir wine-arch
  local dir=$1 arch=$2
  local prefix="$root/$dir/wineprefix"
  local started=$SECONDS
  if [ ! -f "$prefix/system.reg" ]; then
    WINEPREFIX="$prefix" WINEARCH="$arch" timeout 180 wineboot --init </dev/null >/dev/null 2>&1
  fi
  # Sound through PulseAudio only: falling back to ALSA would hide a missing sink.
  WINEPREFIX="$prefix" timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f </dev/null >/dev/null 2>&1
  # No window manager runs: Wine draws captions and frames itself.
  WINEPREFIX="$prefix" timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
    </dev/null >/dev/null 2>&1
  rm -rf "$root/$dir/screenshots"
  local status=0
  (cd "$root/$dir" && WINEPREFIX="$prefix" timeout 300 wine ./quorvel_windows_test.exe </dev/null) || status=$?
  # Once more without dsound.dll, for the case that wants DirectSound missing.
  (cd "$root/$dir" && WINEPREFIX="$prefix" WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dsound=d" timeout 60 \
    wine ./quorvel_windows_test.exe WithoutDsoundDll </dev/null) || status=$?
  WINEPREFIX="$prefix" timeout 30 wineserver -k 2>/dev/null || true
  local shot
  for shot in "$root/$dir"/screenshots/*.bmp; do
    [ -e "$shot" ] || continue
    convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
  done
  echo "$dir: Wine run took $((SECONDS - started)) s"
  return $status
}

build() {  # build-dir toolchain
  local dir=$1 toolchain=$2 started=$SECONDS
  cmake -S "$root" -B "$root/$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
    >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
  echo "$dir: build took $((SECONDS - started)) s"
}

echo "== build-win32, build-win64"
build build-win32 toolchain-mingw-i686.cmake
build build-win64 toolchain-mingw-x86_64.cmake
check_tables "$root/build-win32/spuQuorvel.dll" i686-w64-mingw32-objdump
check_tables "$root/build-win64/spuQuorvel.dll" x86_64-w64-mingw32-objdump

echo "== Windows test hosts under Wine"
start_xvfb
start_pulse
run_host build-win32 win32
run_host build-win64 win64
echo "windows tests passed"

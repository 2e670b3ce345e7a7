#!/usr/bin/env bash
# Screenshots for review under a virtual display.
#
#   tools/screenshots.sh [BUILD_DIR] [OUT_DIR] [PREFERENCES.json ...]
#
# For every preferences file (default: tools/screenshot-cases/*.json) the app starts with that file
# as its preferences (theme, language, history), waits, and the screen is saved as
# OUT_DIR/app-<case>.png. When the build holds tools/screenshots/home_screenshots, the home screen's
# states (sizes, light/dark, languages, dialog and menu open) are rendered into OUT_DIR/home/ too,
# and the differences between two generated documents into OUT_DIR/differences/.
# Needs xvfb-run and ImageMagick's `import`.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
out="${2:-screenshots}"
shift $(( $# > 2 ? 2 : $# ))
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=("$root"/tools/screenshot-cases/*.json)
fi
wait_seconds="${SCREENSHOT_WAIT:-4}"
screen="${SCREENSHOT_SCREEN:-1920x1080x24}"

app="$build/src/kelvora"
[ -x "$app" ] || { echo "no app at $app (build it first)" >&2; exit 1; }
command -v import >/dev/null || { echo "ImageMagick's import is missing (apt-get install -y imagemagick)" >&2; exit 1; }
mkdir -p "$out"

for prefs in "${cases[@]}"; do
  name="$(basename "$prefs" .json)"
  data="$(mktemp -d)"
  mkdir -p "$data/Kelvora"
  cp "$prefs" "$data/Kelvora/preferences.json"
  # One virtual display per case: start the app, wait for it to settle, grab the whole screen.
  XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="$data" xvfb-run -a -s "-screen 0 $screen" bash -c '
    "$1" & pid=$!
    sleep "$2"
    import -window root "$3"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  ' _ "$app" "$wait_seconds" "$out/app-$name.png" >/dev/null 2>&1
  rm -rf "$data"
  echo "$out/app-$name.png"
done

if [ -x "$build/tools/screenshots/home_screenshots" ]; then
  mkdir -p "$out/home"
  XDG_RUNTIME_DIR="$(mktemp -d)" xvfb-run -a -s "-screen 0 $screen" \
    "$build/tools/screenshots/home_screenshots" "$out/home" >/dev/null 2>&1
  echo "$out/home/ ($(ls "$out/home" | wc -l) images)"
fi

if [ -x "$build/tools/screenshots/differences_screenshots" ]; then
  mkdir -p "$out/differences"
  XDG_RUNTIME_DIR="$(mktemp -d)" xvfb-run -a -s "-screen 0 $screen" \
    "$build/tools/screenshots/differences_screenshots" "$out/differences" >/dev/null 2>&1
  echo "$out/differences/ ($(ls "$out/differences" | wc -l) images)"
fi

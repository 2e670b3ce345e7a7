#!/usr/bin/env bash
# Runs the engine's fuzz target over the sample PDFs for a given time.
# Usage: tools/fuzz.sh <build-dir> [seconds]. New inputs go to <build-dir>/fuzz-corpus, crashing
# ones to <build-dir>/fuzz-crashes; a crash is reproduced with <build-dir>/tests/fuzz/kelvora_fuzz_engine <file>.
set -euo pipefail
build="$1"
seconds="${2:-600}"
here="$(cd "$(dirname "$0")/.." && pwd)"
seeds="$here/../shared/corpus"
mkdir -p "$build/fuzz-corpus" "$build/fuzz-crashes"
dirs=("$build/fuzz-corpus")
[ -d "$here/tests/pdf/engine/hostile" ] && dirs+=("$here/tests/pdf/engine/hostile")
[ -d "$seeds" ] && dirs+=("$seeds") || echo "no sample folder at $seeds: starting from the regression files"
# A repaired file may claim a million objects, which a save writes out in full: a minute per
# input leaves room for that under the sanitizer. Leaks are checked; MuPDF's warnings go to a debug category, so the output stays readable.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}" \
QT_QPA_PLATFORM=offscreen \
  "$build/tests/fuzz/kelvora_fuzz_engine" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 -malloc_limit_mb=2048 \
  -artifact_prefix="$build/fuzz-crashes/" -print_final_stats=1 \
  "${dirs[@]}"

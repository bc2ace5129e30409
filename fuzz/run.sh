#!/usr/bin/env bash
# Runs one fuzz target for a bounded time: run.sh <target> <seconds> <seed folder> <work folder>
# VOR_FUZZ_SECONDS in the environment overrides <seconds>; 0 replays the seeds (and the former
# failures among them) without fuzzing. New inputs go to <work>/corpus, a failing input to
# <work>/artifacts/.
set -euo pipefail
target="$1"
seconds="${VOR_FUZZ_SECONDS:-$2}"
seeds="$3"
work="$4"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp"
if [ "$seconds" -eq 0 ]; then bound=(-runs=0); else bound=(-max_total_time="$seconds"); fi
exec "$target" "${bound[@]}" -timeout=60 -rss_limit_mb=2560 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"

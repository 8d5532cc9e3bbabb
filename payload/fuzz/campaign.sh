#!/usr/bin/env bash
# campaign.sh [SECONDS] [FUZZER] [SEEDS]: a longer fuzzing campaign than the CTest run, on a
# corpus of its own that grows from run to run; ends by printing the edges covered, the
# features seen and the executions per second. Defaults: an hour, the fuzz build's target and
# the seed archives beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-3600}
fuzzer=${2:-$root/build/fuzz/payload/fuzz/zip_extract_fuzz}
seeds=${3:-$here/corpus}
work=$(dirname "$fuzzer")/campaign
mkdir -p "$work/corpus" "$work/artifacts"
log="$work/campaign.log"

"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" > "$log" 2>&1 || {
  tail -40 "$log"
  exit 1
}
# The last status line reads "#N ... cov: E ft: F corp: ... exec/s: X ...".
grep -E '^#[0-9]+' "$log" | tail -1 | awk '{
  for (i = 1; i < NF; i++) {
    if ($i == "cov:") edges = $(i + 1)
    if ($i == "ft:") features = $(i + 1)
    if ($i == "exec/s:") rate = $(i + 1)
  }
  printf "edges %s  features %s  execs/s %s  (%s)\n", edges, features, rate, $1
}'

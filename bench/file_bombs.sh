#!/usr/bin/env bash
# The three document bombs of file_bombs opened under /usr/bin/time -v: each must be refused within
# 1 s and 300 MB of peak memory (maximum resident set size).
#
# Usage: bench/file_bombs.sh [build folder]   (default build/release, built with the release preset:
# cmake --build build/release --target file_bombs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bombs=$build/bench/file_bombs
[[ -x $bombs ]] || { echo "build $bombs first (cmake --preset release && cmake --build $build --target file_bombs)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bombs" write "$dir"
status=0
for bomb in unpacked values deep values15 deep15; do
  "/usr/bin/time" -v "$bombs" open "$dir/$bomb.qvd" >"$dir/out" 2>"$dir/time" || { cat "$dir/out" "$dir/time"; status=1; continue; }
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' "$dir/time")
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$dir/time")
  verdict=ok
  awk -v s="$seconds" -v kb="$kb" 'BEGIN { exit !(s <= 1 && kb <= 300 * 1000) }' || { verdict=OVER; status=1; }
  printf '%-9s %6.2f s %7.1f MB  %s\n          %s\n' "$bomb" "$seconds" "$(awk -v kb="$kb" 'BEGIN { print kb / 1000 }')" "$verdict" "$(cat "$dir/out")"
done
exit $status

#!/usr/bin/env bash
# The cost of building the package: the wall time of R CMD INSTALL of a clean
# copy of the sources with parallel make, with the user Makevars of make
# install, and the peak memory of each translation unit, measured by GNU time
# around the compiler. Usage: build_cost.sh JOBS MAKEVARS [TABLE_FILE];
# TABLE_FILE gets the results in markdown.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$1
makevars=$2
table_file=${3:-}
# Each model's translation unit needs up to 2 GB: fewer jobs where the
# machine has not the memory for them all, said in the output.
available_gb=$(awk '/MemAvailable/ { print int($2 / 1048576) }' /proc/meminfo)
fitting=$(( available_gb / 2 > 0 ? available_gb / 2 : 1 ))
if (( fitting < jobs )); then
  echo "only ${available_gb} GB of memory available: ${fitting} jobs, not ${jobs}"
  jobs=$fitting
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/package" "$work/library"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$work/package"
cp "$makevars" "$work/Makevars"
echo "CXX14 = /usr/bin/time -a -o $work/peaks -f \"%M %e %C\" $(R CMD config CXX14)" \
  >> "$work/Makevars"

start=$(date +%s.%N)
R_MAKEVARS_USER="$work/Makevars" MAKEFLAGS=-j$jobs \
  R CMD INSTALL --no-test-load --library="$work/library" "$work/package" \
  > "$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
end=$(date +%s.%N)
wall=$(echo "$end - $start" | bc)

# One line per compiled source: peak memory in GB (10^9 bytes), seconds.
units=$(grep -- ' -c ' "$work/peaks" \
  | awk '{ for (i = 3; i <= NF; ++i) if ($i == "-c") source = $(i + 1);
           printf "%s %.2f %.0f\n", source, $1 * 1024 / 1e9, $2 }' \
  | sort -k2,2nr)
heaviest=$(head -n 1 <<< "$units")

report=$(
  printf 'R CMD INSTALL with %d parallel jobs on %d cores: %.0f s\n' \
    "$jobs" "$(nproc)" "$wall"
  printf 'Heaviest translation unit: %s, %s GB\n\n' \
    "$(cut -d' ' -f1 <<< "$heaviest")" "$(cut -d' ' -f2 <<< "$heaviest")"
  echo '| translation unit | peak memory (GB) | compile time (s) |'
  echo '|---|---|---|'
  awk '{ printf "| %s | %s | %s |\n", $1, $2, $3 }' <<< "$units"
)
echo "$report"
if [[ -n "$table_file" ]]; then
  echo "$report" > "$table_file"
fi

#!/usr/bin/env bash
# Builds the benchmark in Release, generates the GEDCOM files it needs (10k,
# 100k and 1M multimedia records; the largest is about half a gigabyte) unless
# they are there, and times the whole job on each against the copy floor.
#
#   bench/run.sh [--build-dir DIR] [SIZE...]     SIZE: 10k, 100k or 1m (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kwgen_install_deps cmake ninja-build g++

build=build/bench
if [ "${1:-}" = "--build-dir" ]; then
    build=$2
    shift 2
fi
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then
    sizes=(10k 100k 1m)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKWGEN_BUILD_UI=OFF -DKWGEN_BUILD_TESTS=OFF -DKWGEN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target gen_gedcom bench_job

data="$build/data"
mkdir -p "$data"
files=()
for size in "${sizes[@]}"; do
    case "$size" in
        10k) records=10000 ;;
        100k) records=100000 ;;
        1m) records=1000000 ;;
        *) echo "unknown size: $size (use 10k, 100k or 1m)" >&2; exit 2 ;;
    esac
    file="$data/media-$size.ged"
    # A rebuilt generator may write other bytes, so its files are made anew.
    if [ ! -f "$file" ] || [ "$build/bench/gen_gedcom" -nt "$file" ]; then
        "$build/bench/gen_gedcom" "$records" "$file.part"
        mv "$file.part" "$file"
    fi
    files+=("$file")
done

"$build/bench/bench_job" "${files[@]}"

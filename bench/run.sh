#!/usr/bin/env bash
# Builds the benchmark in Release, generates the GEDCOM files it needs unless
# they are there, and times the whole job on each against the copy floor; on
# the dense files also step 2 with a keyword memory of every folder.
# Two shapes: media-* (a full tree, 10k, 100k or 1M multimedia records; the
# largest about half a gigabyte) and dense-* (one short individual and one short
# multimedia record per media file, tens of thousands of folders).
#
#   bench/run.sh [--build-dir DIR] [--keep-bak] [SIZE...]
#   --keep-bak: the job saves keeping the previous version as the .bak, as the
#   window does by default (its save then also checks the file's bytes)
#   SIZE: 10k, 100k, 1m, dense-10k, dense-100k, dense-1m or the dense files'
#   UTF-8 twins dense-utf8-10k, dense-utf8-100k, dense-utf8-1m
#   (default: 100k 1m dense-100k dense-1m dense-utf8-1m)
# The job's output of each file is checked against bench/expected-output.sha256;
# a generator that writes other files needs new sums there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kwgen_install_deps cmake ninja-build g++

build=build/bench
if [ "${1:-}" = "--build-dir" ]; then
    build=$2
    shift 2
fi
job_options=()
if [ "${1:-}" = "--keep-bak" ]; then
    job_options=(--keep-bak)
    shift
fi
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then
    sizes=(100k 1m dense-100k dense-1m dense-utf8-1m)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKWGEN_BUILD_UI=OFF -DKWGEN_BUILD_TESTS=OFF -DKWGEN_BUILD_BENCH=ON >/dev/null
# bench_keywords is built too, so that it keeps building as the engine changes.
cmake --build "$build" --target gen_gedcom bench_job bench_keywords bench_memory

data="$build/data"
mkdir -p "$data"
files=()
for size in "${sizes[@]}"; do
    shape=()
    count=$size
    file="$data/media-$size.ged"
    if [ "${size#dense-utf8-}" != "$size" ]; then
        shape=(--dense --utf8)
        count=${size#dense-utf8-}
        file="$data/$size.ged"
    elif [ "${size#dense-}" != "$size" ]; then
        shape=(--dense)
        count=${size#dense-}
        file="$data/$size.ged"
    fi
    case "$count" in
        10k) records=10000 ;;
        100k) records=100000 ;;
        1m) records=1000000 ;;
        *) echo "unknown size: $size (use 10k, 100k, 1m or dense-...)" >&2; exit 2 ;;
    esac
    # A rebuilt generator may write other bytes, so its files are made anew.
    if [ ! -f "$file" ] || [ "$build/bench/gen_gedcom" -nt "$file" ]; then
        "$build/bench/gen_gedcom" "${shape[@]}" "$records" "$file.part"
        mv "$file.part" "$file"
    fi
    files+=("$file")
done

rm -f "$data"/*.out.ged
"$build/bench/bench_job" "${job_options[@]}" "${files[@]}"

# Every speed-up must leave the output byte for byte as it was.
echo
echo "Output check (sha256 of each job's output against bench/expected-output.sha256):"
(cd "$data" && sha256sum --check --ignore-missing "$OLDPWD/bench/expected-output.sha256")

# Step 2 with a keyword memory that remembers every folder, on the dense files.
for file in "${files[@]}"; do
    case "$(basename "$file")" in
        dense-*) echo; "$build/bench/bench_memory" "$file" ;;
    esac
done

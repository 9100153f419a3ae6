#!/usr/bin/env bash
# Builds the benchmark in Release, generates the GEDCOM files it needs unless
# they are there, and times the whole job on each against the copy floor; on
# the dense files also step 2 with a keyword memory of every folder.
# Two shapes: media-* (a full tree, 10k, 100k or 1M multimedia records; the
# largest about half a gigabyte) and dense-* (one short individual and one short
# multimedia record per media file, tens of thousands of folders).
#
#   bench/run.sh [--build-dir DIR] [--tmpfs DIR | --no-tmpfs] [--keep-bak] [SIZE...]
#   --keep-bak: the job saves keeping the previous version as the .bak, as the
#   window does by default (its save then also checks the file's bytes)
#   SIZE: 10k, 100k, 1m, dense-10k, dense-100k, dense-1m or the dense files'
#   UTF-8 twins dense-utf8-10k, dense-utf8-100k, dense-utf8-1m
#   (default: 100k 1m dense-100k dense-1m dense-utf8-1m)
# After the run on the build folder's disk, the same files are timed again on
# a tmpfs (/dev/shm unless --tmpfs names another), where the copy floor costs
# memory speed alone and the job's own cost shows; --no-tmpfs skips that run,
# as does a tmpfs without room for four times the files.
# The job's output of each file is checked against bench/expected-output.sha256;
# a generator that writes other files needs new sums there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kwgen_install_deps cmake ninja-build g++

build=build/bench
tmpfs=/dev/shm
job_options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$2; shift 2 ;;
        --tmpfs) tmpfs=$2; shift 2 ;;
        --no-tmpfs) tmpfs=; shift ;;
        --keep-bak) job_options=(--keep-bak); shift ;;
        *) break ;;
    esac
done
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

# Every speed-up must leave the output byte for byte as it was.
check_outputs() {
    echo
    echo "Output check (sha256 of each job's output in $1 against bench/expected-output.sha256):"
    (cd "$1" && sha256sum --check --ignore-missing "$OLDPWD/bench/expected-output.sha256")
}

echo "== on the disk of $data"
rm -f "$data"/*.out.ged
"$build/bench/bench_job" "${job_options[@]}" "${files[@]}"
check_outputs "$data"

if [ -n "$tmpfs" ]; then
    need=$(du -cb "${files[@]}" | tail -1 | cut -f1)
    room=$(df -B1 --output=avail "$tmpfs" 2>/dev/null | tail -1 || echo 0)
    if [ "$(stat -f -c %T "$tmpfs" 2>/dev/null)" != tmpfs ]; then
        echo; echo "== no tmpfs run: $tmpfs is not a tmpfs"
    elif [ "$room" -lt $((need * 4)) ]; then
        echo; echo "== no tmpfs run: $tmpfs has $room bytes free, the run needs $((need * 4))"
    else
        shm=$(mktemp -d "$tmpfs/kwgen-bench.XXXXXX")
        trap 'rm -rf "$shm"' EXIT
        shmfiles=()
        for file in "${files[@]}"; do
            cp "$file" "$shm/"
            shmfiles+=("$shm/$(basename "$file")")
        done
        echo; echo "== on a tmpfs ($shm)"
        "$build/bench/bench_job" "${job_options[@]}" "${shmfiles[@]}"
        check_outputs "$shm"
        rm -rf "$shm"
    fi
fi

# Step 2 with a keyword memory that remembers every folder, on the dense files.
for file in "${files[@]}"; do
    case "$(basename "$file")" in
        dense-*) echo; "$build/bench/bench_memory" "$file" ;;
    esac
done

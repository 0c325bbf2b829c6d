# Shared by scripts/fuzz-smoke and scripts/fuzz-long; sourced from the top of
# the source tree.
#
# The file target is seeded with the Access files under 1 MB in the shared
# folder beside the checkout (KELVARA_SHARED_DIR, ../shared unless told) and
# with the fixtures of tests/fixtures. Those seeds, and whatever the fuzzer
# derives from them, stay in build/fuzz: the Access files are not ours to
# commit, nor are damaged copies of them.

fuzz_targets="file sql query"

fuzz_build() {
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKELVARA_BUILD_FUZZERS=ON -DKELVARA_BUILD_TESTS=OFF -DKELVARA_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build build/fuzz -j2 --target kelvara_fuzz_file kelvara_fuzz_sql kelvara_fuzz_query
}

# Prints the folders of seeds for a target, the first of them made here.
fuzz_seeds() {
    case "$1" in
    file)
        seeds=build/fuzz/seeds-file
        rm -rf "$seeds"
        mkdir -p "$seeds"
        shared="${KELVARA_SHARED_DIR:-../shared}"
        if [ -d "$shared" ]; then
            find "$shared/realworld" "$shared/fixtures/real" -type f \
                \( -name '*.mdb' -o -name '*.accdb' \) -size -1024k 2>/dev/null |
                while read -r file; do ln -s "$(realpath "$file")" "$seeds/"; done
        else
            echo "no Access files to seed from: $shared is absent" >&2
        fi
        for file in tests/fixtures/fixtures.mdb tests/fixtures/fixtures.accdb; do
            ln -s "$(realpath "$file")" "$seeds/"
        done
        echo "$seeds fuzz/corpus/file"
        ;;
    *)
        echo "fuzz/corpus/$1"
        ;;
    esac
}

# fuzz_run TARGET SECONDS: fuzzes one target; its corpus grows in
# build/fuzz/corpus-TARGET, its log is build/fuzz/fuzz-TARGET.log.
fuzz_run() {
    target="$1"
    seconds="$2"
    work="build/fuzz/corpus-$target"
    mkdir -p "$work" "$(fuzz_crashes "$target")"
    # Inputs are not shrunk: a file image a few bytes shorter is no smaller
    # test, and hashing and saving images of hundreds of KB costs a third of
    # the file target's time.
    # shellcheck disable=SC2046 # the seed folders are words
    "build/fuzz/fuzz/kelvara_fuzz_$target" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=1048576 -reduce_inputs=0 \
        -print_final_stats=1 \
        -artifact_prefix="$(fuzz_crashes "$target")/" "$work" $(fuzz_seeds "$target") \
        2>"build/fuzz/fuzz-$target.log"
}

# Where a target's crashing inputs go. The file target's are damaged copies
# of the seeds: they stay out of the source tree; reduce one to the damage
# it needs and add a test that makes that damage at test time.
fuzz_crashes() {
    if [ "$1" = file ]; then
        echo build/fuzz/crashes-file
    else
        echo "fuzz/crashes/$1"
    fi
}

fuzz_summary() {
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" \
        "build/fuzz/fuzz-$1.log" || true
    grep -E "^#[0-9]+.*cov:" "build/fuzz/fuzz-$1.log" | tail -1 || true
}

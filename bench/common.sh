# Sourced by bench/run and bench/check-identical: the release build, the corpus and the
# Debian packages the benchmarks need.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$bench_root/scripts/ensure-deps"
bench_build=$bench_root/build/release
bench_corpus=${VELK_CORPUS:-$bench_root/bench/corpus}

bench_build_release() {
  cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$bench_build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
}

# The corpus is made once from Debian's packages and kept (git-ignored) beside the benchmarks.
bench_ensure_corpus() {
  if [ -f "$bench_corpus/SHA256SUMS" ] && (cd "$bench_corpus" && sha256sum --quiet -c SHA256SUMS); then
    return 0
  fi
  local maker=$bench_root/../shared/corpus/make-corpus.sh
  [ -f "$maker" ] || maker=/work/shared/corpus/make-corpus.sh
  if [ ! -f "$maker" ]; then
    echo "bench: no corpus in $bench_corpus and no make-corpus.sh to make one" >&2
    return 1
  fi
  echo "making the corpus in $bench_corpus" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" bash "$maker" "$bench_corpus" >/dev/null
}

bench_corpus_files() {
  (cd "$bench_corpus" && ls ./*.wav | sed 's|^\./||')
}

#!/usr/bin/env bash
# Rebuilds the seed corpus from the sample replies and from every reply in
# the unit test tables. Usage: fuzz/make_corpus.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/make_corpus.sh BUILD_DIR}
corpus=fuzz/corpus
rm -rf "$corpus"
mkdir -p "$corpus/overview" "$corpus/body"
MAILDPARSE_DUMP_REPLIES="$PWD/$corpus" "$build/tests/unit_tests" --gtest_brief=1 >/dev/null
for sample in examples/*.txt; do
  name=$(basename "$sample" .txt)
  case "$name" in body*) kind=body ;; *) kind=overview ;; esac
  # Two header bytes (no failure), then the reply without the editor's newline.
  { printf '\0\0'; head -c -1 "$sample"; } > "$corpus/$kind/example-$name"
done
echo "overview: $(ls "$corpus/overview" | wc -l) inputs, body: $(ls "$corpus/body" | wc -l) inputs"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds the seed corpus from the sample replies and from every reply in
# the unit test tables. Usage: fuzz/make_corpus.sh BUILD_DIR
# The replies are gathered in a scratch folder first: the torture test reads
# the corpus while the tables are written out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: fuzz/make_corpus.sh BUILD_DIR}" && pwd)
corpus=fuzz/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/overview" "$scratch/body"
MAILDPARSE_DUMP_REPLIES="$scratch" "$build/tests/unit_tests" --gtest_brief=1 >/dev/null
for sample in examples/*.txt; do
  name=$(basename "$sample" .txt)
  case "$name" in body*) kind=body ;; *) kind=overview ;; esac
  # Two header bytes (no failure), then the reply as the command reads it: an
  # overview without an editor's final newline, a body whole.
  if [ "$kind" = overview ] && [ -z "$(tail -c 1 "$sample")" ]; then
    { printf '\0\0'; head -c -1 "$sample"; } > "$scratch/$kind/example-$name"
  else
    { printf '\0\0'; cat "$sample"; } > "$scratch/$kind/example-$name"
  fi
done
rm -rf "$corpus"
mkdir -p "$corpus"
cp -r "$scratch/overview" "$scratch/body" "$corpus/"
echo "overview: $(ls "$corpus/overview" | wc -l) inputs, body: $(ls "$corpus/body" | wc -l) inputs"

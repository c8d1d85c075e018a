#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rewrites the golden outputs of the samples from the command as built in
# BUILD_DIR. Usage: tests/command/golden/update.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=$(cd "${1:?usage: tests/command/golden/update.sh BUILD_DIR}" && pwd)
python3 tests/command/cli_test.py --update-golden "$build/maildparse" examples
echo "tests/command/golden: $(ls tests/command/golden | grep -vc update.sh) files"

// SPDX-License-Identifier: MIT
// libFuzzer entry of the overview parser's target.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return fuzz_overview(data, size); }

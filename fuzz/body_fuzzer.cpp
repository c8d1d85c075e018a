// SPDX-License-Identifier: MIT
// libFuzzer entry of the body parser's target.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return fuzz_body(data, size); }

// SPDX-License-Identifier: MIT
// Fuzz targets of both parsers, shared by the libFuzzer binaries and the
// plain corpus replay. Input: byte 0 names the allocating call to fail
// (0: none), byte 1 is odd when every later call is to fail too, and the
// rest is the reply. Any broken invariant aborts.
#pragma once

#include <cstddef>
#include <cstdint>

int fuzz_overview(const uint8_t *data, size_t size);
int fuzz_body(const uint8_t *data, size_t size);

// Bytes before the reply in every fuzz input.
constexpr size_t kFuzzHeader = 2;

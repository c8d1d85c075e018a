// SPDX-License-Identifier: MIT
// Replays a corpus through the fuzz targets without libFuzzer, so that
// every build checks it. Usage: corpus_replay OVERVIEW_DIR BODY_DIR
#include "targets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

size_t replay(const char *directory, int (*target)(const uint8_t *, size_t)) {
    size_t inputs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        target(data.data(), data.size());
        ++inputs;
    }
    return inputs;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corpus_replay OVERVIEW_DIR BODY_DIR\n");
        return 2;
    }
    size_t overview = replay(argv[1], fuzz_overview);
    size_t body = replay(argv[2], fuzz_body);
    std::printf("replayed %zu overview and %zu body inputs\n", overview, body);
    return overview && body ? 0 : 1;
}

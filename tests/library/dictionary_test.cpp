// SPDX-License-Identifier: MIT
// The fuzz dictionary holds every keyword, marker, tag, prefix and word of
// the reply format as a token of its own, so a change to the format that
// forgets the dictionary fails here.
#include "reply_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace reply_format;

int hex_digit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The tokens of a libFuzzer dictionary: one quoted text a line, with \xHH
// and \\ escapes; comments and blank lines are skipped.
std::set<std::string> dictionary_tokens(const char *path) {
    std::ifstream file(path);
    std::set<std::string> tokens;
    for (std::string line; std::getline(file, line);) {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close == open)
            continue;
        std::string token;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && line[i + 1] == 'x') {
                token += char(hex_digit(line[i + 2]) * 16 + hex_digit(line[i + 3]));
                i += 3;
            } else if (line[i] == '\\') {
                token += line[++i];
            } else {
                token += line[i];
            }
        }
        tokens.insert(token);
    }
    return tokens;
}

// Every text of the formats, as reply_format.h lists them for its own
// declarations, and the entries of its two tables.
std::vector<std::string> format_texts() {
    std::vector<std::string> texts;
#define MAILDPARSE_TAKE(name, literal) texts.push_back(name);
    MAILDPARSE_REPLY_TEXTS(MAILDPARSE_TAKE, MAILDPARSE_TAKE)
#undef MAILDPARSE_TAKE
    for (const char *prefix : kCounterPrefixes)
        texts.push_back(prefix);
    for (const FieldTags &tags : kFieldTags) {
        texts.push_back(tags.open);
        texts.push_back(tags.close);
    }
    return texts;
}

TEST(FuzzDictionary, HoldsEveryTextOfTheReplyFormat) {
    const std::set<std::string> tokens = dictionary_tokens(MAILDPARSE_DICTIONARY);
    ASSERT_FALSE(tokens.empty()) << MAILDPARSE_DICTIONARY;
    const std::vector<std::string> texts = format_texts();
    ASSERT_GT(texts.size(), 30u);
    for (const std::string &text : texts)
        EXPECT_TRUE(tokens.count(text)) << "the fuzz dictionary lacks the token \"" << text << "\"";
}

} // namespace

// SPDX-License-Identifier: MIT
// The command's own reading of the reply formats, to say why a reply was not
// understood and where a mail list stopped. It reads the reply through a
// string_view, writes nothing and allocates nothing; the differential checks
// hold it to the library's verdict and mail count.
#ifndef MAILDPARSE_EXPLAIN_H
#define MAILDPARSE_EXPLAIN_H

#include <cstddef>
#include <string_view>

namespace explain {

enum class Parser { Overview, Body };

// A kind of text that was read past; offset is the first byte of its
// first occurrence.
struct Ignored {
    const char *what = nullptr;
    size_t offset = 0;
};

struct Explanation {
    bool understood = false;
    // The step that decided: for a rejected reply the first step that
    // rejected it, for an error reply "error form", else null.
    const char *step = nullptr;
    char reason[160] = {};
    size_t offset = 0; // the byte the step points at

    bool error_form = false;
    int error_code = 0;
    std::string_view message; // error form: the message, as the daemon wrote it

    bool has_list = false; // an overview list section was walked
    long mails_taken = 0;
    bool list_stopped = false; // a piece other than a final empty one stopped the walk
    long stopped_mail = 0;     // 1 for the first mail of the section
    size_t stopped_offset = 0;
    char stop_reason[160] = {};

    Ignored ignored[3];
    int ignored_count = 0;
};

Explanation explain(std::string_view reply, Parser parser);

// The explanation of a reply held to the library: the verdict and the
// number of mails of a parse without allocation failures must be the ones
// the explanation gives. The tests and the fuzz targets check it.
struct Agreement {
    Explanation explanation;
    int result = 0;   // the library's
    long entries = 0; // the library's mails
    bool agrees() const { return explanation.understood == (result == 1) && explanation.mails_taken == entries; }
};

// Parses the writable reply with the library (which restores it), releases
// the record, and explains the reply.
Agreement hold_to_library(char *reply, Parser parser);

} // namespace explain

#endif

// SPDX-License-Identifier: MIT
// The library's size tuning, in one place, with what each piece saves.
// CI's footprint leg builds the library on every target with and without
// MAILDPARSE_ONE_COPY (-DMAILDPARSE_NO_SIZE_TUNING) and prints what it saves;
// the figures depend on the compiler, so they are measured, not written here.
#ifndef MAILDPARSE_SIZE_TUNING_H
#define MAILDPARSE_SIZE_TUNING_H

// Keeps a small helper that many call sites share as one copy. clang at -Os
// inlines such a helper into every caller, which costs some hundred bytes
// of text on x86-64; g++ keeps one copy by itself, and there it saves nothing
// and may cost a few bytes.
#ifndef MAILDPARSE_NO_SIZE_TUNING
#define MAILDPARSE_ONE_COPY [[gnu::noinline]]
#else
#define MAILDPARSE_ONE_COPY
#endif

// Inlines a helper into the loops that run for every mail, where a call
// would cost more than the few bytes it compares. A second, out-of-line
// copy serves the calls made once a reply. This is for speed, not size.
#define MAILDPARSE_INLINE_IN_LOOPS [[gnu::always_inline]] inline

// The reply format's texts (reply_format.h): words and prefixes are
// literals, which the linker merges with their equals; markers and tables
// are arrays, since a 32-bit ARM library reaches all arrays through one
// anchor but each literal through a pointer of its own, and a table of
// pointers would cost a relocation for each entry. The compiler lays the
// arrays out in the reverse of their order there, which is chosen to leave
// the least alignment padding between them.

#endif

// SPDX-License-Identifier: MIT
// Reading the options of `maildparse parse`.
#include "options.h"

#include "size_text.h"

#include "messages.h"
#include "status.h"
#include "record_fields.h"

#include <stdint.h>
#include <stdio.h>

namespace tool {

using reply_format::ReplyForm;

// Turns the arguments of parse into a ParseOptions, or into one usage message and an exit status.
// read_parse_options walks the arguments, hands each option to read_parse_option, which tries the
// plain flags first, then read_valued_option, then the error for an unknown name. They share one
// Arguments cursor by reference, so an option that takes the next argument moves the walk past it.
// Flags that can conflict gather in an Exclusive, and check_combination judges them only after the
// last argument, which keeps the order of options free. The uid, field and path stored are
// pointers into the argument strings, which must outlive the ParseOptions.
const char kParseUsage[] =
    "usage: maildparse parse [OPTION...] [--] [FILE]\n"
    "  parse one daemon reply, or with -z or --lines a capture of many, from\n"
    "  FILE or standard input (\"-\" or none); options may follow FILE too.\n"
    "  The parser follows the reply's leading keywords unless forced. The\n"
    "  daemon's error replies are parsed too: an overview error reply gives\n"
    "  result 1 when its account is understood, a body error reply always 0.\n"
    "  --json             print one JSON object a reply (JSON Lines for a capture)\n"
    "  --explain          also say why a reply was not understood, where a mail\n"
    "                     list stopped, what was ignored, and the daemon's counters\n"
    "  --overview, --body force the overview or the body parser\n"
    "  -z, --null         the input is a capture of replies separated by NUL bytes\n"
    "  --lines            the input is a capture of one reply a line\n"
    "  --uid UID          show only the first mail with this uid (exit 1: none)\n"
    "  --uid-hex HEX      the same, the uid's bytes given as hex digits, as JSON's\n"
    "                     uid_hex gives those of a uid that is not UTF-8\n"
    "  --field NAME       write only this field's raw bytes (and a newline on a\n"
    "                     terminal; in a capture a newline, or with -z a NUL,\n"
    "                     after each reply)\n"
    "                     (server port user number number_new number_marked error\n"
    "                     uid text; with --uid also from subject date_sec date\n"
    "                     state state_name attach attach_name; exit 1: null)\n"
    "  -q, --quiet        no warnings or hints on standard error\n"
    "  --strict           a reply understood in part (its mail list stopped\n"
    "                     early, or text was ignored) exits 1\n"
    "  --max-size SIZE    refuse a larger reply; a size in bytes, or with K, M or\n"
    "                     G in either case (powers of 1024), from 1 to 512M;\n"
    "                     default 64M\n"
    "  exit status, of a capture the worst of its replies' (1 outweighs 3):\n"
    "    0  understood (with --strict, as a whole)\n"
    "    1  not understood; with --uid no such mail; with --field a null field,\n"
    "       or a body cut at a NUL byte\n"
    "    2  usage, input or output error\n"
    "    3  the daemon's error reply: an overview's with its account understood,\n"
    "       or a body's with its account\n";

// The loop has no overflow check, so `most` is what bounds the value: any 19 digits fit in 64
// bits, 20 may not. A refused length leaves value untouched, but a bad character leaves the digits
// before it: "12x" returns false with value 12. Signs and spaces are refused like any other
// non-digit.
bool read_digits(View text, size_t most, unsigned long long &value) {
    if (text.empty() || text.size() > most)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

namespace {

// --max-size's value, read as the platform check reads its sizes.
bool parse_size(View text, size_t &value) {
    // A result of 0 counts as refused text, and it has by then overwritten the default in value,
    // so the caller must stop on false.
    value = read_size(text.data(), text.size(), 1);
    return value != 0;
}

// The value 0 to 15 of a digit in either case, 'b' giving 11, or -1 for any other character, the
// terminating NUL included.
int hex_digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Decodes pairs of hex digits in place, into a terminated text; false for
// an odd count, a digit that is none or a NUL byte, which no uid holds.
bool decode_hex(char *text) {
    // Writing in place works because each pair read yields one byte written, so `to` never
    // overtakes `from`: "4a6F" becomes the two bytes 4a 6f and a terminator. A failure midway
    // leaves the text partly overwritten.
    char *to = text;
    for (const char *from = text; *from; from += 2) {
        // The test of from[1] makes an odd last digit fail here, before the loop's step of two
        // could pass the terminator. The OR is 0 only when both digits are, so "00" is refused
        // while "01" and "10" pass.
        const int high = hex_digit(from[0]), low = from[1] ? hex_digit(from[1]) : -1;
        if (high < 0 || low < 0 || (high | low) == 0)
            return false;
        *to++ = char(high << 4 | low);
    }
    *to = '\0';
    // Nothing written means the text was empty, which is refused too.
    return to != text;
}

// The value of an option that takes one: after '=' or the next argument.
char *option_value(View arg, View name, Arguments &args) {
    // Expects an arg that is_option has matched to name. "--uid=" yields an empty value, not null;
    // null means that no argument is left. The next argument is taken whatever it looks like, so
    // "--uid --json" searches for the uid "--json".
    const size_t name_size = name.size();
    if (arg.size() > name_size)
        return arg[name_size] == '=' ? const_cast<char *>(arg.data()) + name_size + 1 : nullptr;
    return args.empty() ? nullptr : *args.next++;
}

// Whether arg is the option `name`, alone or with "=VALUE".
bool is_option(View arg, View name) {
    // The prefix alone would let "--uid" claim "--uid-hex"; the character after the name must be
    // '=' or the end.
    return text::begins_with(arg, name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

// Options that exclude each other.
struct Exclusive {
    bool overview = false;
    bool body = false;
    bool null = false;
    bool lines = false;
};

// The options of parse, for suggestions.
const char *const kParseOptions[] = {"--json", "--explain", "--quiet", "-q", "--strict", "--overview", "--body", "-z",
                                     "--null", "--lines", "--help", "--max-size", "--uid", "--uid-hex", "--field"};

// An unlisted name gives false, so that "--jsn=1" is reported as unknown rather than as taking no
// value. "-h" is absent from the list and needs its own test.
bool takes_no_value(View name) {
    for (const char *option : kParseOptions)
        if (name == option)
            return name != "--max-size" && name != "--uid" && name != "--uid-hex" && name != "--field";
    return name == "-h";
}

// The options that take a value; a usage error returns its exit status,
// an option that is none of them -1, else 0.
int read_valued_option(View arg, Arguments &args, ParseOptions &o) {
    if (is_option(arg, "--max-size")) {
        const char *size = option_value(arg, "--max-size", args);
        char sizes[192];
        // Built before the value is judged, since both errors below use it; the quote it opens
        // when there is a value is closed by the last part of the second message.
        describe_sizes(sizes, sizeof sizes, "--max-size", 1, size ? ", not '" : "");
        if (!size)
            return usage_error("parse", sizes);
        if (!parse_size(size, o.max_size))
            return usage_error("parse", sizes, echo(size), "'");
    } else if (is_option(arg, "--uid")) {
        if (o.uid)
            return usage_error("parse", "a UID is given once, by --uid or by --uid-hex");
        if (!(o.uid = option_value(arg, "--uid", args)))
            return usage_error("parse", "--uid needs a UID");
    } else if (is_option(arg, "--uid-hex")) {
        char *hex = option_value(arg, "--uid-hex", args);
        // Both uid options fill o.uid, so either one given twice, or one after the other, ends
        // here or in the branch above.
        if (o.uid)
            return usage_error("parse", "a UID is given once, by --uid or by --uid-hex");
        if (!hex)
            return usage_error("parse", "--uid-hex needs a UID's bytes as hex digits");
        // decode_hex may have overwritten the argument by the time it fails, so the message quotes
        // this copy, cut to 63 characters.
        char shown[64]; // what was given, before it is decoded in place
        snprintf(shown, sizeof shown, "%s", hex);
        if (!decode_hex(hex))
            return usage_error("parse", "--uid-hex needs pairs of hex digits, none of them 00, not '", echo(shown),
                               "'");
        o.uid = hex;
    } else if (is_option(arg, "--field")) {
        // Unlike a uid, a repeated --field is accepted and the last one wins.
        if (!(o.field = option_value(arg, "--field", args)))
            return usage_error("parse", "--field needs a field's NAME");
    } else {
        // Distinct from 0, which tells the caller that the option was read and its value stored.
        return -1;
    }
    return 0;
}

// One option of parse; a usage error returns its exit status, else 0.
int read_parse_option(View arg, Arguments &args, ParseOptions &o, Exclusive &x) {
    if (arg == "--json")
        o.json = true;
    else if (arg == "--explain")
        o.explain = true;
    else if (arg == "--quiet" || arg == "-q")
        o.quiet = true;
    else if (arg == "--strict")
        o.strict = true;
    else if (arg == "--overview")
        x.overview = true;
    else if (arg == "--body")
        x.body = true;
    else if (arg == "-z" || arg == "--null")
        x.null = true;
    else if (arg == "--lines")
        x.lines = true;
    else if (arg == "--help" || arg == "-h")
        o.help = true;
    else {
        int status = read_valued_option(arg, args, o);
        if (status >= 0)
            return status;
        // The name without its value serves both errors: "--json=1" matches no flag above and is
        // told that --json takes no value, while "--jsn=1" is looked up as "--jsn", one edit from
        // "--json".
        const size_t name_end = arg.find('=');
        const View name = text::part(arg, 0, name_end);
        if (name_end != View::npos && takes_no_value(name))
            return usage_error("parse", "the option '", echo(name), "' takes no value");
        return unknown_word("parse", "option", name, kParseOptions, sizeof kParseOptions / sizeof kParseOptions[0]);
    }
    return 0;
}

// A field that is none: a mail's needs --uid; else the fields are listed.
int unknown_field(View field, bool with_uid) {
    // Reached only for a name that is_field refused; asking again as if a uid were given tells a
    // mail's field from a misspelt one.
    if (!with_uid && is_field(field, true))
        return usage_error("parse", "the field '", echo(field), "' is a mail's, and needs --uid");
    // Two full lists of 255 characters and the 40 of fixed words come to 550, which `after` holds.
    char record[256], mail[256], after[600];
    field_names(false, record);
    field_names(true, mail);
    snprintf(after, sizeof after, "'; the fields are %s, and with --uid also %s", record, mail);
    return usage_error("parse", "no such field '", echo(field), after);
}

// The options that cannot go together, and the field's name.
int check_combination(const Exclusive &x, ParseOptions &o) {
    if (x.overview && x.body)
        return usage_error("parse", "--overview and --body exclude each other");
    if (x.null && x.lines)
        return usage_error("parse", "-z and --lines exclude each other");
    if (o.field && (o.json || o.explain))
        return usage_error("parse", "--field writes one raw field; it goes with neither --json nor --explain");
    // Which names are valid depends on whether a uid was given, so this waits for the whole
    // command line: "--field subject --uid 7" is as good as the reverse.
    if (o.field && !is_field(o.field, o.uid != nullptr))
        return unknown_field(o.field, o.uid != nullptr);
    // Past the checks at most one flag of each pair is set, so these choices drop nothing. With
    // neither form flag, form is only a filler: form_forced is false and the reply's keywords
    // decide.
    o.form_forced = x.overview || x.body;
    o.form = x.body ? ReplyForm::Body : ReplyForm::Overview;
    o.capture = x.null ? Capture::Null : x.lines ? Capture::Lines : Capture::None;
    return 0;
}

} // namespace

// The cursor is a copy, so the caller's stays where it was. Help is merely noted as a flag, and a
// usage error elsewhere on the line takes precedence over it.
int read_parse_options(Arguments args, ParseOptions &o) {
    Exclusive x;
    bool options_ended = false;
    int operands = 0;
    while (!args.empty()) {
        View arg = args.take();
        // Only the first "--" is a separator; a second one is an operand, and one that follows
        // "--uid" is its value.
        if (!options_ended && arg == "--") {
            // The length test makes "-" and an empty argument operands, and keeps arg[0] from
            // being read in an empty one.
            options_ended = true;
        } else if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (++operands > 1)
                return usage_error("parse", "more than one FILE");
            o.path = arg.data();
        } else if (int status = read_parse_option(arg, args, o, x)) {
            return status;
        }
    }
    return check_combination(x, o);
}

} // namespace tool

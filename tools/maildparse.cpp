// maildparse: command-line front end of libmaildparse, for trying replies by
// hand and for scripts.
#include "maildparse.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitUnderstood = 0;
constexpr int kExitNotUnderstood = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: maildparse COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  parse [--json] [--overview|--body] [FILE]\n"
    "                 parse one daemon reply from FILE or standard input (\"-\");\n"
    "                 the parser follows the reply's leading keywords unless forced\n"
    "  start [--debug]\n"
    "                 start the mail daemon unless its pid file names a running one\n"
    "  time STAMP     convert a daemon time stamp to system time\n"
    "  --help         show this text\n"
    "\n"
    "exit status: 0 reply understood, 1 not understood, 2 usage or input error\n";

int usage_error(const std::string &message) {
    std::cerr << "maildparse: " << message << " (try 'maildparse --help')\n";
    return kExitUsage;
}

// ---- output ----

// Control bytes are escaped so that one field stays on one line.
std::string readable(const char *text) {
    if (!text)
        return "(null)";
    std::string out;
    for (const char *p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string utc_date(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    char buffer[64];
    if (!gmtime_r(&t, &tm) || !std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm))
        return "(out of range)";
    return buffer;
}

const char *state_name(int32_t state) {
    switch (state) {
    case MAILD_STATE_READ: return "read";
    case MAILD_STATE_INVISIBLE: return "invisible";
    default: return "other";
    }
}

const char *attach_name(int32_t attach) {
    switch (attach) {
    case MAILD_ATTACH_YES: return "yes";
    case MAILD_ATTACH_MOSTLIKELY: return "mostlikely";
    default: return "other";
    }
}

void print_readable(const maild_polled_acc_content &c, int result, std::ostream &out) {
    out << "result:        " << result << (result ? " (understood)" : " (not understood)") << '\n'
        << "server:        " << readable(c.server) << '\n'
        << "port:          " << c.port << '\n'
        << "user:          " << readable(c.user) << '\n'
        << "number:        " << c.number << '\n'
        << "number_new:    " << c.number_new << '\n'
        << "number_marked: " << c.number_marked << '\n'
        << "error:         " << c.error << '\n'
        << "uid:           " << readable(c.uid) << '\n'
        << "text:          " << readable(c.text) << '\n';
    size_t mails = 0;
    for (const maild_overview *m = c.overview; m; m = m->next)
        ++mails;
    out << "mails:         " << mails << '\n';
    if (!mails)
        return;
    out << "  uid\tdate (UTC)\tstate\tattach\tfrom\tsubject\n";
    for (const maild_overview *m = c.overview; m; m = m->next)
        out << "  " << readable(m->uid) << '\t' << utc_date(m->date_sec) << '\t'
            << state_name(m->state) << '\t' << attach_name(m->attach) << '\t' << readable(m->from)
            << '\t' << readable(m->subject) << '\n';
}

// Length of the valid UTF-8 sequence at p, or 0 when it is not one.
size_t utf8_sequence(const unsigned char *p) {
    if (p[0] < 0x80)
        return 1;
    size_t n;
    uint32_t cp;
    if ((p[0] & 0xe0) == 0xc0) { n = 2; cp = p[0] & 0x1fu; }
    else if ((p[0] & 0xf0) == 0xe0) { n = 3; cp = p[0] & 0x0fu; }
    else if ((p[0] & 0xf8) == 0xf0) { n = 4; cp = p[0] & 0x07u; }
    else return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3fu);
    }
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

// A JSON string; a byte that is not part of valid UTF-8 is written as the
// code point of the same value, so the output is always valid JSON.
std::string json_string(const char *text) {
    if (!text)
        return "null";
    std::string out = "\"";
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    char hex[8];
    while (*p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++p;
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
            ++p;
        } else if (size_t n = utf8_sequence(p)) {
            out.append(reinterpret_cast<const char *>(p), n);
            p += n;
        } else {
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
            ++p;
        }
    }
    return out + "\"";
}

void print_json(const maild_polled_acc_content &c, int result, std::ostream &out) {
    out << "{\"result\":" << result << ",\"server\":" << json_string(c.server)
        << ",\"port\":" << c.port << ",\"user\":" << json_string(c.user)
        << ",\"number\":" << c.number << ",\"number_new\":" << c.number_new
        << ",\"number_marked\":" << c.number_marked << ",\"error\":" << c.error
        << ",\"uid\":" << json_string(c.uid) << ",\"text\":" << json_string(c.text)
        << ",\"overview\":[";
    for (const maild_overview *m = c.overview; m; m = m->next) {
        out << (m == c.overview ? "" : ",") << "{\"uid\":" << json_string(m->uid)
            << ",\"from\":" << json_string(m->from) << ",\"subject\":" << json_string(m->subject)
            << ",\"date_sec\":" << m->date_sec << ",\"date\":\"" << utc_date(m->date_sec)
            << "\",\"state\":" << m->state << ",\"state_name\":\"" << state_name(m->state)
            << "\",\"attach\":" << m->attach << ",\"attach_name\":\"" << attach_name(m->attach)
            << "\"}";
    }
    out << "]}\n";
}

// ---- parse ----

enum class Parser { Automatic, Overview, Body };

Parser parser_for(std::string_view reply) {
    if (reply.starts_with("OK\tbody\t") || reply.starts_with("ERROR\tbody\t"))
        return Parser::Body;
    return Parser::Overview;
}

bool read_input(const std::string &path, std::string &reply) {
    if (path == "-") {
        reply.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    reply.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

int command_parse(const std::vector<std::string> &args) {
    bool json = false;
    Parser parser = Parser::Automatic;
    std::string path = "-";
    bool have_path = false;
    for (const std::string &arg : args) {
        if (arg == "--json")
            json = true;
        else if (arg == "--overview")
            parser = Parser::Overview;
        else if (arg == "--body")
            parser = Parser::Body;
        else if (arg.size() > 1 && arg[0] == '-')
            return usage_error("parse: unknown option '" + arg + "'");
        else if (have_path)
            return usage_error("parse: more than one FILE");
        else {
            path = arg;
            have_path = true;
        }
    }
    std::string reply;
    if (!read_input(path, reply)) {
        std::cerr << "maildparse: cannot read '" << path << "': " << std::strerror(errno) << '\n';
        return kExitUsage;
    }
    if (!reply.empty() && reply.back() == '\n')
        reply.pop_back(); // the final newline an editor adds
    if (size_t nul = reply.find('\0'); nul != std::string::npos) {
        std::cerr << "maildparse: warning: the reply holds a NUL byte at offset " << nul
                  << "; parsing up to it\n";
        reply.resize(nul);
    }
    if (parser == Parser::Automatic)
        parser = parser_for(reply);
    std::vector<char> writable(reply.begin(), reply.end());
    writable.push_back('\0');

    maild_polled_acc_content content;
    int result = parser == Parser::Body ? maild_parse_body(writable.data(), &content)
                                        : maild_parse_overview(writable.data(), &content);
    if (json)
        print_json(content, result, std::cout);
    else
        print_readable(content, result, std::cout);
    maild_free_polled_acc_content(&content);
    return result == 1 ? kExitUnderstood : kExitNotUnderstood;
}

// ---- start and time ----

int command_start(const std::vector<std::string> &args) {
    bool debug = false;
    for (const std::string &arg : args) {
        if (arg != "--debug")
            return usage_error("start: unknown argument '" + arg + "'");
        debug = true;
    }
    switch (maild_start(debug ? 1 : 0)) {
    case 1:
        std::cout << "maild is already running; nothing was started\n";
        return 0;
    case 0:
        std::cout << "maild was launched\n";
        return 0;
    default:
        std::cout << "maild could not be launched\n";
        return 1;
    }
}

int command_time(const std::vector<std::string> &args) {
    if (args.size() != 1)
        return usage_error("time: expects one STAMP");
    const std::string &text = args.front();
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return usage_error("time: STAMP must be a number from 0 to 4294967295");
    unsigned long long stamp = std::stoull(text);
    if (stamp > 0xffffffffULL)
        return usage_error("time: STAMP must be a number from 0 to 4294967295");
    time_t converted = maild_time_to_time_t(static_cast<uint32_t>(stamp));
    std::cout << static_cast<long long>(converted) << ' ' << utc_date(converted) << " UTC\n";
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage_error("no command");
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "parse")
        return command_parse(args);
    if (command == "start")
        return command_start(args);
    if (command == "time")
        return command_time(args);
    return usage_error("unknown command '" + command + "'");
}

/*
 * Loads expected digests from a text file into a map keyed by scenario and target, and looks them
 * up for comparison. Loading goes on past bad lines and gathers a message for each in errors, so
 * callers must check errors as well as the digests.
 */
#include "frozen/digest_file.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace frozen {

// Zero padding gives the fixed width that parse_hex demands: 255 becomes 00000000000000ff. The
// buffer holds 16 digits and the terminator.
std::string hex(uint64_t digest) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, digest);
    return text;
}

namespace {

bool parse_hex(const std::string &text, uint64_t *value) {
    // Exactly 16 digits fill 64 bits, so the shifts below cannot overflow.
    if (text.size() != 16) return false;
    uint64_t v = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        v = (v << 4) | static_cast<uint64_t>(digit);
    }
    *value = v;
    return true;
}

} // namespace

DigestFile DigestFile::load(const std::string &path) {
    DigestFile file;
    std::ifstream in(path);
    if (!in) {
        file.errors.push_back(path + ": cannot be read");
        return file;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string scenario, target, digest_text, extra;
        uint64_t digest = 0;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Reading a fourth field must fail, which rejects trailing text.
        if (!(fields >> scenario >> target >> digest_text) || (fields >> extra) || !parse_hex(digest_text, &digest)) {
            file.errors.push_back(where + "expected \"<scenario> <target> <16 lower-case hex digits>\": " + line);
            continue;
        }
        // On a duplicate key the first digest stays.
        if (!file.digests.emplace(std::make_pair(scenario, target), digest).second) {
            file.errors.push_back(where + "second line for " + scenario + " " + target);
        }
    }
    return file;
}

bool DigestFile::find(const std::string &scenario, const std::string &target, uint64_t *digest) const {
    auto it = digests.find({scenario, target});
    // An exact target wins; a "*" line serves the targets without their own.
    if (it == digests.end()) it = digests.find({scenario, "*"});
    if (it == digests.end()) return false;
    *digest = it->second;
    return true;
}

} // namespace frozen

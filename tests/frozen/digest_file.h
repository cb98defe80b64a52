// The recorded digests: tests/frozen/digests.txt.
//
// One line per scenario and target, "<scenario> <target> <16 hex digits>";
// the target is a build's target name (host, armhf, ...) or "*" for every
// target. Lines starting with '#' and blank lines are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace frozen {

struct DigestFile {
    // (scenario, target) -> digest.
    std::map<std::pair<std::string, std::string>, uint64_t> digests;
    std::vector<std::string> errors;  // malformed or duplicate lines, with line numbers

    static DigestFile load(const std::string &path);

    // The digest for this target: its own line first, else a "*" line.
    bool find(const std::string &scenario, const std::string &target, uint64_t *digest) const;
};

std::string hex(uint64_t digest);

} // namespace frozen

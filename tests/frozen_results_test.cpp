// Frozen results: every output bit of the library is part of its contract.
//
// Each scenario of tests/frozen/scenarios.cpp drives the public calls over
// deterministic material for many frames; the digest of everything the calls
// return must equal the line recorded for this build's target in
// tests/frozen/digests.txt. A scenario without a line fails and prints the
// digest it computed. With OVN_FROZEN_RECORD=<file> set, the digests are
// appended to that file instead of compared (scripts/record-digests).
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "frozen/digest_file.h"
#include "frozen/runner.h"
#include "frozen/scenarios.h"

#ifndef OVN_TARGET_NAME
#error "the build passes the target name (OVN_TARGET_NAME)"
#endif
#ifndef OVN_FROZEN_DIGESTS
#error "the build passes the digest file (OVN_FROZEN_DIGESTS)"
#endif

namespace frozen {
// Test names already say what a scenario is; no byte dump of the record.
void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name(); }
} // namespace frozen

namespace {

const frozen::DigestFile &digest_file() {
    static const frozen::DigestFile file = frozen::DigestFile::load(OVN_FROZEN_DIGESTS);
    return file;
}

class FrozenResults : public ::testing::TestWithParam<frozen::Scenario> {};

TEST_P(FrozenResults, DigestIsUnchanged) {
    // The dump must stay off: it is switched by the environment.
    unsetenv("AUDIO_BF_DUMP");
    const frozen::Scenario &s = GetParam();
    const std::string name = s.name();
    const uint64_t digest = frozen::run_scenario(s);
    const std::string line = name + " " + OVN_TARGET_NAME + " " + frozen::hex(digest);

    if (const char *record = std::getenv("OVN_FROZEN_RECORD")) {
        // One short append per process: lines from parallel runs do not interleave.
        std::FILE *out = std::fopen(record, "a");
        ASSERT_NE(out, nullptr) << record;
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
        std::printf("recorded: %s\n", line.c_str());
        return;
    }

    uint64_t expected = 0;
    ASSERT_TRUE(digest_file().find(name, OVN_TARGET_NAME, &expected))
        << "no digest recorded for " << name << " on " << OVN_TARGET_NAME << "; computed: " << line;
    EXPECT_EQ(frozen::hex(digest), frozen::hex(expected))
        << name << " on " << OVN_TARGET_NAME << " changed; computed: " << line;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FrozenResults, ::testing::ValuesIn(frozen::scenarios()),
                         [](const ::testing::TestParamInfo<frozen::Scenario> &info) { return info.param.name(); });

// The file itself: well formed, and every line names a scenario that exists.
TEST(FrozenDigestFile, EveryLineIsWellFormedAndNamesAScenario) {
    const frozen::DigestFile &file = digest_file();
    for (const std::string &e : file.errors) ADD_FAILURE() << e;
    std::set<std::string> names;
    for (const frozen::Scenario &s : frozen::scenarios()) {
        EXPECT_TRUE(names.insert(s.name()).second) << "two scenarios are named " << s.name();
    }
    for (const auto &entry : file.digests) {
        EXPECT_TRUE(names.count(entry.first.first) == 1) << "stale line for " << entry.first.first;
    }
}

TEST(FrozenDigestFile, TargetLineComesBeforeTheSharedOne) {
    frozen::DigestFile file;
    file.digests[{"a", "*"}] = 1;
    file.digests[{"a", "armhf"}] = 2;
    file.digests[{"b", "host"}] = 3;
    uint64_t d = 0;
    ASSERT_TRUE(file.find("a", "armhf", &d));
    EXPECT_EQ(d, 2u);
    ASSERT_TRUE(file.find("a", "aarch64", &d));
    EXPECT_EQ(d, 1u);
    EXPECT_FALSE(file.find("b", "armhf", &d));
}

} // namespace

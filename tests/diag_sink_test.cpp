// The diagnostic sink: a program can take the library's lines instead of
// standard output, whole and byte for byte, and give them back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovnaudio.h"
#include "support/capture.h"

namespace {

struct Lines {
    std::vector<std::string> got;
};

void collect(const char *line, void *user) {
    static_cast<Lines *>(user)->got.emplace_back(line);
}

TEST(DiagSink, TakesEveryLineOfBothFamiliesAndGivesStandardOutputBack) {
    Lines lines;
    const std::string printed = testsupport::capture_stdout([&] {
        OvnAudio_SetDiagnosticSink(collect, &lines);
        OvnBf_SetShape(nullptr, 0);
        OvnBf_Free(nullptr);
        OvnVad_Init(nullptr, nullptr);
        OvnAudio_SetDiagnosticSink(nullptr, nullptr);
    });
    EXPECT_EQ(printed, "");
    ASSERT_EQ(lines.got.size(), 3u);
    EXPECT_EQ(lines.got[0], "[ALGO_MSG_ERR] [BF] [SetShape] Fail! The handle is NULL!!\r\n");
    EXPECT_EQ(lines.got[1], "[ALGO_MSG_ERR]  [BF] [Free] Fail!. The handle is NULL\t\n");
    EXPECT_EQ(lines.got[2].rfind("[ALGO_MSG_ERR] [VAD]", 0), 0u) << lines.got[2];

    // Without a sink the same call prints the same line on standard output.
    const std::string again = testsupport::capture_stdout([] { OvnBf_SetShape(nullptr, 0); });
    EXPECT_EQ(again, lines.got[0]);
}

} // namespace

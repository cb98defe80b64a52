// The per-band floor tracker: sorted insertion, ageing and removal after 100
// passes, placeholders, and the smoothed minimum.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "vad/vad_core.h"

namespace {

using namespace vad;

constexpr int kBand = 3;
constexpr int16_t kNeverInserted = 20000; // not below the placeholder 10000

class VadFloor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Vad_InitCore(&core_), 0); }
    const int16_t *value() const { return core_.floor_value[kBand]; }
    const int16_t *age() const { return core_.floor_age[kBand]; }
    void pass(int16_t v, int times = 1) {
        for (int i = 0; i < times; ++i) {
            Vad_TrackFloor(&core_, kBand, v);
        }
    }
    VadCore core_;
};

TEST_F(VadFloor, StartsWithPlaceholders) {
    for (int b = 0; b < kBands; ++b) {
        EXPECT_EQ(core_.floor_mean[b], 1600);
        for (int i = 0; i < kFloorEntries; ++i) {
            EXPECT_EQ(core_.floor_value[b][i], 10000);
            EXPECT_EQ(core_.floor_age[b][i], 0);
        }
    }
}

TEST_F(VadFloor, EqualValueGoesAfterTheExistingOne) {
    pass(500);
    pass(500);
    // The first 500 has been aged once more than the second.
    EXPECT_EQ(value()[0], 500);
    EXPECT_EQ(age()[0], 2);
    EXPECT_EQ(value()[1], 500);
    EXPECT_EQ(age()[1], 1);
    pass(400);
    pass(600);
    const int16_t expected[5] = {400, 500, 500, 600, 10000};
    EXPECT_EQ(0, std::memcmp(value(), expected, sizeof(expected)));
    // Only the other bands are untouched.
    EXPECT_EQ(core_.floor_value[kBand + 1][0], 10000);
}

TEST_F(VadFloor, ValueNotBelowTheLastEntryIsNotInserted) {
    for (int16_t v = 1000; v < 1016; ++v) {
        pass(v);
    }
    ASSERT_EQ(value()[15], 1015);
    int16_t before[kFloorEntries];
    std::memcpy(before, value(), sizeof(before));
    pass(1015);
    pass(kNeverInserted);
    EXPECT_EQ(0, std::memcmp(value(), before, sizeof(before)));
    EXPECT_EQ(age()[15], 3); // aged twice, not replaced
}

TEST_F(VadFloor, OldestEntryAtTheEndLeavesAPlaceholder) {
    // Descending values: each goes to place 0, so the first one (2000) ends
    // in place 15. It is removed on the 100th pass after its insertion.
    for (int j = 0; j < kFloorEntries; ++j) {
        pass(static_cast<int16_t>(2000 - j));
    }
    pass(kNeverInserted, 99 - (kFloorEntries - 1)); // up to pass 99
    EXPECT_EQ(value()[15], 2000);
    EXPECT_EQ(age()[15], 100);
    EXPECT_EQ(value()[14], 1999);
    EXPECT_EQ(age()[14], 99);

    pass(kNeverInserted); // pass 100
    EXPECT_EQ(value()[15], 10000);
    EXPECT_EQ(age()[15], 101);
    EXPECT_EQ(value()[14], 1999);
    EXPECT_EQ(age()[14], 100);

    // Pass 101 removes 1999 from place 14: the placeholder that moves into
    // place 14 is not aged in that pass, the new one in place 15 is aged when
    // the pass reaches it. Placeholder ages keep growing.
    pass(kNeverInserted);
    EXPECT_EQ(value()[14], 10000);
    EXPECT_EQ(age()[14], 101);
    EXPECT_EQ(value()[15], 10000);
    EXPECT_EQ(age()[15], 102);
}

TEST_F(VadFloor, EntryMovedDownByARemovalIsNotAgedInThatPass) {
    // Ascending values: 1000 + j is inserted at place j on pass j, so after
    // pass 99 the entry 1000 has age 100 and 1001 age 99.
    for (int j = 0; j < kFloorEntries; ++j) {
        pass(static_cast<int16_t>(1000 + j));
    }
    pass(kNeverInserted, 99 - (kFloorEntries - 1));
    ASSERT_EQ(age()[0], 100);
    ASSERT_EQ(age()[1], 99);

    pass(kNeverInserted); // pass 100 removes 1000
    EXPECT_EQ(value()[0], 1001);
    EXPECT_EQ(age()[0], 99); // moved into place 0, not aged
    EXPECT_EQ(value()[1], 1002);
    EXPECT_EQ(age()[1], 99); // 98, aged in this pass
    EXPECT_EQ(value()[15], 10000);
}

TEST_F(VadFloor, InsertedValueIsRemovedOnItsHundredthPass) {
    pass(700); // the 15 placeholders left age in step with it
    pass(kNeverInserted, 99);
    EXPECT_EQ(value()[0], 700);
    pass(kNeverInserted);
    EXPECT_EQ(value()[0], 10000);
}

TEST_F(VadFloor, SmoothedMinimum) {
    // First analysed frame (frame_count 0): (1600 + 32767 * 1600 + 16384) >> 15 = 1600.
    EXPECT_EQ(Vad_TrackFloor(&core_, kBand, 600), 1600);

    // frame_count 1 or 2 uses value[0]; a falling minimum:
    // (6554 * 1600 + 26214 * 600 + 16384) >> 15 = 800.
    core_.frame_count = 1;
    EXPECT_EQ(Vad_TrackFloor(&core_, kBand, 650), 800);

    // frame_count above 2 uses value[2]: 5000 here, a rising minimum:
    // (32440 * 800 + 328 * 5000 + 16384) >> 15 = 842.
    core_.frame_count = 3;
    EXPECT_EQ(Vad_TrackFloor(&core_, kBand, 5000), 842);
    // 700 goes before 5000, so value[2] = 700 < 842:
    // (6554 * 842 + 26214 * 700 + 16384) >> 15 = 728.
    EXPECT_EQ(Vad_TrackFloor(&core_, kBand, 700), 728);
    EXPECT_EQ(value()[2], 700);
}

// A damaged buffer may hold entries out of order: the value still goes in
// front of the first entry above it, and the entries after it move up.
TEST_F(VadFloor, UnsortedEntriesTakeTheValueBeforeTheFirstOneAboveIt) {
    const int16_t unsorted[kFloorEntries] = {5, 50, 3, 60, 2, 70, 1, 80, 0, 90, -1, 95, -2, 96, -3, 97};
    std::memcpy(core_.floor_value[kBand], unsorted, sizeof(unsorted));
    pass(10);
    const int16_t expected[kFloorEntries] = {5, 10, 50, 3, 60, 2, 70, 1, 80, 0, 90, -1, 95, -2, 96, -3};
    EXPECT_EQ(0, std::memcmp(value(), expected, sizeof(expected)));
    EXPECT_EQ(age()[1], 1);
    EXPECT_EQ(age()[2], 1); // the old place 1, aged once
}

// The insertion (in vector registers on some builds) against the rule step
// by step: search from the front for the first entry above v, move the rest
// up. Sorted entries with runs of equal values, unsorted ones, values at the
// ends of the range, and v at, between and beside the entries.
TEST_F(VadFloor, InsertionFollowsTheRuleStepByStep) {
    uint32_t lcg = 11;
    const auto next = [&lcg](int32_t span) {
        lcg = lcg * 1664525u + 1013904223u;
        return static_cast<int32_t>((lcg >> 8) % static_cast<uint32_t>(span));
    };
    for (int round = 0; round < 4000; ++round) {
        int16_t *value = core_.floor_value[kBand];
        int16_t *age = core_.floor_age[kBand];
        int32_t level = round % 3 == 0 ? INT16_MIN : -next(2000);
        for (int i = 0; i < kFloorEntries; ++i) {
            level = round % 5 == 0 ? next(65536) - 32768 : std::min<int32_t>(INT16_MAX, level + next(4));
            value[i] = static_cast<int16_t>(level);
            age[i] = static_cast<int16_t>(next(90));
        }
        const int16_t v = round % 2 == 0 ? static_cast<int16_t>(value[next(kFloorEntries)] + next(3) - 1)
                                         : static_cast<int16_t>(next(65536) - 32768);
        int16_t expected_value[kFloorEntries];
        int16_t expected_age[kFloorEntries];
        for (int i = 0; i < kFloorEntries; ++i) {
            expected_value[i] = value[i];
            expected_age[i] = static_cast<int16_t>(age[i] + 1);
        }
        if (v < expected_value[kFloorEntries - 1]) {
            int p = 0;
            while (expected_value[p] <= v) {
                ++p;
            }
            for (int j = kFloorEntries - 1; j > p; --j) {
                expected_value[j] = expected_value[j - 1];
                expected_age[j] = expected_age[j - 1];
            }
            expected_value[p] = v;
            expected_age[p] = 1;
        }
        pass(v);
        ASSERT_EQ(0, std::memcmp(value, expected_value, sizeof(expected_value))) << round;
        ASSERT_EQ(0, std::memcmp(age, expected_age, sizeof(expected_age))) << round;
    }
}

// All bands at once must give the bands one by one, also where only some
// bands have entries that expire in this pass.
TEST_F(VadFloor, AllBandsAtOnceEqualTheBandsOneByOne) {
    uint32_t lcg = 5;
    const auto next = [&lcg](int32_t span) {
        lcg = lcg * 1664525u + 1013904223u;
        return static_cast<int32_t>((lcg >> 8) % static_cast<uint32_t>(span));
    };
    // Every byte defined, so that the whole records can be compared.
    std::memset(&core_, 0, sizeof(core_));
    ASSERT_EQ(Vad_InitCore(&core_), 0);
    VadCore reference = core_;
    for (int frame = 0; frame < 600; ++frame) {
        int16_t x[kBands];
        for (int b = 0; b < kBands; ++b) {
            // Bands 0..2 see new minima rarely, so their entries grow old.
            x[b] = static_cast<int16_t>(b < 3 ? 3000 - frame / 2 + next(40) : 500 + next(3000));
        }
        if (frame == 300) {
            // Damage band 4: entries out of order, one about to expire.
            core_.floor_value[4][3] = -7;
            core_.floor_age[4][9] = 100;
            reference.floor_value[4][3] = -7;
            reference.floor_age[4][9] = 100;
        }
        int16_t floor[kBands];
        Vad_TrackFloors(&core_, x, floor);
        for (int b = 0; b < kBands; ++b) {
            ASSERT_EQ(floor[b], Vad_TrackFloor(&reference, b, x[b])) << frame << " " << b;
        }
        ASSERT_EQ(0, std::memcmp(&core_, &reference, sizeof(core_))) << frame;
        core_.frame_count = reference.frame_count = frame;
    }
}

} // namespace

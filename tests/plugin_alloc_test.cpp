// The plugin's run() allocates nothing, whatever the block size and
// whatever changes between frames: mode, angle (a new fixed design in mode
// 1), the other settings, a new geometry (the second handle comes in), the
// detector's sensitivity. The counter replaces the process's allocator, so
// it sees the plugin's calls too (instantiation allocates: that proves it).
#include <gtest/gtest.h>

#include <vector>

#include "alloc/alloc_counter.h"
#include "plugin_support.h"

namespace {

using plugintest::Instance;
using plugintest::kFirstControl;
using plugintest::Plugin;

TEST(PluginAlloc, RunAllocatesNothing) {
    Plugin plugin;
    const std::vector<int16_t> in = plugintest::scene(16000, 16000);
    std::vector<float> mic[4], out(16000);
    for (int m = 0; m < 4; ++m) {
        for (size_t i = 0; i < 16000; ++i) mic[m].push_back(in[4 * i + m] / 32768.0f);
    }
    alloccount::start();
    Instance bf(plugin.beamformer(), 16000);
    Instance det(plugin.detector(), 16000);
    const alloccount::Counts made = alloccount::stop();
    ASSERT_TRUE(bf.ok() && det.ok());
    EXPECT_GE(made.total(), 3u) << "the counter does not see the plugin's allocations";
    const std::vector<float> defaults = plugintest::BfControls{}.values();
    for (size_t i = 0; i < defaults.size(); ++i) bf.control(kFirstControl + i) = defaults[i];
    det.control(1) = 1;
    bf.activate();
    det.activate();

    // A change every 8 blocks: {port offset, value}.
    struct Change {
        unsigned long control;
        float value;
    };
    const Change changes[] = {{0, 1},  {1, 40},  {1, -20}, {3, 6}, {2, 1},  {0, 3},  {7, 4},
                              {8, 0},  {4, -40}, {5, 1},   {6, 1}, {9, 1},  {10, 1.2f}, {11, 50},
                              {0, 0},  {2, 0},   {3, 4}};
    const unsigned long blocks[] = {1, 64, 128, 300, 7};
    size_t pos = 0, block = 0, changed = 0;
    alloccount::Counts during{};
    while (pos < 16000) {
        if (block % 8 == 7 && changed < sizeof changes / sizeof changes[0]) {
            bf.control(kFirstControl + changes[changed].control) = changes[changed].value;
            det.control(1) = static_cast<float>(changed % 3);
            ++changed;
        }
        const unsigned long n = std::min<unsigned long>(blocks[block++ % 5], 16000 - pos);
        bf.connect({&mic[0][pos], &mic[1][pos], &mic[2][pos], &mic[3][pos]}, {&out[pos]});
        det.connect({&mic[0][pos]}, {});
        const alloccount::Counts c = alloccount::count([&] {
            bf.run_connected(n);
            det.run_connected(n);
        });
        during.malloc_calls += c.malloc_calls;
        during.calloc_calls += c.calloc_calls;
        during.realloc_calls += c.realloc_calls;
        during.free_calls += c.free_calls;
        during.new_calls += c.new_calls;
        during.delete_calls += c.delete_calls;
        pos += n;
    }
    EXPECT_EQ(changed, sizeof changes / sizeof changes[0]);
    EXPECT_EQ(during.total(), 0u) << "malloc " << during.malloc_calls << ", calloc " << during.calloc_calls
                                  << ", realloc " << during.realloc_calls << ", free " << during.free_calls
                                  << ", new " << during.new_calls << ", delete " << during.delete_calls;
}

} // namespace

// The plugin's run() makes no system call: in a child process, once the
// instances are made, a seccomp filter kills the process on any system call
// but exit; the child then runs the beamformer and the detector through
// setting changes (a mode 1 redesign, a new geometry, a new sensitivity)
// and exits. Only a child that was not killed passes. Host only: under
// qemu-user the emulator makes system calls of its own, and the sanitizers'
// runtimes make theirs; there the test reports itself as skipped.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "plugin_support.h"

namespace {

using plugintest::Instance;
using plugintest::kFirstControl;
using plugintest::Plugin;

// Allows exit and exit_group; kills the process on anything else.
bool forbid_system_calls() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(PluginSyscalls, RunMakesNoSystemCall) {
#if defined(__arm__) || defined(__aarch64__)
    GTEST_SKIP() << "under qemu-user the emulator makes system calls of its own";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime makes system calls of its own";
#endif
    unsetenv("AUDIO_BF_DUMP");  // the library's debugging dump writes files by design
    Plugin plugin;
    const std::vector<int16_t> in = plugintest::scene(16000, 16000);
    std::vector<float> mic[4], out(16000);
    for (int m = 0; m < 4; ++m) {
        for (size_t i = 0; i < 16000; ++i) mic[m].push_back(in[4 * i + m] / 32768.0f);
    }
    Instance bf(plugin.beamformer(), 16000), det(plugin.detector(), 16000);
    ASSERT_TRUE(bf.ok() && det.ok());
    const std::vector<float> defaults = plugintest::BfControls{}.values();
    for (size_t i = 0; i < defaults.size(); ++i) bf.control(kFirstControl + i) = defaults[i];
    bf.activate();
    det.activate();
    // {control offset, value}: mode 1, new angles (redesigns), a new
    // spacing and layout (the second handle), mode 3, other settings.
    const float changes[][2] = {{0, 1}, {1, 40}, {3, 6}, {2, 1}, {1, -30}, {0, 3}, {7, 4}, {4, -40}, {5, 1}};

    const pid_t pid = fork();
    if (pid == 0) {
        if (!forbid_system_calls()) _exit(3);
        size_t pos = 0, block = 0, changed = 0;
        const unsigned long blocks[] = {1, 64, 300, 7, 128};
        while (pos < 16000) {
            if (block % 10 == 9 && changed < sizeof changes / sizeof changes[0]) {
                bf.control(kFirstControl + static_cast<unsigned long>(changes[changed][0])) = changes[changed][1];
                det.control(1) = static_cast<float>(changed % 3);
                ++changed;
            }
            const unsigned long n = std::min<unsigned long>(blocks[block++ % 5], 16000 - pos);
            // Connecting the ports is the host's business; only run() is under test.
            for (unsigned long m = 0; m < 4; ++m) bf.connect_port(m, &mic[m][pos]);
            bf.connect_port(4, &out[pos]);
            det.connect_port(0, &mic[0][pos]);
            bf.run_connected(n);
            det.run_connected(n);
            pos += n;
        }
        syscall(SYS_exit_group, changed == sizeof changes / sizeof changes[0] ? 0 : 4);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "run() made a system call (signal " << WTERMSIG(status) << ")";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the filter could not be installed; 4: not every change was made";
}

} // namespace

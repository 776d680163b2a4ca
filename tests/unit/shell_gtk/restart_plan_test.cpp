// The restart after the engine's launch abort: which message it answers, which processes it ends,
// when it starts the program again, and what it hands the new run.
#include "shell/gtk/restart_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace shell::gtk;
using namespace std::chrono_literals;

TEST(RestartPlan, AnswersOnlyTheLaunchersAbortForAProcessThatDiedUnreported) {
    struct Case {
        const char* message;
        bool answered;
    };
    const Case cases[] = {
        // The engine's own texts (WebKitGTK 2.50, IPC::readPIDFromPeer and ProcessLauncherGLib).
        {"readPIDFromPeer: Unexpected short read from PID socket. (This usually means the "
         "auxiliary process crashed immediately. Investigate that instead!)",
         true},
        {"readPIDFromPeer: Failed to read pid from PID socket: Connection reset by peer", true},
        {"readPIDFromPeer: No pid returned on PID socket", true},
        {"Failed to read pid from child process", true},
        // Other fatal errors end the program as before.
        {"Unable to spawn a new child process: No such file or directory", false},
        {"Failed to create pid socket wrapper: Bad file descriptor", false},
        {"Failed to read pid from child process: again", false},
        {"readPIDFromPeer", false},
        {"g_application_register: already registered", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_engine_launch_abort(c.message), c.answered) << c.message;
}

TEST(RestartPlan, EndsOnlyTheEnginesOwnChildren) {
    for (const char* name :
         {"WebKitWebProces", "WebKitNetworkPr", "WebKitGPUProces", "bwrap", "xdg-dbus-proxy"})
        EXPECT_TRUE(is_engine_helper(name)) << name;
    // A browser opened from the tray, or a helper of the file-type registration, lives on.
    for (const char* name : {"firefox", "epiphany", "update-mime-dat", "nubbly-pet", "bwrap2", ""})
        EXPECT_FALSE(is_engine_helper(name)) << name;
}

TEST(RestartPlan, ReadsTheNameAndParentOfAProcess) {
    auto web = parse_process_stat("4242 (WebKitWebProces) S 4100 4100 77 0 -1 4194560 1 0");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->name, "WebKitWebProces");
    EXPECT_EQ(web->parent, 4100);
    // A name may hold spaces and parentheses: it ends at the last ')'.
    auto odd = parse_process_stat("7 (a) (b c) Z 1 7 7");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name, "a) (b c");
    EXPECT_EQ(odd->parent, 1);
    for (const char* line : {"", "12", "12 (x", "12 x) S 1", "12 (x) S", "12 (x) S -1 2",
                             "12 (x)S 1 2", "12 (x) S one"})
        EXPECT_FALSE(parse_process_stat(line)) << line;
}

TEST(RestartPlan, TheMemoryCrossesTheRestartWhole) {
    const SteadyMillis now{5'000'000};
    const RestartMemory memory{SteadyMillis{4'990'123}, 3};
    EXPECT_EQ(decode_restart_memory(encode_restart_memory(memory), now), memory);
    EXPECT_EQ(decode_restart_memory("0:0", now), (RestartMemory{SteadyMillis{0}, 0}));
    // Anything else is a start of its own: the new run remembers nothing.
    for (const char* text : {"", "1", "1:", ":1", "a:1", "1:b", "-1:0", "1:-1", "+1:0", " 1:2",
                             "1:2 ", "1:2:3", "99999999999999999999:0", "5000001:0"})
        EXPECT_FALSE(decode_restart_memory(text, now)) << text;
}

// The waits of restarts at the given times, each starting from what the one before carried.
std::vector<std::chrono::milliseconds> waits_of(RestartMemory memory,
                                                const std::vector<SteadyMillis>& aborts) {
    std::vector<std::chrono::milliseconds> waits;
    for (SteadyMillis at : aborts) {
        RestartDecision decision = decide_restart(memory, at);
        if (!decision.restart)
            break;
        EXPECT_EQ(decision.carried.last_alive, memory.last_alive);
        EXPECT_EQ(decision.carried.restarts, memory.restarts + 1);
        waits.push_back(decision.wait);
        memory = decision.carried;
    }
    return waits;
}

TEST(RestartPlan, AtOnceAfterASignOfLifeThenWaitsThatDouble) {
    const SteadyMillis alive{1'000'000};
    // The engine worked, then aborted: the program is back at once.
    EXPECT_EQ(waits_of({alive, 0}, {alive + 5s}), (std::vector{0ms}));
    // Each next run aborts before the engine shows any sign of life: the waits double.
    EXPECT_EQ(waits_of({alive, 0}, {alive + 1s, alive + 2s, alive + 3s, alive + 5s, alive + 8s,
                                    alive + 13s, alive + 20s, alive + 30s, alive + 40s}),
              (std::vector{0ms, 250ms, 500ms, 1000ms, 2000ms, 4000ms, 8000ms, 8000ms, 8000ms}));
    // A sign of life in a later run starts afresh: the run notes it as {its time, 0}.
    EXPECT_EQ(waits_of({alive + 40s, 0}, {alive + 41s}), (std::vector{0ms}));
}

TEST(RestartPlan, GivesUpWhenTheEngineHasNotWorkedForAMinute) {
    const SteadyMillis alive{1'000'000};
    EXPECT_TRUE(decide_restart({alive, 0}, alive + RestartPacing::GIVE_UP - 1ms).restart);
    EXPECT_FALSE(decide_restart({alive, 0}, alive + RestartPacing::GIVE_UP).restart);
    EXPECT_FALSE(decide_restart({alive, 7}, alive + 10min).restart);
}

TEST(RestartPlan, AnEngineThatNeverStartsIsTriedAFewTimesOnly) {
    // Each run takes a second to start and aborts at once; its wait comes first.
    RestartMemory memory{SteadyMillis{0}, 0};
    SteadyMillis now{1s};
    int restarts = 0;
    for (RestartDecision d = decide_restart(memory, now); d.restart;
         d = decide_restart(memory, now)) {
        ++restarts;
        memory = d.carried;
        now += d.wait + 1s;
    }
    EXPECT_GE(restarts, 5);
    EXPECT_LE(restarts, 15);
}

TEST(RestartPlan, TheNewRunGetsTheToolkitsOptionsButNoPetFile) {
    struct Case {
        const char* what;
        std::vector<std::string> original;
        std::vector<std::string> left;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no argument", {"/usr/bin/nubbly-pet"}, {"/usr/bin/nubbly-pet"}, {"/usr/bin/nubbly-pet"}},
        {"pet files, imported already",
         {"./nubbly-pet", "a.nubblypet", "b.nubblypet"},
         {"./nubbly-pet", "a.nubblypet", "b.nubblypet"},
         {"./nubbly-pet"}},
        {"the toolkit's options stay, in their order",
         {"nubbly-pet", "--display", ":3", "a.nubblypet", "--name=x"},
         {"nubbly-pet", "a.nubblypet"},
         {"nubbly-pet", "--display", ":3", "--name=x"}},
        {"an option's value that is also an argument of the program's",
         {"nubbly-pet", "--class", "a", "a"},
         {"nubbly-pet", "a"},
         {"nubbly-pet", "--class", "a"}},
        {"nothing known", {}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restart_arguments(c.original, c.left), c.expected) << c.what;
}

TEST(RestartPlan, TheNewRunGetsTheUsersEnvironmentAndTheMemory) {
    const std::vector<std::string> environment = {
        "HOME=/home/u", "JSC_useJIT=false", "LP_NUM_THREADS=3", "MARK=1:0",
        "MARKED=x",     "DISPLAY=:0",       "EMPTY=",           "NOVALUE",
    };
    // JSC_useJIT was set for the engine; LP_NUM_THREADS is the user's own.
    EXPECT_EQ(restart_environment(environment, {"JSC_useJIT"}, "MARK", "17:2"),
              (std::vector<std::string>{"HOME=/home/u", "LP_NUM_THREADS=3", "MARKED=x",
                                        "DISPLAY=:0", "EMPTY=", "NOVALUE", "MARK=17:2"}));
}

}  // namespace

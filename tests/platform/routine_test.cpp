/*
 * Checks how routines wait, nest, fail and stop when a Headless app steps frames of 0.1 s. Script
 * supplies small coroutines that write a line to a shared list after each wait, so the list shows
 * how far each one got and in what order. The tests start them through startRoutine, step a known
 * number of frames and compare. The routine count shows that ended routines are also removed.
 */
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mill {
namespace {

// A behaviour whose routines note their steps.
class Script : public Behaviour {
public:
    explicit Script(std::vector<std::string>& notes) : steps(notes) {}
    std::vector<std::string>& steps;
    bool ready = false;

    Routine Seconds() {
        steps.push_back("begin");
        co_await waitSeconds(1.0);
        steps.push_back("after 1s");
        co_await waitSeconds(0.5);
        steps.push_back("after 1.5s");
    }
    Routine Until() {
        // The lambda reads the member through this on each check, so a test can set ready after
        // the routine has started.
        co_await waitUntil([this] { return ready; });
        steps.push_back("ready");
    }
    Routine Frames() {
        co_await waitFrame();
        steps.push_back("frame " + std::to_string(time().frameCount));
        // Both notes carry the frame count, which shows that the two waits end within the same
        // frame.
        co_await waitEndOfFrame();
        steps.push_back("end of frame " + std::to_string(time().frameCount));
    }
    Routine Child() {
        co_await waitSeconds(0.1);
        steps.push_back("child done");
    }
    Routine Parent() {
        co_await Child();
        steps.push_back("parent done");
    }
    Routine Failing() {
        co_await waitFrame();
        throw std::runtime_error("bad reply");
    }
    Routine AfterFailure() {
        try {
            // The error thrown inside the awaited routine comes out of this co_await, so an
            // ordinary try block can handle it.
            co_await Failing();
        } catch (const std::runtime_error& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
    }
    // The task is taken by value, so the coroutine frame keeps it for as long as the routine
    // waits.
    Routine AwaitTask(Task<int> task) {
        const int value = co_await task;
        steps.push_back("got " + std::to_string(value) + (std::this_thread::get_id() == mainThread ? " on main" : ""));
    }
    // Set when the script is built, which the fixture does on the test's own thread; AwaitTask
    // compares against it after it resumes.
    std::thread::id mainThread = std::this_thread::get_id();
};

// Members are built in this order and destroyed in reverse: the list comes first because the
// script refers to it, and the script needs the app. The script reference is good only until a
// test destroys its object.
struct Fixture : ::testing::Test {
    std::vector<std::string> steps;  // outlives the script
    Headless app{0.1F};
    Script& script = app.runtime().create("S").add<Script>(steps);
};

using Routines = Fixture;

TEST_F(Routines, WaitSecondsOfGameTimeFollowsTheTimeScale) {
    script.startRoutine(script.Seconds());
    EXPECT_EQ(script.steps, (std::vector<std::string>{"begin"})) << "runs at once up to its first wait";
    // Nine frames make 0.9 s, just short of the wait; the tenth reaches 1.0 s.
    app.step(9);
    EXPECT_EQ(script.steps.size(), 1U);
    app.step(1);  // game time 1.0
    EXPECT_EQ(script.steps.back(), "after 1s");
    app.runtime().time().timeScale = 0.0F;
    app.step(20);
    EXPECT_EQ(script.steps.back(), "after 1s") << "paused game time holds the wait";
    app.runtime().time().timeScale = 0.5F;
    app.step(9);
    EXPECT_EQ(script.steps.back(), "after 1s");
    app.step(1);  // 10 frames of 0.05 s
    EXPECT_EQ(script.steps.back(), "after 1.5s");
    EXPECT_EQ(app.runtime().routines().count(), 0U);
}

TEST_F(Routines, UntilIsCheckedOncePerFrame) {
    script.startRoutine(script.Until());
    // Set before any frame has run, so an empty list shows that starting the routine did not test
    // the condition.
    script.ready = true;
    EXPECT_TRUE(script.steps.empty()) << "the condition is first checked in a frame";
    app.step();
    EXPECT_EQ(script.steps, (std::vector<std::string>{"ready"}));
}

TEST_F(Routines, FrameAndEndOfFrameWaits) {
    script.startRoutine(script.Frames());
    app.step();
    EXPECT_EQ(script.steps, (std::vector<std::string>{"frame 1", "end of frame 1"}));
}

TEST_F(Routines, AwaitedRoutineRunsToItsEndFirstAndErrorsReachTheAwaiter) {
    script.startRoutine(script.Parent());
    script.startRoutine(script.AfterFailure());
    // Child needs 0.1 s, which is one frame, and Failing waits one frame before it throws, so two
    // frames are enough for both chains.
    app.step(2);
    EXPECT_EQ(script.steps, (std::vector<std::string>{"child done", "parent done", "caught bad reply"}));
}

TEST_F(Routines, AnUncaughtErrorEndsTheRoutineWithALogLine) {
    script.startRoutine(script.Failing());
    // No routine awaits this one, so the error goes to the log and the step itself does not throw.
    app.step(2);
    EXPECT_EQ(app.runtime().routines().count(), 0U);
    EXPECT_TRUE(app.log().contains("bad reply"));
}

TEST_F(Routines, StopAllAndDestructionEndThemAtTheirWait) {
    script.startRoutine(script.Seconds());
    script.startRoutine(script.Until());
    script.stopAllRoutines();
    script.ready = true;
    // Thirty frames are 3 s, well past the 1.5 s of Seconds, and ready is true, so either routine
    // would have added a note if it were still alive.
    app.step(30);
    EXPECT_EQ(script.steps, (std::vector<std::string>{"begin"}));

    const RoutineId id = script.startRoutine(script.Seconds());
    script.stopRoutine(id);
    script.startRoutine(script.Until());
    app.runtime().destroy(script.object());
    app.step(30);
    // Read through the fixture's own list, because script now refers to a destroyed object. The
    // second "begin" was written at once by startRoutine, before stopRoutine ended that run.
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "begin"}));
    EXPECT_EQ(app.runtime().routines().count(), 0U);
}

TEST_F(Routines, AStoppedRoutineMayStopItselfFromWithin) {
    struct SelfStop : Behaviour {
        int resumed = 0;
        // The loop has no exit of its own and goes on to another wait after destroying its object.
        // The coroutine is still running when destroy is called, so it must not be freed
        // underneath itself.
        Routine Loop() {
            for (;;) {
                co_await waitFrame();
                ++resumed;
                runtime().destroy(object());
            }
        }
    };
    auto& s = app.runtime().create("Self").add<SelfStop>();
    s.startRoutine(s.Loop());
    app.step(3);
    EXPECT_EQ(app.runtime().routines().count(), 0U);
}

TEST_F(Routines, TaskResultFromAnotherThreadResumesOnTheMainThread) {
    // The sleep makes it likely that the routine is already waiting when the result arrives, so
    // that it has to be resumed from outside.
    script.startRoutine(script.AwaitTask(runInBackground([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 7;
    })));
    EXPECT_TRUE(app.stepUntil([&] { return !steps.empty(); }));
    EXPECT_EQ(script.steps, (std::vector<std::string>{"got 7 on main"}));
}

TEST_F(Routines, AwaitingADoneTaskContinuesAtOnce) {
    script.startRoutine(script.AwaitTask(Task<int>::fromValue(3)));
    // No frame has been stepped, so the note must have been written before startRoutine returned.
    EXPECT_EQ(script.steps, (std::vector<std::string>{"got 3 on main"}));
}

TEST_F(Routines, TaskFinishingAfterItsBehaviourDiedResumesNothing) {
    Promise<int> promise;
    script.startRoutine(script.AwaitTask(promise.task()));
    app.runtime().destroy(script.object());
    // The promise outlives the awaiting routine. Resuming it now would touch the destroyed script,
    // and the frames after this give a late delivery the chance to show up.
    promise.resolve(1);
    app.step(3);
    EXPECT_EQ(app.runtime().routines().count(), 0U);
}

}  // namespace
}  // namespace mill

/*
 * Covers the remove_pet command: a window is destroyed, with its place and hit mask dropped, the
 * places file rewritten and the tray refreshed once, only when another pet window remains, hidden
 * or not; otherwise the caller is just hidden and keeps both. A window already being destroyed
 * does not count as remaining. The fixture starts with places and hit masks for pet-1 and pet-2
 * and installs the tray, and each removal is dispatched as a command whose answer is read from a
 * shared capture.
 */
#include <thread>

#include "core_fixture.h"
#include "flows/commands.h"
#include "flows/window_events.h"

namespace {

using core::HitMask;
using core::Place;
using core_test::CoreTest;
using shell::Json;

class RemovePet : public CoreTest {
  protected:
    // Both pets start with a place and a mask, so the tests can see which of the two were dropped.
    RemovePet() {
        set_places({{"pet-1", {1, 1, "mint"}}, {"pet-2", {2, 2, "mochi"}}});
        pets().set_hit_mask("pet-1", HitMask{1, 1, 1, {1}});
        pets().set_hit_mask("pet-2", HitMask{2, 2, 2, {2}});
        install_tray(app);
    }
    // Dispatches remove_pet; the answer lands in the returned capture once the task ends.
    std::shared_ptr<fake::Captured> remove(const shell::Window& caller) {
        auto captured = std::make_shared<fake::Captured>();
        flows::dispatch_command(app,
                                fake::make_command("remove_pet", Json::object(), caller, captured));
        return captured;
    }
    // Gives an "<unanswered>" failure when the task has not answered yet.
    static shell::Result<Json> answer_of(const std::shared_ptr<fake::Captured>& captured) {
        std::lock_guard lock(captured->mutex);
        return captured->answer.value_or(shell::fail("<unanswered>"));
    }
    int tray_refreshes() { return backend.tray_menu_replacements(); }
};

TEST_F(RemovePet, TheLastPetWindowIsHiddenAndKeepsItsPlaceAndMask) {
    shell::Window only = backend.add_window("pet-1", {1, 1});
    backend.add_window("main", {0, 0});  // not a pet window: does not count
    EXPECT_EQ(answer_of(remove(only)), Json(nullptr));
    EXPECT_FALSE(backend.window("pet-1")->visible);
    EXPECT_TRUE(places().contains("pet-1"));
    EXPECT_TRUE(pets().hit_mask_of("pet-1").has_value());
    EXPECT_EQ(tray_refreshes(), 1);
}

TEST_F(RemovePet, WithAnotherPetWindowEvenHiddenTheCallerIsDestroyed) {
    shell::Window visible = backend.add_window("pet-1", {1, 1});
    backend.add_window("pet-2", {2, 2}, /*visible=*/false);
    EXPECT_EQ(answer_of(remove(visible)), Json(nullptr));
    EXPECT_EQ(backend.window_labels(), std::vector<std::string>{"pet-2"});
    EXPECT_FALSE(places().contains("pet-1"));
    EXPECT_FALSE(pets().hit_mask_of("pet-1").has_value());
    EXPECT_TRUE(pets().hit_mask_of("pet-2").has_value());
    EXPECT_EQ(file_text(), R"({"pet-2":{"x":2,"y":2,"pet":"mochi"}})");
    EXPECT_EQ(tray_refreshes(), 1);
}

// The main thread has not yet carried out the first destroy when the second removal counts.
TEST_F(RemovePet, AWindowBeingDestroyedDoesNotCount) {
    // Destroy requests stay pending until run_deferred_destroys, so pet-1 still exists when
    // pet-2's removal counts the windows.
    backend.defer_destroy = true;
    shell::Window first = backend.add_window("pet-1", {1, 1});
    shell::Window second = backend.add_window("pet-2", {2, 2});
    EXPECT_EQ(answer_of(remove(first)), Json(nullptr));
    EXPECT_EQ(answer_of(remove(second)), Json(nullptr));
    // The same window put away twice does nothing more.
    EXPECT_EQ(answer_of(remove(first)), Json(nullptr));
    backend.run_deferred_destroys();
    // Only pet-1 was destroyed; pet-2, the last one, was hidden and keeps the single remaining
    // place.
    EXPECT_EQ(backend.window_labels(), std::vector<std::string>{"pet-2"});
    EXPECT_FALSE(backend.window("pet-2")->visible);
    EXPECT_EQ(places().size(), 1u);
}

TEST_F(RemovePet, TwoAtOnceNeverTakeAwayTheLastPetWindow) {
    // With tasks run off the calling thread, the two removals can overlap; fifty rounds give the
    // race many chances to show.
    backend.inline_tasks = false;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // Removes the windows left by the previous round so each round starts from scratch.
        for (const auto& label : backend.window_labels()) {
            (void)app.destroy_window(*app.find_page_window(label));
        }
        shell::Window a = backend.add_window("pet-1", {1, 1});
        shell::Window b = backend.add_window("pet-2", {2, 2});
        std::shared_ptr<fake::Captured> answers[2];
        std::thread other([&] { answers[1] = remove(b); });
        answers[0] = remove(a);
        other.join();
        backend.wait_for_tasks();
        EXPECT_EQ(answer_of(answers[0]), Json(nullptr));
        EXPECT_EQ(answer_of(answers[1]), Json(nullptr));
        auto left = backend.window_labels();
        // Exactly one window survives, and it is hidden rather than destroyed.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_FALSE(backend.window(left[0])->visible);
    }
}

TEST_F(RemovePet, ARequestThatCannotBeDeliveredAnswersTheShellError) {
    shell::Window first = backend.add_window("pet-1", {1, 1});
    shell::Window second = backend.add_window("pet-2", {2, 2});
    // The destroy request fails, and its error text must come back as the answer.
    backend.failures[fake::Operation::destroy] = "the event loop is gone";
    auto answer = answer_of(remove(first));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the event loop is gone");
    // What was removed and written stays so; no refresh.
    EXPECT_FALSE(places().contains("pet-1"));
    EXPECT_EQ(file_text(), R"({"pet-2":{"x":2,"y":2,"pet":"mochi"}})");
    EXPECT_EQ(tray_refreshes(), 0);
    // The window was not destroyed, so it still counts.
    backend.failures.clear();
    answer = answer_of(remove(second));
    EXPECT_EQ(answer, Json(nullptr));
    EXPECT_EQ(backend.window_labels(), std::vector<std::string>{"pet-1"});
}

}  // namespace

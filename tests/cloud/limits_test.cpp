// The sign-in slow-down and the request limits under parallel requests on
// one copy of the service and on three sharing one store: every guess is
// counted before its password is checked, so however many arrive at once
// the documented number gets through, and one more per wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/db.h"
#include "service_fixture.h"

namespace orb::cloud {
namespace {

using fixture::HeaderOf;
using nlohmann::json;

class Limits : public fixture::ServiceTest {
 protected:
  // The copies the requests are spread over: the fixture's own and more.
  std::vector<fixture::Service*> Copies(int n) {
    std::vector<fixture::Service*> all = {a_.get()};
    while (static_cast<int>(all.size()) < n) {
      more_.push_back(std::make_unique<fixture::Service>(temp_->url(), outbox(), &clock_));
      all.push_back(more_.back().get());
    }
    return all;
  }

  // `n` requests at once, spread round the copies; their statuses.
  std::vector<int> AllAtOnce(int n, const std::vector<fixture::Service*>& copies,
                             const std::function<Response(int, fixture::Service*)>& send) {
    std::vector<int> statuses(static_cast<size_t>(n));
    std::mutex m;
    std::condition_variable cv;
    int ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([&, i] {
        {
          std::unique_lock<std::mutex> lock(m);
          ++ready;
          cv.notify_all();
          cv.wait(lock, [&] { return ready == n; });
        }
        statuses[static_cast<size_t>(i)] = send(i, copies[static_cast<size_t>(i) % copies.size()]).status;
      });
    }
    for (auto& t : threads) t.join();
    return statuses;
  }

  std::vector<std::unique_ptr<fixture::Service>> more_;
};

int CountOf(const std::vector<int>& statuses, int status) {
  return static_cast<int>(std::count(statuses.begin(), statuses.end(), status));
}

TEST_P(Limits, ParallelGuessesAreHeldToTheSlowDownOnOneCopyAndOnThree) {
  for (const int copies : {1, 3}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    const std::vector<fixture::Service*> via = Copies(copies);
    const std::string email = "target" + std::to_string(copies) + "@example.com";
    const std::string from = "203.0.113." + std::to_string(copies);
    SignUp(email, "right1");
    const std::string wrong = json{{"email", email}, {"password", "wrong1"}}.dump();
    auto guess = [&](int, fixture::Service* copy) { return Call("POST", "/v1/sessions", wrong, "", from, copy); };

    // 24 guesses at once: five free ones and the sixth, whose failure starts
    // the wait; everything else waits, even on another copy.
    std::vector<int> burst = AllAtOnce(24, via, guess);
    EXPECT_EQ(CountOf(burst, 401), 6);
    EXPECT_EQ(CountOf(burst, 429), 18);
    // Then one guess per wait, however many try the moment it ends.
    for (int round = 0; round < 3; ++round) {
      const Response held = Call("POST", "/v1/sessions", wrong, "", from, via.back());
      ASSERT_EQ(held.status, 429);
      const int wait = std::stoi(HeaderOf(held, "Retry-After"));
      EXPECT_EQ(wait, 1 << round);
      clock_ += wait;
      burst = AllAtOnce(24, via, guess);
      EXPECT_EQ(CountOf(burst, 401), 1) << "round " << round;
      EXPECT_EQ(CountOf(burst, 429), 23) << "round " << round;
    }
    // None of it holds up the owner at other addresses, all at once.
    const std::string right = json{{"email", email}, {"password", "right1"}}.dump();
    burst = AllAtOnce(12, via, [&](int i, fixture::Service* copy) {
      return Call("POST", "/v1/sessions", right, "", "198.51.100." + std::to_string(i + 1), copy);
    });
    EXPECT_EQ(CountOf(burst, 200), 12);
  }
}

TEST_P(Limits, ASuccessfulSignInLeavesTheCountsAsTheyWere) {
  SignUp("share@example.com", "right1");
  SignUp("other@example.com", "other1");
  const std::string from = "203.0.113.50";
  // 19 failures from one address over other accounts: one short of its 20.
  for (int i = 0; i < 19; ++i) {
    const std::string body = json{{"email", "nobody" + std::to_string(i) + "@example.com"}, {"password", "x12345"}}.dump();
    ASSERT_EQ(Call("POST", "/v1/sessions", body, "", from).status, 401) << i;
  }
  // Any number of players at that address then sign in with their right
  // passwords without using up its free failures...
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(SignIn("share@example.com", "right1", from).empty()) << i;
  const std::string wrong = R"({"email":"other@example.com","password":"wrong1"})";
  // ...so the address's twentieth failure is free and the twenty-first starts its wait.
  EXPECT_EQ(Call("POST", "/v1/sessions", wrong, "", from).status, 401);
  EXPECT_EQ(Call("POST", "/v1/sessions", wrong, "", from).status, 401);
  const Response held = Call("POST", "/v1/sessions", R"({"email":"other@example.com","password":"other1"})", "", from);
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(HeaderOf(held, "Retry-After"), "1");
}

TEST_P(Limits, ParallelSignUpsFromOneAddressAreHeldToTheHourlyLimit) {
  const std::vector<fixture::Service*> via = Copies(3);
  const std::vector<int> statuses = AllAtOnce(30, via, [&](int i, fixture::Service* copy) {
    const std::string body = json{{"email", "new" + std::to_string(i) + "@example.com"}, {"password", "fresh1"}}.dump();
    return Call("POST", "/v1/accounts", body, "", "203.0.113.9", copy);
  });
  EXPECT_EQ(CountOf(statuses, 201), 20);
  EXPECT_EQ(CountOf(statuses, 429), 10);
}

INSTANTIATE_TEST_SUITE_P(OnEachStore, Limits, ::testing::Values("sqlite", "postgres"), fixture::StoreName);

}  // namespace
}  // namespace orb::cloud

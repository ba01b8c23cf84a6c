// Password hashing in the service's worker processes (the real binary in
// its worker mode), and the readiness check that the load balancer asks.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/db.h"
#include "cloud/health.h"
#include "cloud/passwords.h"
#include "cloud/router.h"
#include "cloud_process.h"
#include "stores.h"

namespace orb::cloud {
namespace {

const std::string kBinary = std::string(ORB_BINARY_DIR) + "/server/orbshrine-cloud";

// This process's children that are hashing workers.
std::vector<pid_t> Workers() {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    const std::string cmdline = testing::ReadFileText("/proc/" + std::to_string(pid) + "/cmdline");
    if (parent == getpid() && cmdline.find(kHashWorkerFlag) != std::string::npos && state != 'Z') out.push_back(pid);
  }
  if (d) closedir(d);
  return out;
}

TEST(PasswordWorkers, HashAndCheckInTheirOwnProcessesAndAreReplacedWhenKilled) {
  std::string error;
  auto hasher = MakeProcessHasher({kBinary, "orbshrine-cloud", kHashWorkerFlag}, 3, &error);
  ASSERT_NE(hasher, nullptr) << error;
  EXPECT_EQ(Workers().size(), 3u);
  const std::string hash = hasher->Hash("right1");
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << hash;
  // The same hash the service has always stored: checked here and there alike.
  EXPECT_TRUE(VerifyPasswordHere(hash, "right1"));
  EXPECT_FALSE(NeedsRehash(hash));
  struct Case {
    std::string hash, password;
    bool right;
  };
  const Case cases[] = {
      {hash, "right1", true},
      {hash, "wrong1", false},
      {HashPasswordHere("other1"), "other1", true},
      {hash, std::string("right1\0tail", 11), false},  // the whole password, NULs and all
      {"not a hash", "right1", false},
      {std::string("$argon2id\0", 10), "right1", false},
  };
  // Several callers at once share the three workers.
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases)
      callers.emplace_back([&, c] { wrong += hasher->Verify(c.hash, c.password) != c.right; });
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
  // One hash and ten checks: a stored hash holding a NUL never reaches a worker.
  EXPECT_EQ(hasher->totals().checks, 11);
  EXPECT_GT(hasher->totals().seconds, 0);

  // A worker killed (out of memory, say) is replaced; one that dies in the
  // middle of a check costs that caller an error, never a wrong answer.
  for (pid_t pid : Workers()) kill(pid, SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int failures = 0;
  for (int i = 0; i < 6; ++i) {
    try {
      EXPECT_TRUE(hasher->Verify(hash, "right1"));
    } catch (const HashError&) {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0);  // each was found dead before it was asked
  EXPECT_TRUE(hasher->Verify(hash, "right1"));
  EXPECT_EQ(Workers().size(), 3u);
  // Gone with the hasher.
  hasher.reset();
  EXPECT_TRUE(Workers().empty());
}

TEST(PasswordWorkers, TheWorkerModeIsNotForPeople) {
  testing::TempStore store("sqlite");
  CloudProcess p(store.dir() / "worker.log", {kHashWorkerFlag});
  ASSERT_TRUE(p.Exited(5000));
  EXPECT_NE(p.code(), 0);
}

TEST(Readiness, SaysReadyWhileTheStoreAnswersAndNotOnceItIsGoneOrStopping) {
  testing::TempStore temp("postgres");
  if (temp.url().empty()) GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
  std::string error;
  auto store = db::Database::Open(temp.url(), 2, &error);
  ASSERT_NE(store, nullptr) << error;
  Router router;
  Readiness readiness(*store, 50);
  readiness.AddRoutes(router);
  auto status = [&](const char* path) {
    Request r;
    r.method = "GET";
    r.path = path;
    return router.Dispatch(r).status;
  };
  EXPECT_EQ(router.LaneOf(Request{"GET", kReadyPath, {}, {}, "", "", ""}), Lane::kInline);
  EXPECT_EQ(status(kHealthPath), 200);
  EXPECT_EQ(status(kReadyPath), 200);
  // The database goes away under it: within a few probes it is not ready,
  // while it is still alive.
  PGconn* admin = PQconnectdb(testing::PgClusterUrl().c_str());
  const std::string name = temp.url().substr(temp.url().rfind('/') + 1);
  PQclear(PQexec(admin, ("DROP DATABASE " + name + " WITH (FORCE)").c_str()));
  for (int i = 0; i < 100 && readiness.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status(kReadyPath), 503);
  EXPECT_EQ(status(kHealthPath), 200);
  // Back again.
  PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
  PQfinish(admin);
  for (int i = 0; i < 100 && !readiness.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status(kReadyPath), 200);
  readiness.Drain();
  EXPECT_EQ(status(kReadyPath), 503);
}

}  // namespace
}  // namespace orb::cloud

#pragma once
// Password hashing: Argon2id v1.3 through libsodium, at its "interactive"
// cost (2 passes over 64 MiB, one lane; docs/backend.md says why), kept as
// libsodium's self-describing strings ($argon2id$v=19$m=65536,t=2,p=1$...).
//
// A check costs ~50 ms of one core and 64 MiB that libsodium maps afresh and
// unmaps each time. Threads of one process doing that at once wait for each
// other in the kernel (page faults and unmapping take the process's memory
// lock, unmapping interrupts every core the process runs on), so they top
// out near 2.5 cores whatever their number; separate processes do not. The
// service therefore hashes in worker processes of its own, each started as
// the service's own binary, one check at a time each.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orb::cloud {

// Hashing failed for want of memory or of a worker: worth another try later.
class HashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PasswordHasher {
 public:
  virtual ~PasswordHasher() = default;
  // Both throw HashError when the hash cannot be computed.
  virtual std::string Hash(const std::string& password) = 0;
  virtual bool Verify(const std::string& hash, const std::string& password) = 0;
  // Checks that ran to their end, and their total time, since the start.
  struct Totals {
    long long checks = 0;
    double seconds = 0;
  };
  virtual Totals totals() const = 0;
};

// Hashes on the calling thread.
std::unique_ptr<PasswordHasher> MakeInlineHasher();

// Hashes in `processes` workers, each started from the executable
// command[0] with the arguments that follow (argv[0] first: the service's
// own binary with its worker flag) and its end of a socket pair as
// descriptor 3; a caller waits for a free one. A worker that dies is
// replaced at its next use. Null with a reason when the first cannot start.
std::unique_ptr<PasswordHasher> MakeProcessHasher(const std::vector<std::string>& command, int processes,
                                                  std::string* error);

// The argument the service starts its own binary with as a worker.
inline constexpr const char* kHashWorkerFlag = "--hash-worker";

// The worker's side: answers requests on descriptor `fd` until the service
// closes it (or dies). Returns the process's exit code.
int RunHashWorker(int fd);

// The same on the calling thread, for the workers and for MakeInlineHasher.
std::string HashPasswordHere(const std::string& password);
bool VerifyPasswordHere(const std::string& hash, const std::string& password);
// A stored hash made with other parameters than today's.
bool NeedsRehash(const std::string& hash);

}  // namespace orb::cloud

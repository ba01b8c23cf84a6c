#pragma once
// The preference store: the one place the game keeps its progress. Values are
// typed (int, float, string); reads come from memory, writes become durable at
// Flush().
//
// The store is a file that database tools can edit, and they often write
// text where the game wrote a number or the reverse. A read under another type
// than the stored one therefore takes what is plainly meant (an int stored as
// the text "12" or " +12", a number stored where text digits are expected) and
// anything else is set aside: the stored value is kept in the store's
// set-aside record, so the game's next write of the key cannot lose it, the
// read answers with the default, and the player is told once.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orb::platform {

using PrefValue = std::variant<int32_t, float, std::string>;

// A stored value the game could not read, kept aside.
struct SetAsideValue {
  std::string key;
  std::string raw;  // the stored value as text, for the log and the notice
  std::string why;
};

// Why progress is not being saved right now.
enum class SaveProblem { None, DiskFull, Failed };

class PrefStore {
 public:
  virtual ~PrefStore() = default;
  virtual int32_t GetInt(const std::string& key, int32_t def) const = 0;
  virtual void SetInt(const std::string& key, int32_t value) = 0;
  virtual float GetFloat(const std::string& key, float def) const = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  virtual std::string GetString(const std::string& key, const std::string& def) const = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  // Makes every value set so far durable: at once, or, while the front end
  // groups a frame's flushes (MemoryPrefs::HoldFlushes), with the one commit
  // at the end of the frame. Returns false when the commit failed (or, held,
  // when the last one did); the values stay in memory and the next commit
  // tries again.
  virtual bool Flush() = 0;
  // The stored value, whatever its type (for the automation's `pref`).
  virtual std::optional<PrefValue> Raw(const std::string& key) const = 0;

  // GetInt that tells an unreadable value from a stored one: def when the key
  // is absent, nullopt when a value is stored that cannot be read as an int
  // (it is set aside, as GetInt would).
  virtual std::optional<int32_t> ReadInt(const std::string& key, int32_t def) const = 0;
  // Keeps the stored value of `key` aside, because the game cannot use it and
  // goes on with the default. Once per key and value. Const because reads
  // find the need; it changes no value.
  virtual void SetAside(const std::string& key, const std::string& why) const = 0;
  // The values set aside since the last call (not those set aside in an
  // earlier run): what the player has not been told yet.
  virtual std::vector<SetAsideValue> TakeSetAside() = 0;
  // Whether TakeSetAside would return anything.
  virtual bool HasSetAsideToTell() const = 0;
  // Why the last flush failed; None after a successful one.
  virtual SaveProblem saveProblem() const = 0;
};

// Shared in-memory part of every store, and the test double.
class MemoryPrefs : public PrefStore {
 public:
  using Reporter = std::function<void(const std::string&)>;
  explicit MemoryPrefs(Reporter onMisuse = {}) : onMisuse_(std::move(onMisuse)) {}

  int32_t GetInt(const std::string& key, int32_t def) const override;
  void SetInt(const std::string& key, int32_t value) override;
  float GetFloat(const std::string& key, float def) const override;
  void SetFloat(const std::string& key, float value) override;
  std::string GetString(const std::string& key, const std::string& def) const override;
  void SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override;
  bool Flush() override;
  std::optional<PrefValue> Raw(const std::string& key) const override;
  std::optional<int32_t> ReadInt(const std::string& key, int32_t def) const override;
  void SetAside(const std::string& key, const std::string& why) const override;
  std::vector<SetAsideValue> TakeSetAside() override;
  bool HasSetAsideToTell() const override { return !setAsideNew_.empty(); }
  SaveProblem saveProblem() const override { return saveProblem_; }

  // One commit per frame. A swipe that collects a hundred orbs flushes a
  // hundred times inside one frame; each flush as its own disk sync would
  // cost the frame tens of milliseconds. While held, Flush only notes that
  // a commit is owed, and the front end pays it with CommitHeld at the end
  // of the frame, and at once when the app pauses, quits or changes scene,
  // so whatever a frame flushed is durable when the frame ends.
  void HoldFlushes(bool hold) { holding_ = hold; }
  // Commits now if a held flush is owed; true when nothing was owed.
  bool CommitHeld() { return commitOwed_ ? CommitNow() : true; }
  // Commits now, held or not: for what must find everything on disk (a copy of the file).
  bool FlushNow() {
    ++flushCount_;
    return CommitNow();
  }
  bool commitOwed() const { return commitOwed_; }

  // Flush calls, held or not; and the commits that actually ran.
  int flushCount() const { return flushCount_; }
  int commitCount() const { return commitCount_; }
  // Nothing stored at all (a store just made).
  bool empty() const { return values_.empty() && unreadable_.empty(); }
  // Every value held, by key (what a test compares before and after).
  const std::map<std::string, PrefValue>& values() const { return values_; }
  void setMisuseReporter(Reporter r) { onMisuse_ = std::move(r); }

  // Test double: a value that has no form the store can hold (what a real
  // store finds as a blob or a null), and flushes that fail as on a full disk.
  void PutUnreadableForTest(const std::string& key, const std::string& description);
  void FailFlushesForTest(SaveProblem problem) { failFlushes_ = problem; }
  // Every value set aside so far, in this run.
  const std::vector<SetAsideValue>& setAsideSoFar() const { return setAsideAll_; }

 protected:
  virtual void OnSet(const std::string& key) { (void)key; }
  // Makes every value set so far durable (the in-memory double only records
  // the outcome it was told to fail with).
  virtual bool Commit();
  // A value is being set aside: a real store keeps its exact stored form.
  // Returns false when that very value was set aside in an earlier run (the
  // player has been told then).
  virtual bool OnSetAside(const SetAsideValue& v) const {
    (void)v;
    return true;
  }
  std::map<std::string, PrefValue> values_;
  // Stored values with no form the game can hold, with a description.
  std::map<std::string, std::string> unreadable_;
  int flushCount_ = 0;
  int commitCount_ = 0;
  SaveProblem saveProblem_ = SaveProblem::None;

 private:
  template <class T>
  std::optional<T> Read(const std::string& key, const T& def) const;
  void Report(const std::string& key, const std::string& msg) const;
  bool CommitNow();
  Reporter onMisuse_;
  bool holding_ = false;
  bool commitOwed_ = false;
  SaveProblem failFlushes_ = SaveProblem::None;
  mutable std::set<std::pair<std::string, std::string>> setAsideSeen_;
  mutable std::vector<SetAsideValue> setAsideNew_;
  mutable std::vector<SetAsideValue> setAsideAll_;
  mutable std::set<std::string> reported_;
};

// Text form of a stored value for logs and the automation.
std::string PrefValueToText(const PrefValue& v);

// A whole number exactly as the game writes one: decimal digits with an
// optional leading "-", nothing around them. What the game reads back from
// its own files (the stored encodings, the content tables, the service's
// answers) must be in this form.
std::optional<int64_t> DecimalInteger(std::string_view text);
// The whole number a person plainly meant by `text`: decimal digits with an
// optional sign, allowing surrounding spaces and one leading "+". Group
// separators, decimals and exponents are not guessed at ("1,000", "100.0").
std::optional<int64_t> PlainInteger(std::string_view text);
// The same for a decimal number ("-12.5", " 3", "1e2"); never NaN or infinite.
std::optional<double> PlainNumber(std::string_view text);

}  // namespace orb::platform

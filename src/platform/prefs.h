#pragma once
// The preference store: the one place the game keeps its progress. Values are
// typed (int, float, string); reads come from memory, writes become durable at
// Flush(). Reading a key under another type than it was written with is a
// programming error: the store logs it and answers with the default.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace orb::platform {

using PrefValue = std::variant<int32_t, float, std::string>;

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
  // Makes every value set so far durable. Returns false when the commit failed;
  // the values stay in memory and the next Flush tries again.
  virtual bool Flush() = 0;
  // The stored value, whatever its type (for the automation's `pref`).
  virtual std::optional<PrefValue> Raw(const std::string& key) const = 0;
};

// Shared in-memory part of every store: typed values, type-mismatch reports.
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

  int flushCount() const { return flushCount_; }
  void setMisuseReporter(Reporter r) { onMisuse_ = std::move(r); }

 protected:
  virtual void OnSet(const std::string& key) { (void)key; }
  std::map<std::string, PrefValue> values_;
  int flushCount_ = 0;

 private:
  template <class T>
  T Get(const std::string& key, const T& def, const char* typeName) const;
  Reporter onMisuse_;
};

// Text form of a stored value for logs and the automation.
std::string PrefValueToText(const PrefValue& v);

}  // namespace orb::platform

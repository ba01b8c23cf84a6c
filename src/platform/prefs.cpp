#include "platform/prefs.h"

#include <cstdio>

namespace orb::platform {

template <class T>
T MemoryPrefs::Get(const std::string& key, const T& def, const char* typeName) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  if (onMisuse_) onMisuse_("preference \"" + key + "\" read as " + typeName + " but stored as another type");
  return def;
}

int32_t MemoryPrefs::GetInt(const std::string& key, int32_t def) const { return Get<int32_t>(key, def, "int"); }
float MemoryPrefs::GetFloat(const std::string& key, float def) const { return Get<float>(key, def, "float"); }
std::string MemoryPrefs::GetString(const std::string& key, const std::string& def) const {
  return Get<std::string>(key, def, "string");
}

void MemoryPrefs::SetInt(const std::string& key, int32_t value) {
  values_[key] = value;
  OnSet(key);
}
void MemoryPrefs::SetFloat(const std::string& key, float value) {
  values_[key] = value;
  OnSet(key);
}
void MemoryPrefs::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  OnSet(key);
}

bool MemoryPrefs::HasKey(const std::string& key) const { return values_.count(key) != 0; }

bool MemoryPrefs::Flush() {
  ++flushCount_;
  return true;
}

std::optional<PrefValue> MemoryPrefs::Raw(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string PrefValueToText(const PrefValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (const auto* f = std::get_if<float>(&v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*f));
    return buf;
  }
  return std::get<std::string>(v);
}

}  // namespace orb::platform

/*
 * Copies the preference store into numbered files in one folder, deletes the oldest beyond a
 * limit, and puts a copy or a given set of values back into the store. The set of backups is not
 * held in memory: the folder is listed anew each time, and the file names carry the order. A plain
 * backup is Copy, then Rotate; a replacement is Copy, the replacement itself, then Rotate. Read
 * opens a backup on its own read-only connection and does not touch the store.
 */
#include "platform/local_backups.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>

#include "platform/data_dir.h"
#include "platform/durable_file.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sqlite_prefs.h"

namespace orb::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "prefs-";
constexpr std::string_view kSuffix = ".sqlite3";

std::string LocalStamp(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// False for empty text. It also keeps out a minus sign, which DecimalInteger alone would accept.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "prefs-YYYYMMDD-HHMMSS-N.sqlite3", or nothing for any other name.
std::optional<LocalBackups::Entry> ParseName(const fs::path& p) {
  const std::string name = p.filename().string();
  std::string_view s(name);
  if (s.size() <= kPrefix.size() + kSuffix.size() || s.substr(0, kPrefix.size()) != kPrefix ||
      s.substr(s.size() - kSuffix.size()) != kSuffix)
    return std::nullopt;
  // What is left of "prefs-YYYYMMDD-HHMMSS-12.sqlite3" is "YYYYMMDD-HHMMSS-12": the stamp is
  // characters 0 to 14 and the number starts at 16. The shortest valid text is therefore 17 long,
  // 16 characters and one digit.
  s = s.substr(kPrefix.size(), s.size() - kPrefix.size() - kSuffix.size());
  // YYYYMMDD-HHMMSS-N
  if (s.size() < 17 || s[8] != '-' || s[15] != '-') return std::nullopt;
  // Digits are checked, the calendar is not: a month 13 passes, as the stamp is kept only as text
  // and takes no part in the order.
  if (!AllDigits(s.substr(0, 8)) || !AllDigits(s.substr(9, 6)) || !AllDigits(s.substr(16))) return std::nullopt;
  LocalBackups::Entry e;
  const std::string_view n = s.substr(16);
  // A number no run of copies reaches is someone else's name (and would
  // make the next number wrap around to the oldest).
  const std::optional<int64_t> number = n.size() <= 12 ? DecimalInteger(n) : std::nullopt;
  if (!number) return std::nullopt;
  e.number = static_cast<uint64_t>(*number);
  e.path = p.string();
  e.name = name;
  e.stamp = std::string(s.substr(0, 15));
  return e;
}

}  // namespace

// A `keep` of 0 or less becomes 1, so a rotation always spares the first entry of List, whose
// number the next copy counts on from.
LocalBackups::LocalBackups(SqlitePrefs& store, const std::string& dataDir, int keep, const Log& log)
    : store_(store), folder_((fs::path(dataDir) / kFolderName).string()), keep_(std::max(1, keep)), log_(log) {}

// A folder that does not exist sets ec at once, the loop does not run and the list is empty.
std::vector<LocalBackups::Entry> LocalBackups::List() const {
  std::vector<Entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    // A failed query leaves its error in ec, but increment sets ec anew before the loop tests it,
    // so one unreadable entry is skipped without ending the listing.
    if (!it->is_regular_file(ec)) continue;
    if (auto e = ParseName(it->path())) out.push_back(std::move(*e));
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.number > b.number; });
  return out;
}

void LocalBackups::RemoveLeftovers() const {
  // Only this game, which holds the data folder's lock, makes copies here:
  // a temporary file now is what a killed run left behind.
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kTempPrefix, 0) != 0) continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
    log_.Info("local backups: removed " + name + ", left by a copy that did not finish");
  }
}

std::string LocalBackups::Copy(std::time_t now, std::string& error) {
  if (const std::string err = EnsureDataDir(folder_); !err.empty()) {
    error = err;
    return "";
  }
  // This must come before the new temporary file exists, because everything with that prefix is
  // deleted.
  RemoveLeftovers();
  const std::vector<Entry> existing = List();
  // List is newest first, so front() has the highest number: with copies 7, 6 and 5 the next is 8.
  const uint64_t number = existing.empty() ? 1 : existing.front().number + 1;
  const std::string name = std::string(kPrefix) + LocalStamp(now) + "-" + std::to_string(number) + std::string(kSuffix);
  const std::string final = (fs::path(folder_) / name).string();
  std::random_device rd;
  // The temporary file lies in the same folder as the final one, so that publishing can be a
  // rename within one file system and RemoveLeftovers can find the file after a failure.
  const std::string temp = (fs::path(folder_) / (std::string(kTempPrefix) + std::to_string(rd()) + "-" + name)).string();
  std::function<void()> step;
  if (testHook) step = [this] { testHook("step"); };
  // On failure no backup name has appeared yet; a temporary file still there goes with the next
  // copy.
  if (!store_.CopyTo(temp, error, step, pagesPerStep)) return "";
  if (testHook) testHook("copied");
  if (!PublishFile(temp, final, error)) return "";
  log_.Info("local backups: " + name + " made");
  if (afterChange_) afterChange_();
  return final;
}

void LocalBackups::Rotate() {
  const std::vector<Entry> all = List();
  bool removed = false;
  // With keep_ 5 and seven copies, indexes 5 and 6 are removed, the two lowest numbers. A file
  // that cannot be removed is only logged, and the next rotation tries it again.
  for (size_t i = static_cast<size_t>(keep_); i < all.size(); ++i) {
    std::error_code ec;
    fs::remove(all[i].path, ec);
    if (ec) {
      log_.Warn("local backups: " + all[i].name + " could not be removed: " + ec.message());
    } else {
      log_.Info("local backups: " + all[i].name + " removed, " + std::to_string(keep_) + " newer ones are kept");
      removed = true;
    }
  }
  if (removed && afterChange_) afterChange_();
}

// Rotates only after a copy succeeded, so a failed one costs no older backup.
std::string LocalBackups::Take(std::time_t now, std::string& error) {
  std::string made = Copy(now, error);
  if (!made.empty()) Rotate();
  return made;
}

LocalBackups::Contents LocalBackups::Read(const std::string& path) {
  Contents c;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    c.problem = "the file is missing";
    return c;
  }
  sqlite3* db = nullptr;
  // Every exit after this point goes through here. SQLite usually hands out a connection even when
  // opening fails, so it is closed in that case too. A problem also drops the values read so far.
  auto done = [&](std::string problem) {
    if (db) sqlite3_close_v2(db);
    if (!problem.empty()) {
      c.values.clear();
      c.problem = std::move(problem);
    }
    return c;
  };
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return done("it cannot be opened");
  // Puts the first column of the first row into `out`, with NULL as "". False means that the
  // statement failed or gave no row.
  auto oneText = [&](const char* sql, std::string& out) {
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    if (ok) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      out = t ? t : "";
    }
    sqlite3_finalize(s);
    return ok;
  };
  std::string check;
  if (!oneText("PRAGMA integrity_check", check) || check != "ok") return done("it is damaged");
  std::string version;
  // A file without this table or row is not refused here; the query of prefs below decides whether
  // it can be used.
  if (oneText("SELECT value FROM meta WHERE name = 'schema_version'", version)) {
    const auto v = PlainInteger(version);
    if (!v) return done("its format is unknown");
    if (*v > SqlitePrefs::kSchemaVersion) return done("it was made by a newer version of the game");
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &s, nullptr) != SQLITE_OK)
    return done("it holds no saved game");
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    if (!k) continue;
    // The byte count is asked for after the text, as SQLite requires for a matching length, and
    // keeps any zero bytes inside the key.
    std::string key(k, static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    // The storage class of the value itself decides; the column "type" is selected but not
    // consulted.
    switch (sqlite3_column_type(s, 2)) {
      case SQLITE_INTEGER: {
        // PrefValue has no 64-bit integer, so a number outside int32_t is shown as text:
        // 3000000000 becomes "3000000000".
        const int64_t i = sqlite3_column_int64(s, 2);
        if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
          c.values[key] = static_cast<int32_t>(i);
        else
          c.values[key] = std::to_string(i);
        break;
      }
      case SQLITE_FLOAT: c.values[key] = static_cast<float>(sqlite3_column_double(s, 2)); break;
      case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        c.values[key] = std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, 2)));
        break;
      }
      default: break;  // nothing the summary can show
    }
  }
  sqlite3_finalize(s);
  // The loop also ends on an error. Without this check a file that breaks off halfway would pass
  // as a smaller saved game.
  if (rc != SQLITE_DONE) return done("it cannot be read to the end");
  return done("");
}

// A failed copy leaves lastSetAside_ empty, and the caller must then not touch the store.
bool LocalBackups::SetCurrentAside(std::time_t now, std::string& error) {
  std::string why;
  lastSetAside_ = Copy(now, why);
  if (lastSetAside_.empty()) {
    error = "the current game could not be kept as a backup first (" + why + ")";
    return false;
  }
  return true;
}

bool LocalBackups::ReplaceKeepingCopy(std::time_t now, const std::function<bool(std::string& error)>& replace,
                                      std::string& error) {
  // The copy of the current game goes first, and the rotation waits until
  // the replacement is done: it must not remove the very backup being restored.
  if (!SetCurrentAside(now, error)) return false;
  const bool ok = replace(error);
  // Runs even if the replacement failed, since the extra copy was made either way. With keep_ 5
  // and copies 1 to 5, restoring 1 first makes copy 6; only now may 1 be removed.
  Rotate();
  return ok;
}

bool LocalBackups::Restore(const std::string& path, std::time_t now, std::string& error) {
  // Checked before anything is copied, so an unusable file changes neither the folder nor the
  // store. The values read here serve only this check: ReplaceAllFrom is given the path.
  const Contents c = Read(path);
  if (!c.problem.empty()) {
    error = fs::path(path).filename().string() + " cannot be restored: " + c.problem;
    return false;
  }
  const bool ok = ReplaceKeepingCopy(now, [&](std::string& e) {
    std::string why;
    if (store_.ReplaceAllFrom(path, why)) return true;
    e = "the backup could not be restored (" + why + ")";
    return false;
  }, error);
  if (ok)
    log_.Info("local backups: " + fs::path(path).filename().string() + " restored; the game it replaced is " +
              fs::path(lastSetAside_).filename().string());
  return ok;
}

bool LocalBackups::Replace(const std::map<std::string, PrefValue>& values, std::time_t now, std::string& error) {
  return ReplaceKeepingCopy(now, [&](std::string& e) {
    std::string why;
    if (store_.ReplaceAll(values, why)) return true;
    e = "the saved game could not be replaced (" + why + ")";
    return false;
  }, error);
}

}  // namespace orb::platform

#pragma once
// Files that are either whole or absent: a copy or an export is written under
// a temporary name beside its final one, made durable, and only then renamed
// into place, so a process killed halfway (or a power cut) never leaves a
// partial file under the final name, nor replaces a good file with one.
#include <string>
#include <string_view>

namespace orb::platform {

// Flushes the file's contents to the disk.
bool SyncFile(const std::string& path, std::string& error);
// Makes a rename or removal in `folder` durable.
bool SyncFolder(const std::string& folder, std::string& error);
// Syncs `temp`, renames it to `final` (replacing nothing: fails if `final`
// exists) and syncs the folder. On failure `temp` is removed.
bool PublishFile(const std::string& temp, const std::string& final, std::string& error);
// Writes `bytes` to `path` that way (a temporary name in the same folder).
bool WriteFileDurably(const std::string& path, std::string_view bytes, std::string& error);

// The prefix of temporary names; files with it are leftovers of a run that
// stopped halfway, safe to remove when no copy is being made.
inline constexpr const char* kTempPrefix = ".partial-";

}  // namespace orb::platform

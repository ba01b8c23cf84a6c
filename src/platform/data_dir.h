#pragma once
// Where this user's game data lives (the preference store, screenshots).
// The front end resolves it once at start-up from the environment and passes
// it down; nothing below the front end reads the environment itself.
#include <string>
#include <system_error>

namespace orb::platform {

// $XDG_DATA_HOME/orbshrine/, else $HOME/.local/share/orbshrine/. A relative
// XDG_DATA_HOME is ignored, as the XDG base-directory rules ask. Either
// argument may be null (unset). Returns "" when neither gives a usable path.
std::string DefaultDataDir(const char* xdgDataHome, const char* home);

// DefaultDataDir() from this process's environment.
std::string DefaultDataDirFromEnvironment();

// Where the game may keep what it can make again (rasterised pictures):
// $XDG_CACHE_HOME/orbshrine/, else $HOME/.cache/orbshrine/; never the data
// folder, which holds only the player's progress. "" when neither is usable.
std::string DefaultCacheDir(const char* xdgCacheHome, const char* home);
std::string DefaultCacheDirFromEnvironment();

// Creates the folder and its parents. A folder created here is private to the
// user (0700): it holds the player's progress. Returns "" on success, else a
// message naming the folder and the reason (and the system's reason in `why`).
std::string EnsureDataDir(const std::string& dir, std::error_code* why = nullptr);

// The whole path of `path`, normalised, so that a copy of it finds the file
// from anywhere (what the player is shown); `path` itself when the current
// folder cannot be known.
std::string AbsolutePath(const std::string& path);

}  // namespace orb::platform

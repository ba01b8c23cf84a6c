#include "platform/durable_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace orb::platform {

namespace fs = std::filesystem;

namespace {

std::string Why(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// link()'s answers for a folder that has no hard links at all: some
// removable media (EPERM, ENOTSUP), a link across file systems (EXDEV), and
// emscripten's file system in a browser, which refuses every link (EMLINK).
bool NoHardLinks(int err) {
  return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV || err == EMLINK;
}

}  // namespace

bool SyncFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Why("opening " + path, errno);
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  // Saved before close, which may change errno.
  const int err = errno;
  ::close(fd);
  if (!ok) error = Why("writing " + path + " to the disk", err);
  return ok;
}

bool SyncFolder(const std::string& folder, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = Why("opening " + folder, errno);
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) error = Why("writing " + folder + " to the disk", err);
  return ok;
}

bool PublishFile(const std::string& temp, const std::string& final, std::string& error) {
  auto fail = [&](std::string why) {
    std::error_code ec;
    fs::remove(temp, ec);
    error = std::move(why);
    return false;
  };
  if (!SyncFile(temp, error)) return fail(error);
  // renameat2(RENAME_NOREPLACE) is not on every file system; link + unlink
  // refuses to replace just the same and is atomic where it works.
  if (::link(temp.c_str(), final.c_str()) != 0) {
    const int err = errno;
    if (err == EEXIST) return fail(final + " already exists");
    if (!NoHardLinks(err)) return fail(Why("naming " + final, err));
    // No hard links here: a plain rename, after the same check, which
    // leaves in place whatever has the name, even a dangling symbolic link
    // (as link() would). Between the check and the rename nothing else can
    // take the name: the game's lock on its folder (the page's lock in a
    // browser) keeps other copies of the game out of it.
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(final, ec);
    if (!fs::status_known(st)) return fail("naming " + final + ": " + ec.message());
    if (st.type() != fs::file_type::not_found) return fail(final + " already exists");
    if (::rename(temp.c_str(), final.c_str()) != 0) return fail(Why("naming " + final, errno));
  } else {
    ::unlink(temp.c_str());
  }
  const std::string folder = fs::path(final).parent_path().string();
  return SyncFolder(folder.empty() ? "." : folder, error);
}

bool WriteFileDurably(const std::string& path, std::string_view bytes, std::string& error) {
  const fs::path target(path);
  std::random_device rd;
  // In the target's own folder, so that link and rename stay within one file system.
  const fs::path temp = target.parent_path() / (std::string(kTempPrefix) + std::to_string(rd()) + "-" +
                                                target.filename().string());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = Why("creating " + temp.string(), errno);
    return false;
  }
  size_t done = 0;
  // write may take less than offered: if 4096 of 10000 bytes go out, the next round offers the
  // remaining 5904. Empty input skips the loop and publishes an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      error = Why("writing " + path, err);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can still report a write error that was held back, so the file is not published until it
  // succeeds.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    error = Why("writing " + path, err);
    return false;
  }
  return PublishFile(temp.string(), path, error);  // syncs it before it takes the name
}

}  // namespace orb::platform

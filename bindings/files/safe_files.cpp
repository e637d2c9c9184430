// SPDX-License-Identifier: BSD-3-Clause
// Files of a results folder, reached only relative to a descriptor of that folder (safe_files.h).
#include "safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <new>

#if defined(__linux__)
#include <sys/random.h>
#endif

// Without these the opens below could follow a link or open a non-folder unnoticed: a system
// that lacks them is not one this may be built for.
#if !defined(O_NOFOLLOW) || !defined(O_DIRECTORY) || !defined(O_CLOEXEC)
#error "safe_files needs O_NOFOLLOW, O_DIRECTORY and O_CLOEXEC"
#endif

namespace safe_files {

namespace {

constexpr int kMaxLinks = 40;
constexpr std::size_t kChunk = 1 << 16;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::string systemReason(int error) { return std::strerror(error); }

// What a failed open of a file or folder means for the callers.
std::string openReason(int error) {
  switch (error) {
    case ELOOP:
      return "a symbolic link";
    case ENOENT:
      return "gone";
    default:
      return systemReason(error);
  }
}

bool ownedByCaller(const struct stat& st) { return st.st_uid == geteuid(); }
bool ownedByRootOrCaller(uid_t uid) { return uid == 0 || uid == geteuid(); }

// Closes fd, keeping errno as the failure before it set it.
void closeQuietly(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

// Writes all of data to fd, through partial writes and interrupted calls; errno on failure.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, std::min(size, kChunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool syncFile(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Reads at most size bytes at offset into buffer; the count read (short only at the end of the
// file), or -1 with errno.
ssize_t readAt(int fd, unsigned char* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Whether the file holds exactly the bytes: its size, then its contents read back in chunks, and
// nothing after them. "" when it does, else the reason.
std::string compareContents(int fd, const unsigned char* data, std::size_t size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return systemReason(errno);
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) != size)
    return "it holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(size);
  std::vector<unsigned char> buffer(std::min(size, kChunk) + 1);
  for (std::size_t at = 0;;) {
    const std::size_t expected = std::min(size - at, kChunk);
    const bool last = at + expected == size;
    // with the last chunk one byte more, to see the file end where the data does
    const ssize_t n = readAt(fd, buffer.data(), expected + (last ? 1 : 0), static_cast<off_t>(at));
    if (n < 0) return systemReason(errno);
    if (static_cast<std::size_t>(n) != expected ||
        (expected > 0 && std::memcmp(buffer.data(), data + at, expected) != 0))
      return "what was read back differs from what was written";
    if (last) return "";
    at += expected;
  }
}

// 16 random hex digits: the kernel's random bytes (getrandom on Linux, else /dev/urandom).
bool randomHex(std::string& out, std::string& why) {
  unsigned char bytes[8];
  std::size_t got = 0;
#if defined(__linux__)
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // ENOSYS on an old kernel: /dev/urandom below
    }
    got += static_cast<std::size_t>(n);
  }
#endif
  if (got < sizeof bytes) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      why = "/dev/urandom: " + systemReason(errno);
      return false;
    }
    const ssize_t n = readAt(fd, bytes, sizeof bytes, 0);
    closeQuietly(fd);
    if (n != static_cast<ssize_t>(sizeof bytes)) {
      why = "/dev/urandom: " + (n < 0 ? systemReason(errno) : std::string("too few bytes"));
      return false;
    }
  }
  static const char kDigits[] = "0123456789abcdef";
  out.clear();
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return true;
}

// Looks at what fd opened (st): a regular file of the caller's. "" when it is, else why not.
std::string checkRegularFile(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0) return systemReason(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (!ownedByCaller(st)) return "owned by " + ownerName(st.st_uid);
  return "";
}

// Looks at what fd opened: a folder of the caller's.
std::string checkFolder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return systemReason(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (!ownedByCaller(st)) return "owned by " + ownerName(st.st_uid);
  return "";
}

// A folder opened as name in dirfd (AT_FDCWD: a path), or why not. O_DIRECTORY with O_NOFOLLOW
// refuses a link in the last component as no folder (ENOTDIR): the entry itself tells which.
Opened folderOpened(int fd, int dirfd, const std::string& name) {
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (error != ENOTDIR) return {-1, openReason(error)};
    const bool link =
        fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    return {-1, link ? "a symbolic link" : "not a folder"};
  }
  const std::string why = checkFolder(fd);
  if (!why.empty()) {
    closeQuietly(fd);
    return {-1, why};
  }
  return {fd, ""};
}

constexpr const char* kNotPlain = "not one plain path component";

// --- trusted() ----------------------------------------------------------------------------------

// The components of a path, without the empty ones and ".".
std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

Trust refused(const std::string& folder, std::string why, const struct stat* st) {
  Trust t;
  t.trusted = false;
  t.folder = folder;
  t.why = std::move(why);
  if (st != nullptr) {
    t.examined = true;
    t.uid = st->st_uid;
    t.mode = st->st_mode & 07777;
  }
  return t;
}

// The target of the symbolic link at path, or false with errno.
bool linkTarget(const std::string& path, const struct stat& st, std::string& target) {
  std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 256);
  for (;;) {
    std::vector<char> buffer(size);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (size >= (std::size_t{1} << 20)) {
      errno = ENAMETOOLONG;
      return false;
    }
    size *= 2;
  }
}

}  // namespace

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string ownerName(uid_t uid) {
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == 0 && found != nullptr && found->pw_name != nullptr) return found->pw_name;
    return "uid " + std::to_string(uid);
  }
}

Trust trusted(const std::string& path) try {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    std::vector<char> cwd(PATH_MAX + 1);
    if (getcwd(cwd.data(), cwd.size()) == nullptr)
      return refused(path, systemReason(errno), nullptr);
    absolute = joined(cwd.data(), absolute);
  }
  std::deque<std::string> rest = componentsOf(absolute);
  std::string here = "/";
  struct stat hereStat;
  if (lstat("/", &hereStat) != 0) return refused("/", systemReason(errno), nullptr);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    if (name == "..") {
      // here holds no link, so its parent is the one the kernel would go to
      here = parentOf(here);
      if (lstat(here.c_str(), &hereStat) != 0) return refused(here, systemReason(errno), nullptr);
      continue;
    }
    const std::string next = joined(here, name);
    struct stat st;
    const bool exists = lstat(next.c_str(), &st) == 0;
    // an entry that cannot be looked at: the folder that holds it may not be searched
    if (!exists && errno != ENOENT) return refused(here, systemReason(errno), &hereStat);

    // here, as the folder the entry is taken from
    if (!ownedByRootOrCaller(hereStat.st_uid)) return refused(here, "owner", &hereStat);
    if ((hereStat.st_mode & 022) != 0) {
      // sticky: others may write here but not rename or remove an entry of root's or the
      // caller's; one not made yet is the missing one below, or (the last) its maker's
      const bool entryKept = !exists || ownedByRootOrCaller(st.st_uid);
      if ((hereStat.st_mode & S_ISVTX) == 0 || !entryKept)
        return refused(here, "writable", &hereStat);
    }
    if (!exists) {
      if (rest.empty()) return Trust{};
      return refused(next, "missing", nullptr);
    }

    if (S_ISLNK(st.st_mode)) {
      if (!ownedByRootOrCaller(st.st_uid)) return refused(next, "link", &st);
      if (++links > kMaxLinks) return refused(next, systemReason(ELOOP), &st);
      std::string target;
      if (!linkTarget(next, st, target)) return refused(next, systemReason(errno), &st);
      if (target.empty()) return refused(next, "missing", nullptr);
      const std::deque<std::string> parts = componentsOf(target);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (target[0] == '/') {
        here = "/";
        if (lstat("/", &hereStat) != 0) return refused("/", systemReason(errno), nullptr);
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return refused(next, "not a folder", &st);
    here = next;
    hereStat = st;
  }
  // here is the last component, which exists
  if (!ownedByCaller(hereStat)) return refused(here, "owner", &hereStat);
  if ((hereStat.st_mode & 022) != 0) return refused(here, "writable", &hereStat);
  return Trust{};
} catch (const std::bad_alloc&) {
  return refused(path, systemReason(ENOMEM), nullptr);
}

Opened openFolder(const std::string& path) {
  // a trailing '/' would make the kernel follow a link in the last component
  std::string plain = path;
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return folderOpened(open(plain.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                      AT_FDCWD, plain);
}

Opened openFolderAt(int dirfd, const std::string& name) {
  if (!isPlainName(name)) return {-1, kNotPlain};
  return folderOpened(openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                      dirfd, name);
}

Opened makeFolder(int dirfd, const std::string& name) {
  if (!isPlainName(name)) return {-1, kNotPlain};
  if (mkdirat(dirfd, name.c_str(), kFolderMode) != 0)
    return {-1, errno == EEXIST ? "exists" : systemReason(errno)};
  Opened sub = openFolderAt(dirfd, name);
  if (sub.fd >= 0 && fchmod(sub.fd, kFolderMode) != 0) {
    sub.why = systemReason(errno);
    closeQuietly(sub.fd);
    sub.fd = -1;
  }
  return sub;
}

std::string closeFolder(int fd) { return close(fd) == 0 ? "" : systemReason(errno); }

Names listFolder(int dirfd) try {
  Names out;
  const int copy = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return {{}, systemReason(errno)};
  DIR* folder = fdopendir(copy);
  if (folder == nullptr) {
    closeQuietly(copy);
    return {{}, systemReason(errno)};
  }
  // the copy shares the descriptor's position: start from the first entry whatever came before
  rewinddir(folder);
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) out.why = systemReason(errno);
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") out.names.push_back(name);
  }
  closedir(folder);
  if (!out.why.empty()) out.names.clear();
  std::sort(out.names.begin(), out.names.end());
  return out;
} catch (const std::bad_alloc&) {
  return {{}, systemReason(ENOMEM)};
}

Bytes readFile(int dirfd, const std::string& name, std::size_t cap, bool tail) try {
  if (!isPlainName(name)) return {{}, kNotPlain};
  // non-blocking: opening a FIFO must not wait for a writer
  const int fd =
      openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {{}, errno == ENXIO ? "not a regular file" : openReason(errno)};
  Bytes out;
  struct stat st;
  out.why = checkRegularFile(fd, st);
  const std::string tooLarge = "larger than " + std::to_string(cap) + " bytes";
  const std::size_t size = out.why.empty() ? static_cast<std::size_t>(st.st_size) : 0;
  if (out.why.empty() && size > cap && !tail) out.why = tooLarge;
  if (!out.why.empty() || (tail && cap == 0)) {
    closeQuietly(fd);
    return out;
  }
  // from the start, or cap bytes before the end; to the end as it is when reached (a file that
  // grew meanwhile: the last cap bytes of it, or refused without tail)
  off_t at = tail && size > cap ? static_cast<off_t>(size - cap) : 0;
  std::vector<unsigned char> buffer(kChunk);
  for (;;) {
    const ssize_t n = readAt(fd, buffer.data(), buffer.size(), at);
    if (n < 0) {
      out.why = systemReason(errno);
      break;
    }
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + n);
    at += n;
    if (out.bytes.size() > cap) {
      if (!tail) {
        out.why = tooLarge;
        break;
      }
      // a file growing while it is read: keep no more than its last cap bytes and a chunk
      if (out.bytes.size() - cap >= cap + kChunk)
        out.bytes.erase(out.bytes.begin(), out.bytes.end() - static_cast<std::ptrdiff_t>(cap));
    }
    if (static_cast<std::size_t>(n) < buffer.size()) break;
  }
  closeQuietly(fd);
  if (!out.why.empty()) {
    out.bytes.clear();
  } else if (out.bytes.size() > cap) {
    out.bytes.erase(out.bytes.begin(), out.bytes.end() - static_cast<std::ptrdiff_t>(cap));
  }
  return out;
} catch (const std::bad_alloc&) {
  return {{}, systemReason(ENOMEM)};
}

std::string writeFile(int dirfd, const std::string& name, const unsigned char* data,
                      std::size_t size, const std::string& prefix) try {
  if (!isPlainName(name) || !isPlainName(prefix)) return kNotPlain;
  std::string temporary, why;
  int fd = -1;
  // a name already taken is drawn again; anything else ends the attempt. Read and write: the
  // bytes are read back through the same descriptor
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string digits;
    if (!randomHex(digits, why)) return why;
    temporary = prefix + digits;
    fd = openat(dirfd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                kFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return "creating " + temporary + ": " + systemReason(errno);

  const char* step = nullptr;
  if (fchmod(fd, kFileMode) != 0) {
    step = "setting the mode of ";
  } else if (!writeAll(fd, data, size)) {
    step = "writing ";
  } else if (!syncFile(fd)) {
    step = "syncing ";
  }
  if (step != nullptr) {
    why = step + temporary + ": " + systemReason(errno);
  } else {
    const std::string differs = compareContents(fd, data, size);
    if (!differs.empty()) why = "reading " + temporary + " back: " + differs;
  }
  if (close(fd) != 0 && why.empty()) why = "closing " + temporary + ": " + systemReason(errno);
  if (why.empty() && renameat(dirfd, temporary.c_str(), dirfd, name.c_str()) != 0)
    why = "renaming " + temporary + " to " + name + ": " + systemReason(errno);
  if (!why.empty()) unlinkat(dirfd, temporary.c_str(), 0);
  return why;
} catch (const std::bad_alloc&) {
  return systemReason(ENOMEM);
}

std::string createFile(int dirfd, const std::string& name, const unsigned char* data,
                       std::size_t size) {
  if (!isPlainName(name)) return kNotPlain;
  const int fd =
      openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return errno == EEXIST ? "exists" : openReason(errno);
  std::string why;
  if (fchmod(fd, kFileMode) != 0 || !writeAll(fd, data, size) || !syncFile(fd))
    why = systemReason(errno);
  if (close(fd) != 0 && why.empty()) why = systemReason(errno);
  // the file is the one made here (O_EXCL): a part-written one would only stand in the way
  if (!why.empty()) unlinkat(dirfd, name.c_str(), 0);
  return why;
}

std::string appendFile(int dirfd, const std::string& name, const unsigned char* data,
                       std::size_t size) {
  if (!isPlainName(name)) return kNotPlain;
  const int fd = openat(dirfd, name.c_str(),
                        O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // a FIFO without a reader (ENXIO), a folder (EISDIR)
    if (errno == ENXIO || errno == EISDIR) return "not a regular file";
    return openReason(errno);
  }
  struct stat st;
  std::string why = checkRegularFile(fd, st);
  if (why.empty() && !writeAll(fd, data, size)) why = systemReason(errno);
  if (close(fd) != 0 && why.empty()) why = systemReason(errno);
  return why;
}

std::string linkEntry(int dirfd, const std::string& from, const std::string& to) {
  if (!isPlainName(from) || !isPlainName(to)) return kNotPlain;
  if (linkat(dirfd, from.c_str(), dirfd, to.c_str(), 0) == 0) return "";
  return errno == EEXIST ? "exists" : openReason(errno);
}

std::string renameEntry(int dirfd, const std::string& from, const std::string& to) {
  if (!isPlainName(from) || !isPlainName(to)) return kNotPlain;
  if (renameat(dirfd, from.c_str(), dirfd, to.c_str()) == 0) return "";
  return errno == ENOENT ? "gone" : systemReason(errno);
}

std::string removeFile(int dirfd, const std::string& name) {
  if (!isPlainName(name)) return kNotPlain;
  if (unlinkat(dirfd, name.c_str(), 0) == 0) return "";
  return errno == ENOENT ? "gone" : systemReason(errno);
}

std::string removeFolder(int dirfd, const std::string& name) {
  if (!isPlainName(name)) return kNotPlain;
  if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0) return "";
  if (errno == ENOENT) return "gone";
  return errno == ENOTDIR ? "not a folder" : systemReason(errno);
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::File:
      return "file";
    case Kind::Folder:
      return "dir";
    case Kind::Link:
      return "link";
    case Kind::Fifo:
      return "fifo";
    default:
      return "other";
  }
}

Entry statEntry(int dirfd, const std::string& name) {
  Entry e;
  if (!isPlainName(name)) {
    e.why = kNotPlain;
    return e;
  }
  struct stat st;
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) e.why = systemReason(errno);
    return e;
  }
  e.exists = true;
  e.kind = S_ISREG(st.st_mode)    ? Kind::File
           : S_ISDIR(st.st_mode)  ? Kind::Folder
           : S_ISLNK(st.st_mode)  ? Kind::Link
           : S_ISFIFO(st.st_mode) ? Kind::Fifo
                                  : Kind::Other;
  e.uid = st.st_uid;
  e.mode = st.st_mode & 07777;
  e.size = static_cast<double>(st.st_size);
  e.ino = static_cast<double>(st.st_ino);
  e.nlink = static_cast<double>(st.st_nlink);
#if defined(__APPLE__)
  const struct timespec& modified = st.st_mtimespec;
#else
  const struct timespec& modified = st.st_mtim;
#endif
  e.mtime = static_cast<double>(modified.tv_sec) + static_cast<double>(modified.tv_nsec) * 1e-9;
  return e;
}

}  // namespace safe_files

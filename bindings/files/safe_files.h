// SPDX-License-Identifier: BSD-3-Clause
// Files of a results folder, reached only relative to a descriptor of that folder.
//
// The results store keeps its folder open and names every file in it by one plain path component
// (no '/', not '.' or '..'), so that nobody who can rename a folder above it, or plant a symbolic
// link or a FIFO at one of its names, can make the store read, write or delete anything else.
// Every open here refuses a symbolic link in the last component (O_NOFOLLOW) and looks at what it
// opened (fstat) before using it; files are created exclusively (O_EXCL), readable and writable by
// their owner alone; a whole file is replaced by renaming a checked copy onto its name.
//
// Pure POSIX: no host calls, no exceptions out of it. Every operation returns a reason, empty when
// it succeeded: a fixed word for what the callers test ("gone", "exists", "a symbolic link", "not
// a regular file", "not a folder", "owned by NAME"), else the system's text for the error
// (strerror), which the callers put into their own messages.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace safe_files {

// One path component: not empty, no '/', no NUL, not "." or "..".
bool isPlainName(const std::string& name);

// The user name of uid in the password database, else "uid N".
std::string ownerName(uid_t uid);

// --- whether a folder may hold the results
// --------------------------------------------------------

// The verdict of trusted(): trusted, or the first folder on the way that is not, and why.
struct Trust {
  bool trusted = true;
  std::string folder;  // the offending path, absolute, links resolved above it
  // "owner", "writable", "link", "missing", "not a folder", or the system's reason when the way
  // could not be followed (a folder that may not be searched, too many links)
  std::string why;
  bool examined = false;  // uid and mode are the folder's (not for "missing")
  uid_t uid = 0;
  mode_t mode = 0;  // st_mode & 07777
};

// Whether every folder on path can be trusted, judged as ssh judges the folders above its keys.
// A relative path is taken from the current folder. The path is walked from '/' one component at
// a time, as the kernel would resolve it: each entry is looked at without following it; a symbolic
// link must belong to root or the caller and is then followed, its target checked the same way (at
// most 40 links in all). Every folder passed through must belong to root or the caller and be
// writable by nobody else (mode & 022 == 0); one with the sticky bit set (/tmp) may be writable by
// others when the entry taken from it belongs to root or the caller, since then nobody else can
// rename or remove that entry, or when that entry does not exist yet (a missing folder on the way
// is refused as "missing"; a last component not made yet belongs to whoever makes it, and its
// owner is checked again when it is opened). The last component,
// when it exists, must be a folder of the caller's writable by nobody else; when it does not, its
// folder must exist and be trusted.
Trust trusted(const std::string& path);

// --- folders ---------------------------------------------------------------------------------

// A folder opened (fd >= 0), or -1 and why not.
struct Opened {
  int fd = -1;
  std::string why;
};

// Opens the folder at path, or the folder name in the folder dirfd: never through a symbolic link
// in the last component ("a symbolic link"), and only a folder ("not a folder") of the caller's
// ("owned by NAME"); "gone" when there is none.
Opened openFolder(const std::string& path);
Opened openFolderAt(int dirfd, const std::string& name);

// Makes the folder name in dirfd, mode 0700 whatever the umask, and opens it as openFolderAt
// does; "exists" when the name is taken.
Opened makeFolder(int dirfd, const std::string& name);

// Closes a folder's descriptor; the system's reason when close fails.
std::string closeFolder(int fd);

// The names in the folder ("." and ".." left out), sorted; the folder's descriptor is not moved
// (the names are read through a copy of it, from the start).
struct Names {
  std::vector<std::string> names;
  std::string why;
};
Names listFolder(int dirfd);

// --- files -------------------------------------------------------------------------------------

// A file's contents, or why they were not read.
struct Bytes {
  std::vector<unsigned char> bytes;
  std::string why;
};

// Reads the regular file name of the caller's in dirfd, opened without blocking (a FIFO is
// refused at once: "not a regular file"). A file of more than cap bytes is refused ("larger than
// CAP bytes"), or with tail its last cap bytes are read.
Bytes readFile(int dirfd, const std::string& name, std::size_t cap, bool tail);

// Replaces name in dirfd by the bytes: written to a new file prefix + 16 random hex digits (mode
// 0600 whatever the umask), synced to the disk, read back and compared, then renamed onto name,
// which replaces a symbolic link at name rather than writing through it. On any failure the new
// file is removed and the reason names the step and the system's error.
std::string writeFile(int dirfd, const std::string& name, const unsigned char* data,
                      std::size_t size, const std::string& prefix);

// Creates the file name in dirfd (exclusively: "exists" when the name is taken, a symbolic link
// included), mode 0600, with the bytes, synced to the disk; removed again when that fails.
std::string createFile(int dirfd, const std::string& name, const unsigned char* data,
                       std::size_t size);

// Appends the bytes to the existing regular file name of the caller's in dirfd.
std::string appendFile(int dirfd, const std::string& name, const unsigned char* data,
                       std::size_t size);

// Entries of dirfd: a second name for the entry from (a link to a symbolic link is a link to the
// link; "exists" when to is taken), a new name for it, its removal ("gone" when it is not there),
// and the removal of an empty folder.
std::string linkEntry(int dirfd, const std::string& from, const std::string& to);
std::string renameEntry(int dirfd, const std::string& from, const std::string& to);
std::string removeFile(int dirfd, const std::string& name);
std::string removeFolder(int dirfd, const std::string& name);

// What an entry of dirfd is, looked at without following a symbolic link.
enum class Kind { File, Folder, Link, Fifo, Other };
const char* kindName(Kind kind);  // "file", "dir", "link", "fifo", "other"

struct Entry {
  bool exists = false;
  std::string why;  // when it could not be looked at for another reason than its absence
  Kind kind = Kind::Other;
  uid_t uid = 0;
  mode_t mode = 0;  // st_mode & 07777
  double size = 0;
  double ino = 0;
  double nlink = 0;
  double mtime = 0;  // seconds since the epoch, with their fraction
};
Entry statEntry(int dirfd, const std::string& name);

}  // namespace safe_files

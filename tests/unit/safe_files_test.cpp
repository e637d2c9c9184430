// SPDX-License-Identifier: BSD-3-Clause
// The results store's file layer (bindings/files/safe_files.h) in a private temporary folder: what
// is planted at a name (a symbolic link, a FIFO) is never followed or waited on, new files are
// their owner's alone whatever the umask, a read keeps to its cap, and trusted() judges trees of
// folders as ssh judges the folders above its keys. The cases that need another user's files run
// as root only (chown to uid 65534).
#include "safe_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Serves as both uid and gid when a test gives an entry away, and is the uid that judge() expects
// back in Trust::uid.
constexpr uid_t kOtherUser = 65534;

// Copies by the string's length, so NUL bytes inside the content are kept.
std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Gives each test a fresh folder, known both by path (base_) and by open descriptor (fd_). Most
// helpers work by path with plain system calls and streams, so they set up and check what the
// safe_files calls on fd_ do without relying on those calls; write() is the exception and goes
// through the layer under test.
class SafeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() overwrites the X's in place, so the pattern must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/safe_files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
    char resolved[PATH_MAX];
    // Where /tmp is itself a link, the path must be resolved first: judge() compares the folder
    // that trusted() reports with paths built on base_.
    ASSERT_NE(realpath(pattern, resolved), nullptr);
    base_ = resolved;
    const safe_files::Opened opened = safe_files::openFolder(base_);
    ASSERT_EQ(opened.why, "");
    fd_ = opened.fd;
  }

  void TearDown() override {
    // TearDown() runs even when an assertion ended SetUp() early, and fd_ is then still -1.
    if (fd_ >= 0) close(fd_);
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing, and a symbolic link is
    // removed itself, without touching its target.
    std::filesystem::remove_all(base_, ignored);
  }

  std::string at(const std::string& name) const { return base_ + "/" + name; }

  // The temporary stream is closed at the end of the statement, so the content is in the file when
  // this returns. An existing file is truncated.
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(at(name), std::ios::binary) << content;
  }

  // A file that cannot be opened also reads as "", so an empty result alone does not show that the
  // file exists.
  std::string contents(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // mkdir() takes the umask's bits out of the mode it is given; chmod() then sets exactly the mode
  // asked for, sticky bit included. A failed ASSERT here returns from the helper only, not from
  // the test.
  void folder(const std::string& name, mode_t mode) const {
    ASSERT_EQ(mkdir(at(name).c_str(), 0700), 0) << name;
    ASSERT_EQ(chmod(at(name).c_str(), mode), 0) << name;
  }

  void plantLink(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), at(name).c_str()), 0) << name;
  }

  // lchown() changes a link itself rather than its target. Giving a file away takes root, so
  // callers skip the test first when they are not root.
  void giveAway(const std::string& name) const {
    ASSERT_EQ(lchown(at(name).c_str(), kOtherUser, kOtherUser), 0) << name;
  }

  // Uses lstat() so that a link would be reported as itself. The mask keeps the permission, set-id
  // and sticky bits and drops the file type.
  mode_t modeOf(const std::string& name) const {
    struct stat st;
    EXPECT_EQ(lstat(at(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }

  // Returns "" on success and otherwise the reason. ".tmp-" is the prefix of the intermediate
  // file's name, which shows up in the reason when the rename fails.
  std::string write(const std::string& name, const std::string& content) const {
    const auto b = bytes(content);
    return safe_files::writeFile(fd_, name, b.data(), b.size(), ".tmp-");
  }

  std::string base_;
  int fd_ = -1;
};

TEST_F(SafeFiles, OnlyPlainNamesAreTaken) {
  using namespace std::string_literals;
  for (const std::string& name : {"a"s, ".hidden"s, "a b"s, "..."s})
    EXPECT_TRUE(safe_files::isPlainName(name)) << name;
  // The s suffix keeps the literal's full length: "a\0b"s has three characters, whereas a plain C
  // string would end at "a" and pass as a good name.
  for (const std::string& name : {""s, "."s, ".."s, "a/b"s, "/"s, "a/"s, "a\0b"s})
    EXPECT_FALSE(safe_files::isPlainName(name)) << name;
  // no operation reaches out of its folder by a name or a prefix
  put("x", "kept");
  // The folder has to exist, or the writes to "sub/x" and with the prefix "sub/" could fail merely
  // because there is nowhere to put the file.
  folder("sub", 0700);
  EXPECT_NE(safe_files::readFile(fd_, "../x", 100, false).why, "");
  EXPECT_NE(write("sub/x", "lost"), "");
  const auto b = bytes("lost");
  EXPECT_NE(safe_files::writeFile(fd_, "y", b.data(), b.size(), "sub/"), "");
  EXPECT_NE(safe_files::removeFile(fd_, ".."), "");
  EXPECT_EQ(contents("x"), "kept");
  // Neither "y" nor an intermediate file was created by the refused calls.
  EXPECT_EQ(safe_files::listFolder(fd_).names, (std::vector<std::string>{"sub", "x"}));

  EXPECT_EQ(safe_files::ownerName(0), "root");
  // A uid above the range of a signed 32-bit integer must print unsigned; taken as signed it would
  // come out as -294967296.
  EXPECT_EQ(safe_files::ownerName(4000000000u), "uid 4000000000");
}

TEST_F(SafeFiles, ALinkPlantedAtANameIsNeverFollowed) {
  put("target", "keep");
  // A relative target is resolved from the folder that holds the link, so "target" and the full
  // path on the next line lead to the same file.
  plantLink("target", "planted");
  plantLink(at("target"), "absolute");
  folder("dir", 0700);
  plantLink("dir", "dirlink");

  for (const char* name : {"planted", "absolute"}) {
    const safe_files::Bytes got = safe_files::readFile(fd_, name, 100, false);
    EXPECT_EQ(got.why, "a symbolic link") << name;
    EXPECT_TRUE(got.bytes.empty());
    const auto more = bytes("more");
    EXPECT_EQ(safe_files::appendFile(fd_, name, more.data(), more.size()), "a symbolic link");
    // Creating asks only whether the name is taken, and a link takes it, so the reason is "exists"
    // and not "a symbolic link".
    EXPECT_EQ(safe_files::createFile(fd_, name, more.data(), more.size()), "exists");
  }
  EXPECT_EQ(safe_files::openFolderAt(fd_, "dirlink").why, "a symbolic link");
  // a trailing '/' would make the kernel follow the link
  EXPECT_EQ(safe_files::openFolder(at("dirlink") + "/").why, "a symbolic link");
  // a second name for a link is a link, not the target
  EXPECT_EQ(safe_files::linkEntry(fd_, "planted", "second"), "");
  EXPECT_EQ(safe_files::statEntry(fd_, "second").kind, safe_files::Kind::Link);

  // a write replaces the link itself
  EXPECT_EQ(write("planted", "new"), "");
  EXPECT_EQ(safe_files::statEntry(fd_, "planted").kind, safe_files::Kind::File);
  EXPECT_EQ(contents("planted"), "new");
  EXPECT_EQ(contents("target"), "keep");
}

TEST_F(SafeFiles, AFifoIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  // Opening a FIFO normally waits until its other end is opened too, and nobody opens it here. The
  // calls run on a second thread so that the test can time out instead of hanging.
  auto refusals = std::async(std::launch::async, [this] {
    const auto b = bytes("x");
    return safe_files::readFile(fd_, "fifo", 100, false).why + " / " +
           safe_files::appendFile(fd_, "fifo", b.data(), b.size());
  });
  // The destructor of a future from std::async waits for its task, so returning while an open is
  // still blocked would hang the whole run.
  if (refusals.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // a writer lets a blocked open return, so that the test can end
    const int writer = open(at("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "opening the FIFO blocked";
    refusals.wait();
    if (writer >= 0) close(writer);
    return;
  }
  EXPECT_EQ(refusals.get(), "not a regular file / not a regular file");
  EXPECT_EQ(safe_files::statEntry(fd_, "fifo").kind, safe_files::Kind::Fifo);
}

TEST_F(SafeFiles, NewFilesAndFoldersAreTheOwnersAloneWhateverTheUmask) {
  // The umask can only be read by setting it, and it belongs to the whole process, so the old
  // value is kept for restoring after the loop.
  const mode_t saved = umask(0);
  // The masks err in both directions. With 0000 a mode requested too wide stays visible. With 0277
  // the owner loses write permission: a file asked for as 0600 would end as 0400 and a folder
  // asked for as 0700 as 0500, unless the mode is set again after creation.
  for (const mode_t mask : {0000, 0022, 0277}) {
    umask(mask);
    // to_string() prints decimal, so the octal masks 0022 and 0277 give the suffixes 18 and 191
    // seen in the listing below.
    const std::string n = std::to_string(mask);
    const auto b = bytes("data");
    ASSERT_EQ(write("written" + n, "data"), "");
    ASSERT_EQ(safe_files::createFile(fd_, "created" + n, b.data(), b.size()), "");
    const safe_files::Opened sub = safe_files::makeFolder(fd_, "dir" + n);
    ASSERT_EQ(sub.why, "");
    // makeFolder() hands back an open descriptor that the caller has to close.
    close(sub.fd);
    EXPECT_EQ(modeOf("written" + n), 0600u) << "umask " << n;
    EXPECT_EQ(modeOf("created" + n), 0600u) << "umask " << n;
    EXPECT_EQ(modeOf("dir" + n), 0700u) << "umask " << n;
    EXPECT_EQ(contents("written" + n), "data");
  }
  umask(saved);
  // the writes left no file of their own behind
  EXPECT_EQ(safe_files::listFolder(fd_).names,
            (std::vector<std::string>{"created0", "created18", "created191", "dir0", "dir18",
                                      "dir191", "written0", "written18", "written191"}));
  const auto b = bytes("again");
  EXPECT_EQ(safe_files::createFile(fd_, "created0", b.data(), b.size()), "exists");
  EXPECT_EQ(safe_files::makeFolder(fd_, "dir0").why, "exists");
  EXPECT_EQ(contents("created0"), "data");
}

TEST_F(SafeFiles, AWriteReplacesTheWholeFileOrLeavesNothingBehind) {
  // The old content is longer on purpose: overwriting in place without truncating would leave its
  // tail after "short".
  put("file", "a longer content than the new one");
  EXPECT_EQ(write("file", "short"), "");
  EXPECT_EQ(contents("file"), "short");
  EXPECT_EQ(write("file", ""), "");
  EXPECT_EQ(contents("file"), "");
  // more than one chunk of the read-back comparison
  std::string large(300000, '\0');
  // The pattern repeats only every 251 bytes, so a chunk of a power-of-two size that was repeated
  // or put at the wrong offset would not match.
  for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>(k * 7 % 251);
  EXPECT_EQ(write("large", large), "");
  EXPECT_EQ(contents("large"), large);

  // the rename onto a folder with an entry fails: the new file is removed again
  folder("full", 0700);
  // A file cannot be renamed onto a folder, so the write gets as far as its last step and fails
  // there with EISDIR. That exercises the clean-up of a finished intermediate file.
  put("full/entry", "");
  const std::string why = write("full", "data");
  EXPECT_NE(why.find("renaming .tmp-"), std::string::npos) << why;
  EXPECT_NE(why.find(std::strerror(EISDIR)), std::string::npos) << why;
  EXPECT_EQ(safe_files::listFolder(fd_).names, (std::vector<std::string>{"file", "full", "large"}));
}

TEST_F(SafeFiles, AReadKeepsToItsCap) {
  std::string large(200000, '\0');
  for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>(k % 253);
  put("ten", "0123456789");
  put("empty", "");
  put("large", large);
  // Without tail, a file larger than the cap is refused and no bytes are returned; a size equal to
  // the cap is accepted. With tail, the last cap bytes are returned: "ten" with cap 4 gives
  // "6789", and "large" with cap 150000 starts at offset 200000 - 150000 = 50000, where the byte
  // is 50000 % 253 = 159.
  struct Case {
    const char* name;
    std::size_t cap;
    bool tail;
    std::string bytes, why;
  } cases[] = {
      {"ten", 10, false, "0123456789", ""},
      {"ten", 9, false, "", "larger than 9 bytes"},
      {"ten", 4, true, "6789", ""},
      {"ten", 20, true, "0123456789", ""},
      {"ten", 0, true, "", ""},
      {"empty", 0, false, "", ""},
      {"large", 150000, true, large.substr(50000), ""},
      {"large", 199999, false, "", "larger than 199999 bytes"},
      {"missing", 10, false, "", "gone"},
  };
  for (const Case& c : cases) {
    const safe_files::Bytes got = safe_files::readFile(fd_, c.name, c.cap, c.tail);
    EXPECT_EQ(got.why, c.why) << c.name << " cap " << c.cap;
    EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), c.bytes) << c.name << " " << c.cap;
  }
  folder("dir", 0700);
  EXPECT_EQ(safe_files::readFile(fd_, "dir", 10, false).why, "not a regular file");
  const auto b = bytes("x");
  EXPECT_EQ(safe_files::appendFile(fd_, "dir", b.data(), b.size()), "not a regular file");
  // Appending does not create a file that is not there.
  EXPECT_EQ(safe_files::appendFile(fd_, "missing", b.data(), b.size()), "gone");
}

TEST_F(SafeFiles, EntriesByName) {
  put("file", "12345");
  folder("dir", 0750);
  plantLink("file", "link");
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  // A size of -1 or a mode of 0 means "not checked": a folder's size depends on the file system, a
  // link's mode on the platform and the mode of a file made by put() on the umask. The link's size
  // is the length of its target's name, 4 for "file".
  struct Case {
    const char* name;
    safe_files::Kind kind;
    double size;
    mode_t mode;
  } cases[] = {{"file", safe_files::Kind::File, 5, 0},
               {"dir", safe_files::Kind::Folder, -1, 0750},
               {"link", safe_files::Kind::Link, 4, 0},
               {"fifo", safe_files::Kind::Fifo, 0, 0600}};
  for (const Case& c : cases) {
    const safe_files::Entry e = safe_files::statEntry(fd_, c.name);
    EXPECT_TRUE(e.exists) << c.name;
    EXPECT_EQ(e.kind, c.kind) << c.name;
    if (c.size >= 0) {
      EXPECT_EQ(e.size, c.size) << c.name;
    }
    if (c.mode != 0) {
      EXPECT_EQ(e.mode, c.mode) << c.name;
    }
    EXPECT_EQ(e.uid, geteuid());
    // Catches a time that was left at zero.
    EXPECT_GT(e.mtime, 1e9);
  }
  const safe_files::Entry missing = safe_files::statEntry(fd_, "missing");
  EXPECT_FALSE(missing.exists);
  // A name that is not there is no error for statEntry(): why stays empty, so callers must look at
  // exists.
  EXPECT_EQ(missing.why, "");

  // listed from the start each time, sorted
  const std::vector<std::string> all{"dir", "fifo", "file", "link"};
  EXPECT_EQ(safe_files::listFolder(fd_).names, all);
  // The read position of a folder belongs to the open descriptor, so a listing through fd_ that
  // did not rewind would come back empty the second time.
  EXPECT_EQ(safe_files::listFolder(fd_).names, all);

  EXPECT_EQ(safe_files::linkEntry(fd_, "file", "link"), "exists");
  EXPECT_EQ(safe_files::linkEntry(fd_, "file", "hard"), "");
  // "file" and "hard" are now two names of one file, which its link count shows.
  EXPECT_EQ(safe_files::statEntry(fd_, "file").nlink, 2);
  EXPECT_EQ(safe_files::renameEntry(fd_, "hard", "moved"), "");
  EXPECT_EQ(safe_files::renameEntry(fd_, "hard", "moved"), "gone");
  EXPECT_EQ(safe_files::removeFile(fd_, "moved"), "");
  EXPECT_EQ(safe_files::removeFile(fd_, "moved"), "gone");
  EXPECT_EQ(safe_files::removeFolder(fd_, "file"), "not a folder");
  EXPECT_EQ(safe_files::removeFolder(fd_, "dir"), "");
  EXPECT_EQ(safe_files::removeFolder(fd_, "dir"), "gone");
  EXPECT_EQ(safe_files::openFolderAt(fd_, "file").why, "not a folder");
  EXPECT_EQ(safe_files::openFolderAt(fd_, "dir").why, "gone");
}

TEST_F(SafeFiles, AnotherUsersFilesAndFoldersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  // The name for this uid differs between systems, so the expected text is built with ownerName()
  // too.
  const std::string owned = "owned by " + safe_files::ownerName(kOtherUser);
  put("theirs", "kept");
  giveAway("theirs");
  folder("their_dir", 0755);
  giveAway("their_dir");
  // Root could read and write this file whatever its mode, so the refusal must come from a check
  // of the owner, not from the kernel.
  EXPECT_EQ(safe_files::readFile(fd_, "theirs", 100, false).why, owned);
  const auto b = bytes("more");
  EXPECT_EQ(safe_files::appendFile(fd_, "theirs", b.data(), b.size()), owned);
  EXPECT_EQ(contents("theirs"), "kept");
  EXPECT_EQ(safe_files::openFolderAt(fd_, "their_dir").why, owned);
  EXPECT_EQ(safe_files::openFolder(at("their_dir")).why, owned);
}

// --- trusted() on trees of folders --------------------------------------------------------------

// One entry of a tree: a folder of a mode, a file, or a symbolic link to a target; the caller's,
// or another user's.
struct Node {
  // Relative to the case's folder. plant() creates the nodes in list order with a plain mkdir(),
  // so a parent must come before its children.
  std::string path;
  char kind;  // 'd', 'f', 'l'
  // Applied to folders only; plant() ignores it for files and links.
  mode_t mode = 0700;
  std::string target;
  bool theirs = false;
};
Node folderAt(const std::string& path, mode_t mode = 0700) { return {path, 'd', mode, "", false}; }
Node fileAt(const std::string& path) { return {path, 'f', 0600, "", false}; }
Node linkAt(const std::string& path, const std::string& target) {
  return {path, 'l', 0, target, false};
}
// Takes and returns a copy, so that it can wrap folderAt() or linkAt() inside an initializer list.
Node theirs(Node n) {
  n.theirs = true;
  return n;
}

struct Tree {
  const char* what;
  std::vector<Node> nodes;  // in the case's own folder; a target beginning "@/" is taken from it
  std::string query;        // from the case's folder; "@" alone: that folder as the current one
  std::string why;          // "" when trusted
  std::string folder;       // the offending one, from the case's folder
  mode_t mode = 0;          // checked when not 0
};

class Trusted : public SafeFiles {
 protected:
  void judge(const std::vector<Tree>& trees) {
    // trusted() judges the folders above a path as well, so an unsuitable ancestor of base_ would
    // make every case fail for a reason that has nothing to do with it.
    ASSERT_TRUE(safe_files::trusted(base_).trusted)
        << "the temporary folder's own ancestors are not trusted: " << base_;
    for (std::size_t k = 0; k < trees.size(); ++k) {
      const Tree& t = trees[k];
      SCOPED_TRACE(t.what);
      // Each case gets a folder of its own, as many trees use the same names, such as "a", "g" and
      // "s".
      const std::string root = at("case" + std::to_string(k));
      ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
      for (const Node& n : t.nodes) plant(root, n);
      safe_files::Trust got;
      // rfind() with position 0 can match only at the start, so this tests for a leading "@".
      if (t.query.rfind("@", 0) == 0) {
        // a relative path, from the current folder
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(root.c_str()), 0);
        // Drops the "@/", so that "@/g/x" is asked as "g/x".
        got = safe_files::trusted(t.query.substr(2));
        // The current folder belongs to the whole process; it is put back before the verdict is
        // checked, so that later cases start from the same place.
        ASSERT_EQ(chdir(cwd), 0);
      } else {
        got = safe_files::trusted(root + "/" + t.query);
      }
      EXPECT_EQ(got.why, t.why);
      EXPECT_EQ(got.trusted, t.why.empty());
      if (!t.why.empty()) {
        // The offending folder is reported by its full path even when the query was relative, and
        // where it really stands when it was reached through a link.
        EXPECT_EQ(got.folder, root + "/" + t.folder);
      }
      if (t.mode != 0) {
        EXPECT_EQ(got.mode, t.mode);
      }
      if (t.why == "owner" || t.why == "link") {
        EXPECT_EQ(got.uid, kOtherUser);
      }
      if (t.why == "missing") {
        EXPECT_FALSE(got.examined);
      }
    }
  }

 private:
  static void plant(const std::string& root, const Node& n) {
    const std::string path = root + "/" + n.path;
    if (n.kind == 'd') {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
      ASSERT_EQ(chmod(path.c_str(), n.mode), 0) << path;
    } else if (n.kind == 'f') {
      std::ofstream(path) << "x";
    } else {
      // substr(1) drops the "@" and keeps the slash, so "@/g/x" becomes the case's folder followed
      // by "/g/x". Other targets are stored as they are, which lets a link point at itself for the
      // loop case.
      const std::string target =
          n.target.rfind("@/", 0) == 0 ? root + n.target.substr(1) : n.target;
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
    }
    if (n.theirs) {
      // Ownership changes as soon as the node is made, so later nodes may be created inside
      // another user's folder. That works because these cases run as root.
      ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    }
  }
};

// Links must be resolved step by step and not by editing the text of the path. In
// "deep/../../g/x", deep points to a/b, so the two ".." lead back to the case's folder and g is
// found writable. Cancelling them as text would climb one folder above the case, where there is no
// g.
TEST_F(Trusted, FolderTreesOfTheCaller) {
  const std::vector<Node> g = {folderAt("g", 0770), folderAt("g/x")};
  // In a sticky folder only an entry's owner, the folder's owner or root may rename or remove the
  // entry. So with s at 01777, "s/mine" and a not yet made "s/new" pass, but "s" itself as the
  // last folder is refused, since others can still add entries to it. Only the last component may
  // be missing: "nope/new" fails at "nope".
  judge({
      {"a private tree", {folderAt("a"), folderAt("a/b")}, "a/b", "", ""},
      {"the last component not made yet", {folderAt("a")}, "a/new", "", ""},
      {"a missing folder on the way", {}, "nope/new", "missing", "nope"},
      {"a group-writable folder on the way", g, "g/x", "writable", "g", 0770},
      {"the last folder writable by others", {folderAt("o", 0702)}, "o", "writable", "o", 0702},
      {"a sticky world-writable folder above one of the caller's",
       {folderAt("s", 01777), folderAt("s/mine")},
       "s/mine",
       "",
       ""},
      {"a sticky world-writable last folder", {folderAt("s", 01777)}, "s", "writable", "s", 01777},
      {"not made yet in a sticky world-writable folder", {folderAt("s", 01777)}, "s/new", "", ""},
      {"a missing folder in a sticky one",
       {folderAt("s", 01777)},
       "s/nope/new",
       "missing",
       "s/nope"},
      {"a world-writable folder without the sticky bit",
       {folderAt("w", 0777), folderAt("w/mine")},
       "w/mine",
       "writable",
       "w",
       0777},
      {"a file on the way", {fileAt("f")}, "f/x", "not a folder", "f"},
      {"a file at the end", {fileAt("f")}, "f", "not a folder", "f"},
      {"a link of the caller's to a private folder",
       {folderAt("a"), folderAt("a/b"), linkAt("l", "a")},
       "l/b",
       "",
       ""},
      {"a link to a folder under a group-writable one",
       {folderAt("g", 0770), folderAt("g/x"), linkAt("l", "@/g/x")},
       "l",
       "writable",
       "g",
       0770},
      {"'..' after a link leaves where the link points, not where it stands",
       {folderAt("g", 0770), folderAt("g/x"), folderAt("a"), folderAt("a/b"),
        linkAt("deep", "a/b")},
       "deep/../../g/x",
       "writable",
       "g",
       0770},
      {"a link in a loop", {linkAt("loop", "loop")}, "loop/x", std::strerror(ELOOP), "loop"},
      {"a relative path is taken from the current folder", g, "@/g/x", "writable", "g", 0770},
  });
}

TEST_F(Trusted, FolderTreesWithAnotherUsersEntries) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give folders to another user";
  // Another user's folder is refused even at 0700, because its owner can change the mode at will.
  // A link is judged by its own owner, although the target "a" is the caller's. In a sticky folder
  // the caller's own link passes, while another user's entry puts the blame on "s" as writable and
  // not on the entry as "owner".
  judge({
      {"another user's folder on the way",
       {theirs(folderAt("t", 0755)), folderAt("t/x")},
       "t/x",
       "owner",
       "t",
       0755},
      {"another user's folder at the end", {theirs(folderAt("t", 0700))}, "t", "owner", "t", 0700},
      {"another user's link on the way",
       {folderAt("a"), theirs(linkAt("l", "a"))},
       "l",
       "link",
       "l"},
      {"another user's entry in a sticky world-writable folder",
       {folderAt("s", 01777), theirs(folderAt("s/theirs", 0755)), folderAt("s/theirs/x")},
       "s/theirs/x",
       "writable",
       "s",
       01777},
      {"the caller's link in a sticky world-writable folder",
       {folderAt("s", 01777), folderAt("a"), linkAt("s/l", "@/a")},
       "s/l",
       "",
       ""},
  });
}

}  // namespace

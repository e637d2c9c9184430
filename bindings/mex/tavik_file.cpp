// SPDX-License-Identifier: BSD-3-Clause
// tavik_file: the results store's files, reached only relative to a folder it holds open.
//
//   bad = tavik_file('trusted', path)          whether every folder on path can be trusted
//   [fd, why] = tavik_file('open', path)       a folder opened, never through a link
//   [fd, why] = tavik_file('open', fd, name)
//   tavik_file('close', fd)
//   [bytes, why] = tavik_file('read', fd, name, cap[, 'tail'])
//   why = tavik_file('write', fd, name, bytes, prefix)    replaced through a checked new file
//   why = tavik_file('create' | 'append', fd, name, bytes)
//   why = tavik_file('link' | 'rename', fd, from, to)
//   why = tavik_file('unlink' | 'rmdir', fd, name)
//   [sub, why] = tavik_file('mkdir', fd, name)
//   info = tavik_file('stat', fd, name),  names = tavik_file('list', fd)
//
// Every host call is here; the file work is safe_files' (bindings/files), which knows no host.
// A caller's mistake (the number or class of the arguments, a name that is not one plain path
// component, a number that is no folder this opened) ends the call with a message, raised only
// after everything the call holds has been released, since MATLAB's error report need not unwind
// these frames. What the file system refuses is returned as a reason ('' when all went well), for
// the caller to put into its own words.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "mex_host.h"
#include "safe_files.h"

namespace {

constexpr std::size_t kMessageSize = 1024;

// The one kind of exception the gateway raises itself: the text of the message that ends the call.
struct Usage {
  std::string message;
};

[[noreturn]] void usage(const std::string& message) { throw Usage{message}; }

// The folders this opened and has not closed: the only numbers taken as a folder. They are
// closed when the host clears the plug-in.
std::set<int>& heldFolders() {
  static std::set<int> folders;
  return folders;
}

void closeHeldFolders() {
  for (const int fd : heldFolders()) safe_files::closeFolder(fd);
  heldFolders().clear();
}

// --- reading the arguments
// ------------------------------------------------------------------------

bool isRealNumber(const mxArray* a) {
  return mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) == 1;
}

std::string shown(double v) {
  char text[64];
  if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", v);
  } else {
    std::snprintf(text, sizeof text, "%g", v);
  }
  return text;
}

// A character row (or an empty character array) as text; a NUL inside would name another file
// than the text shows.
std::string textOf(const mxArray* a, const std::string& what) {
  const std::size_t n = mxGetNumberOfElements(a);
  if (!mxIsChar(a) || (n > 0 && mxGetM(a) != 1)) usage(what + " must be a character row");
  const mxChar* chars = mxGetChars(a);
  for (std::size_t k = 0; k < n; ++k) {
    if (static_cast<unsigned>(chars[k]) == 0) usage(what + " must not hold a NUL character");
  }
  // room for the longest encoding the host may convert each character to
  std::vector<char> buffer(4 * n + 1);
  if (mxGetString(a, buffer.data(), buffer.size()) != 0) usage(what + " cannot be read as text");
  return buffer.data();
}

// A name of one plain path component.
std::string nameOf(const mxArray* a, const std::string& what) {
  const std::string name = textOf(a, what);
  if (!safe_files::isPlainName(name)) {
    usage(what + " '" + name + "' is not one plain path component (not empty, no '/', not '.' " +
          "or '..')");
  }
  return name;
}

std::string pathOf(const mxArray* a) {
  const std::string path = textOf(a, "the path");
  if (path.empty()) usage("the path is empty");
  return path;
}

// A folder this opened, by the number 'open' or 'mkdir' gave.
int folderOf(const mxArray* a) {
  if (!isRealNumber(a)) usage("the folder must be the number tavik_file('open') gave");
  const double v = mxGetScalar(a);
  const bool whole = std::isfinite(v) && std::floor(v) == v && v >= 0 && v <= 1e9;
  if (!whole || heldFolders().count(static_cast<int>(v)) == 0)
    usage(shown(v) + " is not a directory this opened");
  return static_cast<int>(v);
}

// The bytes of a uint8 array, or the low 8 bits of each character of a char array (the host's
// characters may be wider than a byte).
std::vector<unsigned char> bytesOf(const mxArray* a) {
  const std::size_t n = mxGetNumberOfElements(a);
  if (mxIsUint8(a) && !mxIsComplex(a)) {
    const unsigned char* data = static_cast<const unsigned char*>(mxGetData(a));
    return n == 0 ? std::vector<unsigned char>() : std::vector<unsigned char>(data, data + n);
  }
  if (mxIsChar(a)) {
    std::vector<unsigned char> bytes(n);
    const mxChar* chars = mxGetChars(a);
    for (std::size_t k = 0; k < n; ++k)
      bytes[k] = static_cast<unsigned char>(static_cast<unsigned>(chars[k]) & 0xFFu);
    return bytes;
  }
  usage("the bytes must be uint8 or char");
}

std::size_t capOf(const mxArray* a) {
  const double v = isRealNumber(a) ? mxGetScalar(a) : -1;
  if (!(v >= 0 && v <= 9007199254740992.0 && std::floor(v) == v))
    usage("the cap must be a whole number of bytes, 0 or more");
  return static_cast<std::size_t>(v);
}

// --- the results --------------------------------------------------------------------------------

// The host's new array; a host that gives none is out of memory.
mxArray* created(mxArray* a) {
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

mxArray* text(const std::string& s) { return created(mxCreateString(s.c_str())); }
mxArray* number(double v) { return created(mxCreateDoubleScalar(v)); }

mxArray* byteRow(const std::vector<unsigned char>& bytes) {
  mxArray* row = created(mxCreateNumericMatrix(1, bytes.size(), mxUINT8_CLASS, mxREAL));
  if (!bytes.empty()) std::memcpy(mxGetData(row), bytes.data(), bytes.size());
  return row;
}

void setField(mxArray* s, const char* name, mxArray* value) { mxSetField(s, 0, name, value); }

// The outputs asked for, in order, from the first; one at least (the host's ans).
struct Outputs {
  int nlhs;
  mxArray** plhs;
  void set(int k, mxArray* value) const {
    if (k < (nlhs > 0 ? nlhs : 1)) plhs[k] = value;
  }
};

// A folder opened for the caller: held from now on, so that later calls may name it.
void giveFolder(const Outputs& out, const safe_files::Opened& opened) {
  if (opened.fd >= 0) {
    try {
      heldFolders().insert(opened.fd);
    } catch (...) {
      safe_files::closeFolder(opened.fd);
      throw;
    }
  }
  out.set(0, number(opened.fd));
  if (out.nlhs > 1) out.set(1, text(opened.why));
}

// --- the requests (named as the request, in a namespace of their own beside the system's calls) --

using Args = const mxArray* const*;

namespace request {

void trusted(const Outputs& out, Args args, int) {
  const safe_files::Trust t = safe_files::trusted(pathOf(args[0]));
  const char* fields[] = {"folder", "why", "uid", "owner", "mode"};
  if (t.trusted) {
    out.set(0, created(mxCreateStructMatrix(0, 0, 5, fields)));
    return;
  }
  mxArray* bad = created(mxCreateStructMatrix(1, 1, 5, fields));
  out.set(0, bad);
  setField(bad, "folder", text(t.folder));
  setField(bad, "why", text(t.why));
  setField(bad, "uid", number(t.examined ? t.uid : mxGetNaN()));
  setField(bad, "owner", text(t.examined ? safe_files::ownerName(t.uid) : ""));
  setField(bad, "mode", number(t.examined ? t.mode : mxGetNaN()));
}

void open(const Outputs& out, Args args, int nargs) {
  if (nargs == 1) {
    if (!mxIsChar(args[0])) usage("'open' takes a path, or a folder and a name in it");
    giveFolder(out, safe_files::openFolder(pathOf(args[0])));
    return;
  }
  const int fd = folderOf(args[0]);
  giveFolder(out, safe_files::openFolderAt(fd, nameOf(args[1], "the name")));
}

void close(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  heldFolders().erase(fd);
  const std::string why = safe_files::closeFolder(fd);
  if (out.nlhs > 0) out.set(0, text(why));
}

void read(const Outputs& out, Args args, int nargs) {
  const int fd = folderOf(args[0]);
  const std::string name = nameOf(args[1], "the name");
  const std::size_t cap = capOf(args[2]);
  if (nargs == 4 && textOf(args[3], "the last argument") != "tail")
    usage("the last argument of 'read' can only be 'tail'");
  const safe_files::Bytes got = safe_files::readFile(fd, name, cap, nargs == 4);
  out.set(0, byteRow(got.bytes));
  if (out.nlhs > 1) out.set(1, text(got.why));
}

void write(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  const std::string name = nameOf(args[1], "the name");
  const std::vector<unsigned char> bytes = bytesOf(args[2]);
  const std::string prefix = nameOf(args[3], "the prefix");
  out.set(0, text(safe_files::writeFile(fd, name, bytes.data(), bytes.size(), prefix)));
}

void create(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  const std::string name = nameOf(args[1], "the name");
  const std::vector<unsigned char> bytes = bytesOf(args[2]);
  out.set(0, text(safe_files::createFile(fd, name, bytes.data(), bytes.size())));
}

void append(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  const std::string name = nameOf(args[1], "the name");
  const std::vector<unsigned char> bytes = bytesOf(args[2]);
  out.set(0, text(safe_files::appendFile(fd, name, bytes.data(), bytes.size())));
}

void link(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  const std::string from = nameOf(args[1], "the name from");
  const std::string to = nameOf(args[2], "the name to");
  out.set(0, text(safe_files::linkEntry(fd, from, to)));
}

void rename(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  const std::string from = nameOf(args[1], "the name from");
  const std::string to = nameOf(args[2], "the name to");
  out.set(0, text(safe_files::renameEntry(fd, from, to)));
}

void unlink(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  out.set(0, text(safe_files::removeFile(fd, nameOf(args[1], "the name"))));
}

void rmdir(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  out.set(0, text(safe_files::removeFolder(fd, nameOf(args[1], "the name"))));
}

void mkdir(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  giveFolder(out, safe_files::makeFolder(fd, nameOf(args[1], "the name")));
}

void stat(const Outputs& out, Args args, int) {
  const int fd = folderOf(args[0]);
  const safe_files::Entry e = safe_files::statEntry(fd, nameOf(args[1], "the name"));
  if (!e.exists) {
    out.set(0, created(mxCreateDoubleMatrix(0, 0, mxREAL)));
  } else {
    const char* fields[] = {"type", "uid", "owner", "mode", "size", "ino", "nlink", "mtime"};
    mxArray* info = created(mxCreateStructMatrix(1, 1, 8, fields));
    out.set(0, info);
    setField(info, "type", text(safe_files::kindName(e.kind)));
    setField(info, "uid", number(e.uid));
    setField(info, "owner", text(safe_files::ownerName(e.uid)));
    setField(info, "mode", number(e.mode));
    setField(info, "size", number(e.size));
    setField(info, "ino", number(e.ino));
    setField(info, "nlink", number(e.nlink));
    setField(info, "mtime", number(e.mtime));
  }
  if (out.nlhs > 1) out.set(1, text(e.why));
}

void list(const Outputs& out, Args args, int) {
  const safe_files::Names got = safe_files::listFolder(folderOf(args[0]));
  mxArray* names = created(mxCreateCellMatrix(1, got.names.size()));
  out.set(0, names);
  for (std::size_t k = 0; k < got.names.size(); ++k) mxSetCell(names, k, text(got.names[k]));
  if (out.nlhs > 1) out.set(1, text(got.why));
}

}  // namespace request

struct Request {
  const char* name;
  int minArgs, maxArgs;  // after the request's name
  int maxOutputs;
  const char* forms;  // how it is called, for a call with the wrong number of arguments
  void (*run)(const Outputs&, Args, int);
};

constexpr Request kRequests[] = {
    {"trusted", 1, 1, 1, "bad = tavik_file('trusted', path)", request::trusted},
    {"open", 1, 2, 2, "[fd, why] = tavik_file('open', path) or tavik_file('open', fd, name)",
     request::open},
    {"close", 1, 1, 1, "tavik_file('close', fd)", request::close},
    {"read", 3, 4, 2, "[bytes, why] = tavik_file('read', fd, name, cap) or (..., cap, 'tail')",
     request::read},
    {"write", 4, 4, 1, "why = tavik_file('write', fd, name, bytes, prefix)", request::write},
    {"create", 3, 3, 1, "why = tavik_file('create', fd, name, bytes)", request::create},
    {"append", 3, 3, 1, "why = tavik_file('append', fd, name, bytes)", request::append},
    {"link", 3, 3, 1, "why = tavik_file('link', fd, from, to)", request::link},
    {"rename", 3, 3, 1, "why = tavik_file('rename', fd, from, to)", request::rename},
    {"unlink", 2, 2, 1, "why = tavik_file('unlink', fd, name)", request::unlink},
    {"rmdir", 2, 2, 1, "why = tavik_file('rmdir', fd, name)", request::rmdir},
    {"mkdir", 2, 2, 2, "[sub, why] = tavik_file('mkdir', fd, name)", request::mkdir},
    {"stat", 2, 2, 2, "[info, why] = tavik_file('stat', fd, name)", request::stat},
    {"list", 1, 1, 2, "[names, why] = tavik_file('list', fd)", request::list},
};

constexpr const char* kRequestNames =
    "'trusted', 'open', 'close', 'read', 'write', 'create', 'append', 'link', 'rename', "
    "'unlink', 'rmdir', 'mkdir', 'stat' or 'list'";

void runRequest(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || !mxIsChar(prhs[0])) {
    usage(std::string("usage: tavik_file(request, ...) with request ") + kRequestNames +
          "; see help tavik_file");
  }
  const std::string name = textOf(prhs[0], "the request");
  for (const Request& r : kRequests) {
    if (name != r.name) continue;
    const int nargs = nrhs - 1;
    if (nargs < r.minArgs || nargs > r.maxArgs) usage(std::string("usage: ") + r.forms);
    if (nlhs > r.maxOutputs) {
      usage("'" + name + "' gives at most " + std::to_string(r.maxOutputs) + " output" +
            (r.maxOutputs == 1 ? "" : "s"));
    }
    r.run(Outputs{nlhs, plhs}, prhs + 1, nargs);
    return;
  }
  usage("unknown request '" + name + "'; the requests are " + kRequestNames);
}

// Runs the call; false with the message when it is to end in an error. Everything the call held
// is released when this returns.
bool completed(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], char* message) {
  try {
    runRequest(nlhs, plhs, nrhs, prhs);
    return true;
  } catch (const Usage& u) {
    std::snprintf(message, kMessageSize, "%s", u.message.c_str());
  } catch (const std::bad_alloc&) {
    std::snprintf(message, kMessageSize, "out of memory");
  }
  return false;
}

[[noreturn]] void raise(const char* message) {
#if defined(HAVE_OCTAVE)
  // Octave puts the plug-in's name and ": " before the message
  mexErrMsgIdAndTxt("tavik_file:usage", "%s", message);
#else
  mexErrMsgIdAndTxt("tavik_file:usage", "tavik_file: %s", message);
#endif
  // the error report does not return; not every host's header says so
  std::abort();
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  static const bool closingAtExit = mexAtExit(closeHeldFolders) == 0;
  static_cast<void>(closingAtExit);
  char message[kMessageSize];
  if (!completed(nlhs, plhs, nrhs, prhs, message)) raise(message);
}

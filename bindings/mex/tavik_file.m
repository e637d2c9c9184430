% TAVIK_FILE  Files of a results folder, opened only relative to the folder and never through a link.
%
%   The cluster runs' results store keeps its results folder open and names every file in it by
%   one plain name (no '/', not empty, '.' or '..'), so that nobody who can rename a folder above
%   it, or plant a symbolic link or a FIFO at one of its names, can make it read, write or delete
%   anything else. Every file is opened without following a link at its name and looked at after
%   opening; new files are created exclusively, readable and writable by their owner alone.
%
%   bad = tavik_file('trusted', path)
%       Whether every folder on path can be trusted, judged as ssh judges the folders above its
%       keys. A relative path is taken from the current folder. The path is walked from / one
%       component at a time; a symbolic link on the way must belong to root or you and is then
%       followed (its target is checked the same way; at most 40 links). Every folder passed
%       through must belong to root or you and be writable by nobody else (mode & 022 == 0). A
%       folder with the sticky bit (/tmp, /var/tmp) may be writable by others when the entry
%       taken from it belongs to root or you, or does not exist yet (a missing folder on the way
%       is refused as 'missing'; a last one not made yet is its maker's, and 'open' checks whose).
%       The last component, when it exists, must be a folder of yours writable by nobody else;
%       when it does not (you are about to make it), its folder must exist and be trusted.
%       bad is a 0x0 struct when the path is trusted, else a 1x1 struct:
%         folder  the offending path, absolute (links above it resolved)
%         why     'owner'        it belongs to someone else
%                 'writable'     others may write to it (group or others have write permission)
%                 'link'         a symbolic link that belongs to someone else
%                 'missing'      a folder on the way does not exist (uid and mode NaN)
%                 'not a folder' a file, FIFO, ... where a folder should be
%                 or the system's reason when the way cannot be followed: 'Permission denied'
%                 (folder: the one that may not be searched), 'Too many levels of symbolic
%                 links' (folder: the link)
%         uid     its owner's user id;  owner  the owner's user name, else 'uid N'
%         mode    its permission bits (st_mode & 07777; octal: dec2base(bad.mode, 8))
%
%   [fd, why] = tavik_file('open', path)
%   [fd, why] = tavik_file('open', fd, name)
%       Opens a folder (path, or name in the folder fd) and returns its number fd, which the
%       other requests take; never through a symbolic link at its last component. On failure fd
%       is -1 and why says what was there: 'a symbolic link', 'gone', 'not a folder', 'owned by
%       NAME' (not your folder), or the system's reason. why is '' on success.
%
%   tavik_file('close', fd)
%       Closes a folder this opened. The folders still open are closed when tavik_file is
%       cleared (clear tavik_file, clear all).
%
%   [bytes, why] = tavik_file('read', fd, name, cap)
%   [bytes, why] = tavik_file('read', fd, name, cap, 'tail')
%       The contents of the file name in fd as a 1xN uint8 row (1x0 for an empty file; char(bytes)
%       for text). Opened without waiting, so a FIFO is refused at once. why: 'a symbolic link',
%       'gone', 'not a regular file', 'owned by NAME', 'larger than CAP bytes' (a file of more than
%       cap bytes; with 'tail' its last cap bytes are returned instead), or the system's reason;
%       '' on success, bytes empty on failure.
%
%   why = tavik_file('write', fd, name, bytes, prefix)
%       Replaces the file name in fd by bytes (uint8, or char: the low 8 bits of each character).
%       The bytes go into a new file PREFIX followed by 16 random hex digits (prefix a plain name,
%       '.tmp-' for instance), mode 0600 whatever the umask, synced to the disk, read back and
%       compared, then renamed onto name: a symbolic link at name is replaced, not written
%       through. On failure the new file is removed and why names the step and the system's
%       reason, e.g. 'writing .tmp-0123456789abcdef: No space left on device'.
%
%   why = tavik_file('create', fd, name, bytes)
%       Creates the file name, mode 0600, with bytes, synced to the disk; 'exists' when the name
%       is taken (by anything, a symbolic link too). A file that could not be written in full is
%       removed again.
%
%   why = tavik_file('append', fd, name, bytes)
%       Appends bytes to the existing file name: 'gone' when there is none, 'a symbolic link',
%       'not a regular file', 'owned by NAME', or the system's reason.
%
%   why = tavik_file('link', fd, from, to)      a second name to for the entry from (a link is
%                                               not followed); 'exists' when to is taken
%   why = tavik_file('rename', fd, from, to)    a new name for the entry from; 'gone'
%   why = tavik_file('unlink', fd, name)        removes the entry name (not a folder); 'gone'
%   why = tavik_file('rmdir', fd, name)         removes the empty folder name; 'gone'
%
%   [sub, why] = tavik_file('mkdir', fd, name)
%       Makes the folder name in fd, mode 0700 whatever the umask, and opens it as 'open' does:
%       sub is its number, or -1 and why ('exists' when the name is taken).
%
%   [info, why] = tavik_file('stat', fd, name)
%       What the entry name is, without following a link: [] when there is none, else a struct
%       with type ('file', 'dir', 'link', 'fifo' or 'other'), uid, owner (the user name), mode
%       (st_mode & 07777), size (bytes), ino, nlink and mtime (seconds since 1970, with their
%       fraction). why: '' unless the entry could not be looked at (info [] then too).
%
%   [names, why] = tavik_file('list', fd)
%       The names in the folder fd, sorted, '.' and '..' left out, as a 1xN cell of char rows.
%
%   The arguments: fd a number that 'open' or 'mkdir' gave and that was not closed; name, from,
%   to and prefix plain names; cap a whole number of bytes. A call that breaks these rules ends
%   with an error "tavik_file: ..." (for instance "tavik_file: 7 is not a directory this
%   opened"); what the file system refuses never raises an error: it is returned as why, for
%   the caller's own message.
%
%   tavik_file is a compiled plug-in (tavik_file.mex); this file holds only its help. It runs on
%   Linux and other POSIX systems.

% SPDX-License-Identifier: BSD-3-Clause

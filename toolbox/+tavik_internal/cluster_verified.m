function varargout = cluster_verified(what, varargin)
% CLUSTER_VERIFIED  Files of a cluster run that are either right or absent.
%
%   [file, sha] = cluster_verified('save', dir, base, contents)
%       saves the struct contents (Octave's binary format, doubles bit for
%       bit) under a temporary name in dir, loads it back and compares it
%       bit for bit with contents, then renames it to dir/BASE-SHA.bin,
%       SHA the SHA-256 of its bytes. A write that fails or reads back
%       otherwise (a full disk) is an error naming the file and directory.
%   [file, sha] = cluster_verified('bytes', dir, name, bytes)
%       writes the bytes (uint8 or char) to dir/name the same way, read
%       back and compared byte for byte; the SHA-256 in name, if name is
%       BASE-SHA.bin, must be the bytes' own.
%   [ok, bytes, sha] = cluster_verified('check', file)
%       reads file and tells whether its bytes hash to the SHA-256 in its
%       name (BASE-SHA.bin).
%   c = cluster_verified('load', file)
%       loads file after that check; an error naming the file if it fails.
%   yes = cluster_verified('equal', a, b)
%       a and b are the same to the last bit (doubles as their bit patterns,
%       so -0 differs from 0 and NaN payloads count), class, size and fields.
%   [base, sha] = cluster_verified('parse', name)
%       splits BASE-SHA.bin; sha is '' when name has no checksum.
%   cluster_verified('own', dir)
%       an error naming dir, its owner and mode unless dir is this user's
%       and no one else can write it (group or world), and every folder
%       above it is root's or this user's and no one else can write it
%       either (a sticky folder such as /tmp excepted, above a folder of
%       root's or this user's: nobody else may rename that), with no
%       symbolic link of another user's on the way. A directory that does
%       not exist yet passes when the folders above it do.
%   bad = cluster_verified('untrusted', dir)
%       the same judgement as text: '' when dir may be trusted, else the
%       sentence saying which folder is wrong and how to mend it.
%   [yes, why] = cluster_verified('mine', file)
%       file is a regular file of this user's (not a symbolic link, not
%       another user's); why says what it is otherwise.
%   folder = cluster_verified('folder', parent, prefix)
%       makes parent/PREFIXRANDOM, mode 700, a name no one can guess.
%
%   Every file is written under a temporary name that no other file has
%   (created exclusively, never through a link, mode 600: tavik_file), or
%   for Octave's own save inside a folder of the writer's own (mode 700, a
%   random name: 'folder'), which nobody else can enter or plant a
%   symbolic link in, and renamed from there into place; rename(2)
%   replaces a link at the final name rather than following it. Files are
%   read through tavik_file too: opened without following a link or
%   blocking on a FIFO, and read only when what was opened is a regular
%   file of this user's.

% SPDX-License-Identifier: BSD-3-Clause

  switch what
    case 'save'
      [varargout{1:2}] = save_verified(varargin{:});
    case 'bytes'
      [varargout{1:2}] = write_bytes(varargin{:});
    case 'check'
      [varargout{1:3}] = check_file(varargin{1});
    case 'load'
      varargout{1} = load_checked(varargin{1});
    case 'equal'
      varargout{1} = bits_equal(varargin{1}, varargin{2});
    case 'parse'
      [varargout{1:2}] = parse_name(varargin{1});
    case 'own'
      check_own(varargin{1});
    case 'untrusted'
      varargout{1} = untrusted(varargin{1});
    case 'mine'
      [varargout{1:2}] = is_mine(varargin{1});
    case 'folder'
      varargout{1} = private_folder(varargin{:});
    otherwise
      error('cluster_verified: unknown request ''%s''', what);
  end
end

function [file, sha] = save_verified(dir_name, base, contents)
  part = '';
  failure = '';
  try
    part = part_name(dir_name, base);
    save('-binary', part, '-struct', 'contents');
    bytes = read_bytes(part);
    back = load(part);
    % load gives the variables in name order
    if ~bits_equal(orderfields(back), orderfields(contents))
      failure = 'what was read back differs from what was written';
    end
  catch err
    failure = err.message;
  end
  if ~isempty(failure)
    remove_quietly(part);
    error('cluster_store: cannot store %s in %s: %s (disk full?)', base, dir_name, failure);
  end
  sha = hash('sha256', bytes);
  file = fullfile(dir_name, sprintf('%s-%s.bin', base, sha));
  place(part, file, base, dir_name);
end

function [file, sha] = write_bytes(dir_name, name, bytes)
  bytes = uint8(bytes(:)');
  [base, sha] = parse_name(name);
  if ~isempty(sha) && ~strcmp(hash('sha256', char(bytes)), sha)
    error('cluster_store: %s does not match its checksum as received', name);
  end
  [fd, failure] = tavik_file('open', dir_name);
  if fd >= 0
    % written under a name of its own, read back, compared, renamed into place
    failure = tavik_file('write', fd, name, bytes, sprintf('.part-%s-%d-', ...
                         tavik_internal.cluster_host(), getpid()));
    tavik_file('close', fd);
  end
  if ~isempty(failure)
    error('cluster_store: cannot store %s in %s: %s (disk full?)', name, dir_name, failure);
  end
  file = fullfile(dir_name, name);
  if isempty(sha)
    sha = hash('sha256', char(bytes));
  end
end

function [ok, bytes, sha] = check_file(file)
  [~, name, ext] = fileparts(file);
  [~, sha] = parse_name([name, ext]);
  bytes = '';
  ok = false;
  % a link or another user's file is no result, whatever its bytes: read only what opens as a
  % regular file of this user's
  [folder] = fileparts(file);
  [fd, why] = tavik_file('open', folder);
  if fd < 0
    return;
  end
  [raw, why] = tavik_file('read', fd, [name, ext], 2^40);
  tavik_file('close', fd);
  if ~isempty(why)
    return;
  end
  bytes = char(raw);
  ok = ~isempty(sha) && strcmp(hash('sha256', bytes), sha);
end

function c = load_checked(file)
  [ok, ~, sha] = check_file(file);
  if ~ok
    error('cluster_store: %s does not match its checksum %s', file, sha);
  end
  c = load(file);
end

function [base, sha] = parse_name(name)
  t = regexp(name, '^(.*)-([0-9a-f]{64})\.bin$', 'tokens', 'once');
  if isempty(t)
    base = name;
    sha = '';
  else
    [base, sha] = deal(t{:});
  end
end

function part = part_name(dir_name, base)
  % a writer's own temporary file, in a folder of its own named for host and process (so
  % that a dead writer's leftovers can be told) and a random part no one can guess
  stage = private_folder(dir_name, sprintf('.part-%s-%d-', tavik_internal.cluster_host(), getpid()));
  part = fullfile(stage, base);
end

function place(part, file, what, dir_name)
  [err, msg] = rename(part, file);
  if err
    remove_quietly(part);
    error('cluster_store: cannot store %s in %s: %s', what, dir_name, msg);
  end
  remove_quietly(part);
end

function folder = private_folder(parent, prefix)
  for attempt = 1:3
    folder = fullfile(parent, [prefix, random_hex(8)]);
    old = umask(077);
    [ok, msg] = mkdir(folder);
    umask(old);
    % Octave's mkdir calls an existing directory (or a link to one) a success: its message
    % tells, and lstat then checks that what stands there is the folder made here
    if ok && isempty(msg)
      [info, err] = lstat(folder);
      if ~err && S_ISDIR(info.mode) && info.uid == geteuid() && bitand(info.mode, 63) == 0
        return;
      end
    elseif ~ok && attempt == 3
      error('cannot create a folder in %s: %s', parent, msg);
    end
  end
  error('cannot create a folder of its own in %s', parent);
end

function h = random_hex(n)
  fid = fopen('/dev/urandom', 'r');
  if fid < 0
    error('cannot read /dev/urandom');
  end
  b = fread(fid, n, 'uint8=>uint8');
  fclose(fid);
  h = sprintf('%02x', b);
end

function check_own(dir_name)
  bad = untrusted(dir_name);
  if ~isempty(bad)
    error('cluster_store: %s', bad);
  end
end

function text = untrusted(dir_name)
  % the directory itself (a link planted by another user at its name, what it leads to) and
  % every folder above it
  text = '';
  tavik_internal.require_plugin('cluster_store', 'tavik_file');
  bad = tavik_file('trusted', dir_name);
  if isempty(bad)
    return;
  end
  switch bad.why
    case 'missing'
      text = sprintf('cannot read %s: %s is missing', dir_name, bad.folder);
    case 'not a folder'
      text = sprintf('%s is no folder', dir_name);
    case 'link'
      text = sprintf(['%s is reached through %s, a symbolic link owned by %s: they could ', ...
                      'point it elsewhere during a run; choose a folder whose every parent is ', ...
                      'yours or root''s'], dir_name, bad.folder, bad.owner);
    case {'owner', 'writable'}
      mode = bitand(bad.mode, 4095);
      if same_folder(bad.folder, dir_name)
        text = sprintf(['%s is owned by %s with mode %04o: others could forge results or plant ', ...
                        'files in it; if it is yours, chmod go-w %s, or choose a folder of your ', ...
                        'own'], dir_name, bad.owner, mode, dir_name);
      else
        text = sprintf(['%s is below %s, owned by %s with mode %04o: others could rename %s ', ...
                        'away during a run and put a folder of their own in its place; if %s is ', ...
                        'yours, chmod go-w it, or choose a folder whose every parent is yours or ', ...
                        'root''s and writable by no one else'], dir_name, bad.folder, bad.owner, ...
                       mode, dir_name, bad.folder);
      end
    otherwise
      % the system's own reason (a folder that cannot be searched, a loop of links)
      text = sprintf('cannot read %s: %s: %s', dir_name, bad.folder, bad.why);
  end
end

function yes = same_folder(a, b)
  % the offending folder is the directory itself (made absolute as tavik_file makes it)
  yes = strcmp(strip_slash(a), strip_slash(make_absolute_filename(b)));
  if ~yes
    [info_a, err_a] = stat(a);
    [info_b, err_b] = stat(b);
    yes = ~err_a && ~err_b && info_a.ino == info_b.ino && info_a.dev == info_b.dev;
  end
end

function p = strip_slash(p)
  while numel(p) > 1 && p(end) == '/'
    p = p(1:end - 1);
  end
end

function [yes, why] = is_mine(file)
  [info, err] = lstat(file);
  yes = false;
  if err
    why = 'gone';
  elseif S_ISLNK(info.mode)
    why = 'a symbolic link';
  elseif ~S_ISREG(info.mode)
    why = 'not a regular file';
  elseif info.uid ~= geteuid()
    why = sprintf('owned by %s', user_name(info.uid));
  else
    yes = true;
    why = '';
  end
end

function name = user_name(uid)
  name = sprintf('uid %d', uid);
  try
    pw = getpwuid(uid);
    if isstruct(pw) && ~isempty(pw.name)
      name = pw.name;
    end
  catch
  end
end

function bytes = read_bytes(file)
  fid = fopen(file, 'r');
  if fid < 0
    error('cannot read %s back', file);
  end
  bytes = fread(fid, Inf, 'uint8=>char')';
  fclose(fid);
end

function remove_quietly(part)
  % the temporary file, if still there, and the writer's folder it stood in
  if isempty(part)
    return;
  end
  [~, err] = lstat(part);
  if ~err
    [~] = unlink(part);
  end
  [~] = rmdir(fileparts(part));
end

function same = bits_equal(a, b)
  same = strcmp(class(a), class(b)) && isequal(size(a), size(b));
  if ~same
    return;
  end
  if isstruct(a)
    same = isequal(fieldnames(a), fieldnames(b));
    for k = 1:numel(a)
      for f = fieldnames(a)'
        same = same && bits_equal(a(k).(f{1}), b(k).(f{1}));
      end
    end
  elseif iscell(a)
    for k = 1:numel(a)
      same = same && bits_equal(a{k}, b{k});
    end
  elseif isfloat(a)
    same = iscomplex(a) == iscomplex(b) && ...
           isequal(bit_pattern(real(a)), bit_pattern(real(b))) && ...
           isequal(bit_pattern(imag(a)), bit_pattern(imag(b)));
  else
    same = isequal(a, b);
  end
end

function p = bit_pattern(x)
  if isa(x, 'single')
    p = typecast(full(x(:)), 'uint32');
  else
    p = typecast(full(double(x(:))), 'uint64');
  end
end

function store = cluster_store(dir_name, job, opts)
% CLUSTER_STORE  The results directory of one batch: a file per task, each one right or absent.
%
%   store = cluster_store(dir_name, job, opts) opens (creating it if need
%   be) the directory that holds the results of one batch: job.fn, the
%   name of the library function every call makes, job.args, one cell of
%   plain-data arguments per call, and job.per_task, the calls of one task
%   (task t makes calls (t-1)*per_task+1 onwards). opts: LockStale (s) and
%   Verbose, as cluster_options.
%
%   One run at a time: the directory's lock is a hard link (link(2) is
%   atomic on local file systems and on NFS) to a file naming this host,
%   process and start, the holder's heartbeat (cluster_heartbeat), which
%   the holder appends to it that often, and a token that names the
%   process whatever the host's name: the boot, the PID namespace, the PID
%   and the process's start. A lock whose token names a process of this
%   boot and PID namespace that is gone is stale. A lock at which stands
%   a link, a FIFO or anything but a file of this user's is refused at once
%   with a line saying what it is. A lock whose file looks older than opts.LockStale
%   seconds is watched for three of its holder's heartbeats: if it has not
%   grown, it is stale; whatever the clocks of the two machines say, a
%   holder that beats is never displaced. A stale lock is reported and
%   taken over; any other lock refuses the run.
%
%   The batch is kept as batch-SHA.bin and the result of task t as
%   task-0000tt-SHA.bin, SHA the SHA-256 of the file's bytes, each written
%   under a temporary name, read back and compared before it is renamed
%   into place (cluster_verified). A result names its task: its file holds
%   the batch's SHA-256 and the task's number beside the results, checked
%   on every read. A result whose bytes do not match its name, that is no
%   Octave file, or that is another batch's or another task's, is set
%   aside as task-0000tt.corrupt-TIME with a line saying why, and counts as
%   missing. Another batch's directory is refused.
%
%   The directory is the caller's alone: made mode 700 whatever the
%   umask, and one owned by another user, or that its group or the world
%   can write, is refused (anyone who can write in it could store a result
%   that hashes right, or plant a link that a write would follow); so is
%   one below a folder that another user owns or can write (they could
%   rename the directory away during the run and put one of their own in
%   its place), or reached through another user's symbolic link:
%   cluster_verified('own'). The directory is then held open for the run,
%   and every file in it is opened relative to it, never through a link
%   (tavik_file): a stored result that is a symbolic link, or another
%   user's file, is no result: it is set aside and computed again.
%
%   store.verify()        checks every stored result: logical row of tasks
%                         done, and the names set aside
%   store.done()          tasks with a result, by name only
%   store.put(t, r)       stores r, the cell of task t's call results
%   [ok, why] = store.put_bytes(t, name, bytes)  stores a result of task t
%                         made elsewhere; ok false (and why) when it is
%                         named for another task, or is not task t's
%                         result of this batch (then set aside)
%   store.get(t)          the cell of task t's call results, checked
%   store.fail(t, text)   notes task t's last failure (task-0000tt.failed,
%                         mode 600)
%   text = store.failure(t)  that note as it stands ('' if none, or if it
%                         is no file of this user's), at most 64 KiB
%   store.heartbeat()     refreshes the lock (at most once a heartbeat:
%                         call it as often as you like)
%   store.close()         releases the lock and the directory
%   store.dir, store.fd (the directory held open, for tavik_file),
%   store.batch_file, store.batch_sha, store.ntasks, store.ncalls,
%   store.per_task

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3
    opts = struct();
  end
  opts = tavik_internal.with_defaults(opts, struct('LockStale', 600, 'Verbose', true));
  tavik_internal.require_plugin('cluster_store', 'tavik_file');
  made = {};   % the folders made here, deepest last
  if ~exist(dir_name, 'dir')
    for d = ancestors(dir_name)
      if ~exist(d{1}, 'dir')
        made{end + 1} = d{1};
      end
    end
    old = umask(077);
    [ok, msg] = mkdir(dir_name);
    umask(old);
    % another client may have made it in the meantime: the lock decides between them
    if ~ok && ~exist(dir_name, 'dir')
      error('cluster_store: cannot create %s: %s', dir_name, msg);
    end
  end
  % the directory and every folder above it: one made below a folder others can write is
  % theirs to replace. A refused directory made here is not left behind
  bad = tavik_internal.cluster_verified('untrusted', dir_name);
  if ~isempty(bad)
    for d = fliplr(made)
      [~] = rmdir(d{1});
    end
    error('cluster_store: %s', bad);
  end
  [fd, why] = tavik_file('open', dir_name);
  if fd < 0
    error('cluster_store: cannot open %s: %s', dir_name, why);
  end
  lock = struct('fd', fd);
  try
    if ~isempty(tavik_file('stat', fd, 'job.bin'))
      error(['cluster_store: %s holds results of the earlier cluster driver (job.bin, without ', ...
             'checksums); choose another results directory or delete it'], dir_name);
    end
    per_task = job.per_task;
    ncalls = numel(job.args);
    lock = take_lock(dir_name, fd, opts);
  catch err
    tavik_file('close', fd);
    rethrow(err);
  end
  try
    remove_dead_parts(dir_name, fd);
    [batch_file, batch_sha] = open_batch(dir_name, fd, job);
  catch err
    release_lock(lock);
    rethrow(err);
  end

  store.dir = dir_name;
  store.fd = fd;
  store.batch_file = batch_file;
  store.batch_sha = batch_sha;
  store.ncalls = ncalls;
  store.per_task = per_task;
  store.ntasks = ceil(ncalls / per_task);
  n = store.ntasks;
  store.verify = @() verify_all(dir_name, fd, n, batch_sha, opts, lock);
  store.done = @() stored_tasks(fd, n);
  store.put = @(t, r) tavik_internal.cluster_verified('save', dir_name, task_base(t), ...
                                                     result_record(r, batch_sha, t));
  store.put_bytes = @(t, name, bytes) put_bytes(dir_name, fd, t, name, bytes, batch_sha, opts);
  store.get = @(t) get_result(dir_name, fd, t, batch_sha, lock);
  store.fail = @(t, text) note_failure(dir_name, t, text);
  store.failure = @(t) read_note(fd, sprintf('%s.failed', task_base(t)));
  store.heartbeat = @() refresh_lock(lock);
  store.close = @() release_lock(lock);
end

function list = ancestors(dir_name)
  % dir_name and the folders above it, outermost first
  list = {};
  d = make_absolute_filename(dir_name);
  while numel(d) > 1
    list = [{d}, list];
    parent = fileparts(d);
    if strcmp(parent, d)
      break;
    end
    d = parent;
  end
end

function b = task_base(t)
  b = sprintf('task-%06d', t);
end

function c = result_record(r, batch_sha, t)
  % what a result file holds: the calls' results and the batch and task they are the results of
  c = struct('results', {r}, 'batch', batch_sha, 'task', t);
end

% --- the batch

function [file, sha] = open_batch(dir_name, fd, job)
  contents = struct('fn', job.fn, 'args', {job.args}, 'per_task', job.per_task);
  [file, sha] = tavik_internal.cluster_verified('save', dir_name, 'batch', contents);
  [~, mine, ext] = fileparts(file);
  for f = listed(fd, '^batch-.*\.bin$')
    other = fullfile(dir_name, f{1});
    if strcmp(f{1}, [mine, ext])
      continue;
    end
    tavik_file('unlink', fd, [mine, ext]);
    [ok] = tavik_internal.cluster_verified('check', other);
    if ok
      held = load(other);
      error(['cluster_store: %s holds the results of another batch (%s, %d tasks); ', ...
             'choose another results directory or delete it'], dir_name, held.fn, ...
            numel(held.args));
    end
    aside = set_aside(fd, f{1}, 'batch');
    error(['cluster_store: %s holds a batch file that does not match its checksum (set ', ...
           'aside as %s): its results cannot be checked; choose another results directory ', ...
           'or delete it'], dir_name, aside);
  end
end

% --- the results

function names = listed(fd, pattern)
  % the names in the held directory that match pattern
  names = tavik_file('list', fd);
  names = names(~cellfun(@isempty, regexp(names, pattern, 'once')));
end

function done = stored_tasks(fd, n)
  done = false(1, n);
  for f = listed(fd, '^task-\d+-[0-9a-f]{64}\.bin$')
    t = sscanf(f{1}, 'task-%d-');
    if isscalar(t) && t >= 1 && t <= n
      done(t) = true;
    end
  end
end

function why = not_its_result(file, batch_sha, t)
  % '' when file (its checksum checked) holds task t's result of this batch, else why not
  try
    c = load(file);
  catch
    why = 'it is no Octave file';
    return;
  end
  why = not_its_record(c, batch_sha, t);
end

function why = not_its_record(c, batch_sha, t)
  % '' when c, a result file's contents, is task t's result of this batch, else why not
  why = '';
  if ~isstruct(c) || ~isfield(c, 'results') || ~iscell(c.results) || ~isfield(c, 'batch') || ...
     ~isfield(c, 'task')
    why = 'it names no batch and task';
  elseif ~ischar(c.batch) || ~strcmp(c.batch, batch_sha)
    why = 'it is the result of another batch';
  elseif ~(isnumeric(c.task) && isscalar(c.task) && c.task == t)
    why = sprintf('it is the result of task %s', num2str(c.task));
  end
end

function [done, aside] = verify_all(dir_name, fd, n, batch_sha, opts, lock)
  done = false(1, n);
  aside = {};
  for f = listed(fd, '^task-.*\.bin$')
    refresh_lock(lock);   % reading thousands of results takes longer than a heartbeat
    name = f{1};
    t = sscanf(name, 'task-%d-');
    if ~isscalar(t) || t < 1 || t > n
      continue;
    end
    file = fullfile(dir_name, name);
    [mine, what] = tavik_internal.cluster_verified('mine', file);
    if ~mine
      aside{end + 1} = set_aside(fd, name, task_base(t));
      if opts.Verbose
        fprintf(['cluster: %s in %s is no result (%s): set aside as %s; task %d is computed ', ...
                 'again\n'], name, dir_name, what, aside{end}, t);
      end
    elseif ~tavik_internal.cluster_verified('check', file)
      aside{end + 1} = set_aside(fd, name, task_base(t));
      if opts.Verbose
        fprintf(['cluster: %s in %s does not match its checksum: set aside as %s; ', ...
                 'task %d is computed again\n'], name, dir_name, aside{end}, t);
      end
    else
      why = not_its_result(file, batch_sha, t);
      if isempty(why)
        done(t) = true;
      else
        aside{end + 1} = set_aside(fd, name, task_base(t));
        if opts.Verbose
          fprintf('cluster: %s in %s is no result of task %d (%s): set aside as %s; computed again\n', ...
                  name, dir_name, t, why, aside{end});
        end
      end
    end
  end
end

function r = get_result(dir_name, fd, t, batch_sha, lock)
  refresh_lock(lock);
  names = listed(fd, sprintf('^%s-[0-9a-f]{64}\\.bin$', task_base(t)));
  names = names(cellfun(@(g) tavik_internal.cluster_verified('mine', fullfile(dir_name, g)), names));
  if isempty(names)
    error('cluster_store: no result of task %d in %s', t, dir_name);
  end
  file = fullfile(dir_name, names{1});
  c = tavik_internal.cluster_verified('load', file);
  why = not_its_record(c, batch_sha, t);
  if ~isempty(why)
    error('cluster_store: %s is no result of task %d: %s', file, t, why);
  end
  r = c.results;
end

function [ok, why] = put_bytes(dir_name, fd, t, name, bytes, batch_sha, opts)
  [base, sha] = tavik_internal.cluster_verified('parse', name);
  t_named = sscanf(base, 'task-%d');
  ok = false;
  if isempty(sha) || isempty(regexp(base, '^task-\d{6}$', 'once'))
    why = sprintf('it came back under a name that is no result''s (%s)', name);
    return;
  elseif ~isequal(t_named, t)
    why = sprintf('it came back named for task %d', t_named);
    return;
  end
  tavik_internal.cluster_verified('bytes', dir_name, name, bytes);   % an error (disk full) ends the run
  why = not_its_result(fullfile(dir_name, name), batch_sha, t);
  if isempty(why)
    ok = true;
    return;
  end
  aside = set_aside(fd, name, task_base(t));
  why = sprintf('what came back is no result of task %d (%s); set aside as %s', t, why, aside);
  if opts.Verbose
    fprintf('cluster: %s\n', why);
  end
end

function note_failure(dir_name, t, text)
  % a note for whoever looks at the directory; the run's report carries the same
  try
    tavik_internal.cluster_verified('bytes', dir_name, sprintf('%s.failed', task_base(t)), [text, "\n"]);
  catch
  end
end

function text = read_note(fd, name)
  % a note of a task's: shown only from a file of this user's, never through a link, capped
  [bytes, why] = tavik_file('read', fd, name, 65536, 'tail');
  text = '';
  if isempty(why)
    text = strtrim(char(bytes));
  end
end

function aside = set_aside(fd, name, base)
  stamp = datestr(now(), 'yyyymmddTHHMMSS');
  aside = sprintf('%s.corrupt-%s', base, stamp);
  k = 1;
  while ~isempty(tavik_file('stat', fd, aside))
    k = k + 1;
    aside = sprintf('%s.corrupt-%s-%d', base, stamp, k);
  end
  why = tavik_file('rename', fd, name, aside);
  if ~isempty(why)
    error('cluster_store: cannot set %s aside: %s', name, why);
  end
end

function remove_dead_parts(dir_name, fd)
  % the temporary files and folders of writers of this host that are gone (and the temporary
  % files of earlier versions); another host's are left alone, and so is anything not this
  % user's
  me = tavik_internal.cluster_host();
  for f = listed(fd, '\.part-')
    name = f{1};
    t = regexp(name, '^\.part-(.*)-(\d+)-[0-9a-f]{16}$', 'tokens', 'once');
    old = regexp(name, '\.part-(.*)-(\d+)$', 'tokens', 'once');
    info = tavik_file('stat', fd, name);
    if isempty(info) || info.uid ~= geteuid()
      continue;
    end
    if ~isempty(t) && strcmp(t{1}, me) && ~process_alive(str2double(t{2}))
      if strcmp(info.type, 'dir')
        [sub, why] = tavik_file('open', fd, name);
        if isempty(why)
          for g = tavik_file('list', sub)
            tavik_file('unlink', sub, g{1});
          end
          tavik_file('close', sub);
        end
        tavik_file('rmdir', fd, name);
      elseif strcmp(info.type, 'file')
        tavik_file('unlink', fd, name);
      end
    elseif isempty(t) && ~isempty(old) && strcmp(info.type, 'file') && strcmp(old{1}, me) && ...
           ~process_alive(str2double(old{2}))
      tavik_file('unlink', fd, name);
    end
  end
end

% --- the lock

function token = process_token(pid)
  % a process of this machine named whatever the host is called: the boot, the PID namespace,
  % the PID and the process's start (clock ticks since boot); '' when it cannot be read
  token = '';
  boot = strtrim(fileread_quietly('/proc/sys/kernel/random/boot_id'));
  [space, err] = readlink('/proc/self/ns/pid');
  started = start_of(pid);
  if ~isempty(boot) && ~err && ~isempty(started)
    token = sprintf('%s %s %d %s', boot, regexprep(space, '\D', ''), pid, started);
  end
end

function started = start_of(pid)
  % field 22 of /proc/PID/stat, after the command's name in parentheses (which may hold spaces)
  started = '';
  text = fileread_quietly(sprintf('/proc/%d/stat', pid));
  k = find(text == ')', 1, 'last');
  if ~isempty(k)
    fields = strsplit(strtrim(text(k + 1:end)), ' ');
    if numel(fields) >= 20
      started = fields{20};
    end
  end
end

function text = fileread_quietly(file)
  text = '';
  fid = fopen(file, 'r');
  if fid >= 0
    text = fread(fid, 4096, 'uint8=>char')';
    fclose(fid);
  end
end

function lock = take_lock(dir_name, fd, opts)
  lock.fd = fd;
  lock.name = 'lock';
  lock.own = sprintf('lock.%s.%d.%06d', tavik_internal.cluster_host(), getpid(), randi(999999));
  lock.file = fullfile(dir_name, lock.name);
  lock.dir = dir_name;
  % created afresh (no link followed, no file of another's reused), mode 600
  why = tavik_file('create', fd, lock.own, ...
                   sprintf('%s %d %s\nheartbeat %d s\ntoken %s\n', tavik_internal.cluster_host(), ...
                           getpid(), datestr(now(), 'yyyy-mm-dd HH:MM:SS'), ...
                           tavik_internal.cluster_heartbeat(), process_token(getpid())));
  if ~isempty(why)
    error('cluster_store: cannot write %s (disk full?)', fullfile(dir_name, lock.own));
  end
  for attempt = 1:2
    if try_link(lock)
      return;
    end
    [stale, who, why] = judge_lock(lock, opts);
    if ~stale
      tavik_file('unlink', fd, lock.own);
      error(['cluster_store: %s is in use by another run (%s); wait for it to end, or if it ', ...
             'is gone delete %s'], dir_name, who, lock.file);
    end
    % set the stale lock aside by renaming it (atomic: of two takers, one gets it), then
    % check that what was renamed is the lock judged stale
    aside = sprintf('%s.stale-%s-%d', lock.name, tavik_internal.cluster_host(), getpid());
    if isempty(tavik_file('rename', fd, lock.name, aside))
      moved = read_owner(fd, aside);
      tavik_file('unlink', fd, aside);
      if ~strcmp(moved, who)
        tavik_file('unlink', fd, lock.own);
        error('cluster_store: %s: another run took the lock at the same moment', dir_name);
      end
      fprintf('cluster: %s had a stale lock (%s, %s): taken over\n', dir_name, who, why);
    end
  end
  tavik_file('unlink', fd, lock.own);
  error('cluster_store: cannot take the lock of %s', dir_name);
end

function yes = try_link(lock)
  why = tavik_file('link', lock.fd, lock.own, lock.name);
  % NFS may report a link that was made as failed: the link count tells
  info = tavik_file('stat', lock.fd, lock.own);
  yes = isempty(why) || (~isempty(info) && info.nlink == 2);
end

function [stale, who, why] = judge_lock(lock, opts)
  stale = false;
  why = '';
  info = tavik_file('stat', lock.fd, lock.name);
  if isempty(info)
    who = 'a run that has just ended';   % gone in the meantime: try again
    return;
  end
  if ~strcmp(info.type, 'file') || info.uid ~= geteuid()
    % never opened: a FIFO would block, a link lead elsewhere
    what = struct('link', 'a symbolic link', 'fifo', 'a FIFO', 'dir', 'a folder', ...
                  'other', 'no regular file');
    if strcmp(info.type, 'file')
      said = sprintf('a file of %s''s', info.owner);
    else
      said = what.(info.type);
    end
    tavik_file('unlink', lock.fd, lock.own);
    error(['cluster_store: %s is %s, not the lock of a run: remove it (and find out who put it ', ...
           'there), then run again'], lock.file, said);
  end
  [text, err] = tavik_file('read', lock.fd, lock.name, 65536);
  if ~isempty(err)
    who = 'a run that has just ended';
    return;
  end
  text = char(text);
  who = first_line(text);
  token = regexp(text, '^token (\S+) (\d+) (\d+) (\d+)$', 'tokens', 'once', 'lineanchors');
  mine = strsplit(process_token(getpid()), ' ');
  if ~isempty(token) && numel(mine) == 4 && strcmp(token{1}, mine{1}) && strcmp(token{2}, mine{2}) && ...
     ~strcmp(start_of(str2double(token{3})), token{4})
    % this boot and PID namespace, and no process of that PID and start: gone
    stale = true;
    why = 'its process is gone';
  elseif time() - info.mtime > opts.LockStale
    % its time says old, but that is another machine's clock against this one's: the holder's
    % own heartbeat decides. Three beats: a beat may come late once
    age = time() - info.mtime;
    watch = 3 * heartbeat_of(text) + 2;
    if opts.Verbose
      fprintf('cluster: %s: the lock (%s) looks stale; watching its heartbeat for %d s\n', ...
              lock.dir, who, watch);
    end
    pause(watch);
    later = tavik_file('stat', lock.fd, lock.name);
    stale = ~isempty(later) && later.ino == info.ino && later.size == info.size;
    why = sprintf('not refreshed for %.0f s', age);
  end
end

function s = heartbeat_of(text)
  % the holder's heartbeat as its lock says; a lock of an earlier version beat every minute
  s = 60;
  t = regexp(text, '^heartbeat (\d+) s$', 'tokens', 'once', 'lineanchors');
  if ~isempty(t)
    s = min(max(str2double(t{1}), 1), 60);
  end
end

function line = first_line(text)
  line = strtrim(strtok(text, "\n"));
end

function who = read_owner(fd, name)
  [text, why] = tavik_file('read', fd, name, 65536);
  who = '';
  if isempty(why)
    who = first_line(char(text));
  end
end

function refresh_lock(lock)
  % a dot appended grows the lock file (the holder is alive), once a heartbeat at most
  persistent last;
  if isempty(last)
    last = struct('file', {}, 'at', {});
  end
  k = find(strcmp({last.file}, lock.own), 1);
  if isempty(k)
    k = numel(last) + 1;
    last(k).file = lock.own;
    last(k).at = -Inf;
  end
  if time() - last(k).at < tavik_internal.cluster_heartbeat() / 2
    return;
  end
  last(k).at = time();
  tavik_file('append', lock.fd, lock.own, '.');
end

function release_lock(lock)
  if isfield(lock, 'own')
    held = read_owner(lock.fd, lock.name);
    if strcmp(held, read_owner(lock.fd, lock.own))
      tavik_file('unlink', lock.fd, lock.name);
    end
    tavik_file('unlink', lock.fd, lock.own);
  end
  tavik_file('close', lock.fd);
end

function yes = process_alive(pid)
  yes = ~isfinite(pid) || exist(sprintf('/proc/%d', pid), 'dir') == 7;
end

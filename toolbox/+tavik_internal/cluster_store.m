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
%   process and start, and the holder's heartbeat (cluster_heartbeat): the
%   holder appends to it that often. A lock whose process is gone from this
%   host is stale. A lock whose file looks older than opts.LockStale
%   seconds is watched for three of its holder's heartbeats: if it has not
%   grown, it is stale; whatever the clocks of the two machines say, a
%   holder that beats is never displaced. A stale lock is reported and
%   taken over; any other lock refuses the run.
%
%   The batch is kept as batch-SHA.bin and the result of task t as
%   task-0000tt-SHA.bin, SHA the SHA-256 of the file's bytes, each written
%   under a temporary name, read back and compared before it is renamed
%   into place (cluster_verified). A result whose bytes do not match its
%   name is set aside as task-0000tt.corrupt-TIME, reported, and counts as
%   missing. Another batch's directory is refused.
%
%   The directory is the caller's alone: made mode 700 whatever the
%   umask, and an existing one owned by another user, or that its group or
%   the world can write, is refused (anyone who can write in it could
%   store a result that hashes right, or plant a link that a write would
%   follow). Every file is written in a folder of the writer's own and
%   renamed into place (cluster_verified); a stored result that is a
%   symbolic link, or another user's file, is no result: it is set aside
%   and computed again.
%
%   store.verify()        checks every stored result: logical row of tasks
%                         done, and the names set aside
%   store.done()          tasks with a result, by name only
%   store.put(t, r)       stores r, the cell of task t's call results
%   store.put_bytes(t, name, bytes)  stores a task file made elsewhere
%   store.get(t)          the cell of task t's call results, checked
%   store.fail(t, text)   notes task t's last failure (task-0000tt.failed)
%   store.heartbeat()     refreshes the lock (at most once a heartbeat:
%                         call it as often as you like)
%   store.close()         releases the lock
%   store.dir, store.batch_file, store.batch_sha, store.ntasks,
%   store.ncalls, store.per_task

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3
    opts = struct();
  end
  opts = tavik_internal.with_defaults(opts, struct('LockStale', 600, 'Verbose', true));
  if ~exist(dir_name, 'dir')
    old = umask(077);
    [ok, msg] = mkdir(dir_name);
    umask(old);
    % another client may have made it in the meantime: the lock decides between them
    if ~ok && ~exist(dir_name, 'dir')
      error('cluster_store: cannot create %s: %s', dir_name, msg);
    end
  end
  tavik_internal.cluster_verified('own', dir_name);
  if exist(fullfile(dir_name, 'job.bin'), 'file')
    error(['cluster_store: %s holds results of the earlier cluster driver (job.bin, without ', ...
           'checksums); choose another results directory or delete it'], dir_name);
  end
  per_task = job.per_task;
  ncalls = numel(job.args);
  lock = take_lock(dir_name, opts);
  try
    remove_dead_parts(dir_name);
    [batch_file, batch_sha] = open_batch(dir_name, job);
  catch err
    release_lock(lock);
    rethrow(err);
  end

  store.dir = dir_name;
  store.batch_file = batch_file;
  store.batch_sha = batch_sha;
  store.ncalls = ncalls;
  store.per_task = per_task;
  store.ntasks = ceil(ncalls / per_task);
  n = store.ntasks;
  store.verify = @() verify_all(dir_name, n, opts, lock);
  store.done = @() stored_tasks(dir_name, n);
  store.put = @(t, r) tavik_internal.cluster_verified('save', dir_name, task_base(t), struct('results', {r}));
  store.put_bytes = @(t, name, bytes) put_bytes(dir_name, t, name, bytes);
  store.get = @(t) get_result(dir_name, t, lock);
  store.fail = @(t, text) note_failure(dir_name, t, text);
  store.heartbeat = @() refresh_lock(lock);
  store.close = @() release_lock(lock);
end

function b = task_base(t)
  b = sprintf('task-%06d', t);
end

% --- the batch

function [file, sha] = open_batch(dir_name, job)
  contents = struct('fn', job.fn, 'args', {job.args}, 'per_task', job.per_task);
  [file, sha] = tavik_internal.cluster_verified('save', dir_name, 'batch', contents);
  for f = dir(fullfile(dir_name, 'batch-*.bin'))'
    other = fullfile(dir_name, f.name);
    if strcmp(other, file)
      continue;
    end
    [~] = unlink(file);
    [ok] = tavik_internal.cluster_verified('check', other);
    if ok
      held = load(other);
      error(['cluster_store: %s holds the results of another batch (%s, %d tasks); ', ...
             'choose another results directory or delete it'], dir_name, held.fn, ...
            numel(held.args));
    end
    aside = set_aside(other, 'batch');
    error(['cluster_store: %s holds a batch file that does not match its checksum (set ', ...
           'aside as %s): its results cannot be checked; choose another results directory ', ...
           'or delete it'], dir_name, aside);
  end
end

% --- the results

function done = stored_tasks(dir_name, n)
  done = false(1, n);
  for f = dir(fullfile(dir_name, 'task-*.bin'))'
    t = sscanf(f.name, 'task-%d-');
    [~, sha] = tavik_internal.cluster_verified('parse', f.name);
    if isscalar(t) && t >= 1 && t <= n && ~isempty(sha)
      done(t) = true;
    end
  end
end

function [done, aside] = verify_all(dir_name, n, opts, lock)
  done = false(1, n);
  aside = {};
  for f = dir(fullfile(dir_name, 'task-*.bin'))'
    refresh_lock(lock);   % reading thousands of results takes longer than a heartbeat
    t = sscanf(f.name, 'task-%d-');
    if ~isscalar(t) || t < 1 || t > n
      continue;
    end
    file = fullfile(dir_name, f.name);
    [mine, what] = tavik_internal.cluster_verified('mine', file);
    if ~mine
      aside{end + 1} = set_aside(file, task_base(t));
      if opts.Verbose
        fprintf(['cluster: %s in %s is no result (%s): set aside as %s; task %d is computed ', ...
                 'again\n'], f.name, dir_name, what, aside{end}, t);
      end
    elseif tavik_internal.cluster_verified('check', file)
      done(t) = true;
    else
      aside{end + 1} = set_aside(file, task_base(t));
      if opts.Verbose
        fprintf(['cluster: %s in %s does not match its checksum: set aside as %s; ', ...
                 'task %d is computed again\n'], f.name, dir_name, aside{end}, t);
      end
    end
  end
end

function r = get_result(dir_name, t, lock)
  refresh_lock(lock);
  f = dir(fullfile(dir_name, sprintf('%s-*.bin', task_base(t))));
  f = f(arrayfun(@(g) tavik_internal.cluster_verified('mine', fullfile(dir_name, g.name)), f));
  if isempty(f)
    error('cluster_store: no result of task %d in %s', t, dir_name);
  end
  c = tavik_internal.cluster_verified('load', fullfile(dir_name, f(1).name));
  r = c.results;
end

function put_bytes(dir_name, t, name, bytes)
  [base, sha] = tavik_internal.cluster_verified('parse', name);
  if ~strcmp(base, task_base(t)) || isempty(sha)
    error('cluster_store: ''%s'' is no name of a result of task %d', name, t);
  end
  tavik_internal.cluster_verified('bytes', dir_name, name, bytes);
end

function note_failure(dir_name, t, text)
  % a note for whoever looks at the directory; the run's report carries the same
  try
    tavik_internal.cluster_verified('bytes', dir_name, sprintf('%s.failed', task_base(t)), [text, "\n"]);
  catch
  end
end

function aside = set_aside(file, base)
  [dir_name] = fileparts(file);
  aside = sprintf('%s.corrupt-%s', base, datestr(now(), 'yyyymmddTHHMMSS'));
  k = 1;
  while exist(fullfile(dir_name, aside), 'file')
    k = k + 1;
    aside = sprintf('%s.corrupt-%s-%d', base, datestr(now(), 'yyyymmddTHHMMSS'), k);
  end
  [err, msg] = rename(file, fullfile(dir_name, aside));
  if err
    error('cluster_store: cannot set %s aside: %s', file, msg);
  end
end

function remove_dead_parts(dir_name)
  % the folders of writers of this host that are gone (and the temporary files of earlier
  % versions); another host's are left alone, and so is anything not this user's
  me = tavik_internal.cluster_host();
  for f = [dir(fullfile(dir_name, '.part-*')); dir(fullfile(dir_name, '*.part-*'))]'
    t = regexp(f.name, '^\.part-(.*)-(\d+)-[0-9a-f]{16}$', 'tokens', 'once');
    old = regexp(f.name, '\.part-(.*)-(\d+)$', 'tokens', 'once');
    where = fullfile(dir_name, f.name);
    [info, err] = lstat(where);
    if err || info.uid ~= geteuid()
      continue;
    end
    if ~isempty(t) && S_ISDIR(info.mode) && strcmp(t{1}, me) && ~process_alive(str2double(t{2}))
      for g = dir(where)'
        if ~any(strcmp(g.name, {'.', '..'}))
          [~] = unlink(fullfile(where, g.name));
        end
      end
      [~] = rmdir(where);
    elseif isempty(t) && ~isempty(old) && S_ISREG(info.mode) && strcmp(old{1}, me) && ...
           ~process_alive(str2double(old{2}))
      [~] = unlink(where);
    end
  end
end

% --- the lock

function lock = take_lock(dir_name, opts)
  lock.file = fullfile(dir_name, 'lock');
  lock.own = fullfile(dir_name, sprintf('lock.%s.%d.%06d', tavik_internal.cluster_host(), getpid(), ...
                                        randi(999999)));
  lock.dir = dir_name;
  % written as every file here is (a folder of its own, then renamed): never through a link
  [~, name, ext] = fileparts(lock.own);
  try
    tavik_internal.cluster_verified('bytes', dir_name, [name, ext], ...
                     sprintf('%s %d %s\nheartbeat %d s\n', tavik_internal.cluster_host(), getpid(), ...
                             datestr(now(), 'yyyy-mm-dd HH:MM:SS'), tavik_internal.cluster_heartbeat()));
  catch
    error('cluster_store: cannot write %s (disk full?)', lock.own);
  end
  for attempt = 1:2
    if try_link(lock)
      return;
    end
    [stale, who, why] = judge_lock(lock.file, opts);
    if ~stale
      [~] = unlink(lock.own);
      error(['cluster_store: %s is in use by another run (%s); wait for it to end, or if it ', ...
             'is gone delete %s'], dir_name, who, lock.file);
    end
    % set the stale lock aside by renaming it (atomic: of two takers, one gets it), then
    % check that what was renamed is the lock judged stale
    aside = sprintf('%s.stale-%s-%d', lock.file, tavik_internal.cluster_host(), getpid());
    [err] = rename(lock.file, aside);
    if ~err
      moved = read_owner(aside);
      [~] = unlink(aside);
      if ~strcmp(moved, who)
        [~] = unlink(lock.own);
        error('cluster_store: %s: another run took the lock at the same moment', dir_name);
      end
      fprintf('cluster: %s had a stale lock (%s, %s): taken over\n', dir_name, who, why);
    end
  end
  [~] = unlink(lock.own);
  error('cluster_store: cannot take the lock of %s', dir_name);
end

function yes = try_link(lock)
  err = link(lock.own, lock.file);
  % NFS may report a link that was made as failed: the link count tells
  [info, serr] = stat(lock.own);
  yes = err == 0 || (serr == 0 && info.nlink == 2);
end

function [stale, who, why] = judge_lock(file, opts)
  who = read_owner(file);
  stale = false;
  why = '';
  parts = strsplit(who, ' ');
  [info, err] = stat(file);
  if err
    stale = false;   % gone in the meantime: try again
    who = 'a run that has just ended';
    return;
  end
  if numel(parts) >= 2 && strcmp(parts{1}, tavik_internal.cluster_host()) && ...
     ~process_alive(str2double(parts{2}))
    stale = true;
    why = 'its process is gone';
  elseif time() - info.mtime > opts.LockStale
    % its time says old, but that is another machine's clock against this one's: the holder's
    % own heartbeat decides. Three beats: a beat may come late once
    age = time() - info.mtime;
    watch = 3 * heartbeat_of(file) + 2;
    if opts.Verbose
      fprintf('cluster: %s: the lock (%s) looks stale; watching its heartbeat for %d s\n', ...
              fileparts(file), strtrim(who), watch);
    end
    pause(watch);
    [later, err] = stat(file);
    stale = ~err && later.ino == info.ino && later.size == info.size;
    why = sprintf('not refreshed for %.0f s', age);
  end
  who = strtrim(who);
end

function s = heartbeat_of(file)
  % the holder's heartbeat as its lock says; a lock of an earlier version beat every minute
  s = 60;
  fid = fopen(file, 'r');
  if fid >= 0
    text = fread(fid, 4096, 'uint8=>char')';
    fclose(fid);
    t = regexp(text, '^heartbeat (\d+) s$', 'tokens', 'once', 'lineanchors');
    if ~isempty(t)
      s = min(max(str2double(t{1}), 1), 60);
    end
  end
end

function who = read_owner(file)
  who = '';
  fid = fopen(file, 'r');
  if fid >= 0
    line = fgetl(fid);
    fclose(fid);
    if ischar(line)
      who = strtrim(line);
    end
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
  fid = fopen(lock.own, 'a');
  if fid >= 0
    fprintf(fid, '.');
    fclose(fid);
  end
end

function release_lock(lock)
  held = read_owner(lock.file);
  if strcmp(held, read_owner(lock.own))
    [~] = unlink(lock.file);
  end
  [~] = unlink(lock.own);
end

function yes = process_alive(pid)
  yes = ~isfinite(pid) || exist(sprintf('/proc/%d', pid), 'dir') == 7;
end

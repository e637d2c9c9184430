function cases = test_cluster()
% Cluster driver, the parts that need no machines: the results directory (exact, resumable,
% tied to its batch, never trusting a file that does not match its checksum, one run at a
% time), the node's task runner and the checks made before any connection.
% tests/cluster/run.sh runs the driver itself on a simulated cluster.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'results directory keeps doubles bit for bit and resumes where it stopped', @store_is_exact_and_resumes
    'a damaged or cut result is set aside by name and counts as missing', @store_sets_damage_aside
    'results directory refuses another batch and an old-format directory', @store_guards_its_batch
    'results directory is the caller''s alone: made 700, others'' write refused, no link followed', @store_is_private
    'one run at a time; a lock that beats is never taken, one that is gone or silent is', @store_lock
    'a lock that is a FIFO or a link is refused at once, nothing read through it', @lock_is_a_file
    'a results directory below a folder others can write, or through their link, is refused', @store_parents_trusted
    'a result names its task: another task''s or a non-Octave result is set aside, never a stop', @result_names_its_task
    'a run whose results are all stored reaches no machine', @stored_run_needs_no_machine
    'the task runner runs library functions on data only and reports a task''s own error', @task_runner
    'host names and paths that could change a remote command are refused', @hosts_checked
    'the drivers walk the caller''s walker: the same bits as the local sweep, map and basin', @drivers_take_the_walker
    'the rough-terrain Monte Carlo split in ranges equals the local one bit for bit', @terrain_in_ranges
    'the drivers read one vocabulary of options and refuse a misspelt name', @driver_options
  };
end

function d = scratch_dir()
  d = tempname();
  mkdir(d);
end

function remove(d)
  confirm_recursive_rmdir(false, 'local');
  if exist(d, 'dir')
    rmdir(d, 's');
  end
end

function job = small_job()
  % five calls of with_defaults, two per task: tasks 1 and 2 of two calls, task 3 of one
  args = arrayfun(@(k) {struct('a', k), struct('a', 0, 'b', -k)}, 1:5, 'UniformOutput', false);
  job = struct('fn', 'tavik_internal.with_defaults', 'args', {args}, 'per_task', 2);
end

function f = task_file(d, t)
  f = dir(fullfile(d, sprintf('task-%06d-*.bin', t)));
  f = fullfile(d, f(1).name);
end

function store_is_exact_and_resumes()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  awkward = [-0, pi, realmin / 3, 1 + eps, -Inf, typecast(uint64(0x7ff8000000000bad), 'double')];
  store = tavik_internal.cluster_store(d, small_job());
  store.put(3, {struct('x', awkward, 'z', complex(awkward, -awkward))});
  store.close();
  reopened = tavik_internal.cluster_store(d, small_job());
  c = onCleanup(@() reopened.close());
  expect_equal(reopened.ntasks, 3);
  expect_equal(reopened.verify(), [false false true]);
  back = reopened.get(3){1};
  assert(tavik_internal.cluster_verified('equal', back.x, awkward));
  assert(tavik_internal.cluster_verified('equal', back.z, complex(awkward, -awkward)));
  assert(~tavik_internal.cluster_verified('equal', 0, -0));
end

function store_sets_damage_aside()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  store = tavik_internal.cluster_store(d, small_job());
  for t = 1:3
    store.put(t, {t});
  end
  % one bit flipped in task 1, task 2 cut short
  f1 = task_file(d, 1);
  fid = fopen(f1, 'r+');
  fseek(fid, -1, 'eof');
  b = fread(fid, 1, 'uint8');
  fseek(fid, -1, 'eof');
  fwrite(fid, bitxor(b, 1), 'uint8');
  fclose(fid);
  f2 = task_file(d, 2);
  bytes = fileread(f2);
  fid = fopen(f2, 'w');
  fwrite(fid, bytes(1:end - 5));
  fclose(fid);
  [done, aside] = evalc_quiet(@() store.verify());
  expect_equal(done, [false false true]);
  expect_equal(numel(aside), 2);
  assert(all(strncmp(sort(aside), {'task-000001.corrupt-', 'task-000002.corrupt-'}, 20)));
  assert(exist(fullfile(d, aside{1}), 'file') == 2 && ~exist(f1, 'file') && ~exist(f2, 'file'));
  store.close();
end

function varargout = evalc_quiet(f)
  % the set-aside lines are printed: keep them out of the suite's output
  [~, varargout{1:nargout}] = evalc_outputs(f, nargout);
end

function varargout = evalc_outputs(f, n)
  out = cell(1, n);
  text = evalc('[out{:}] = f();');
  varargout = [{text}, out];
end

function store_guards_its_batch()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  s = tavik_internal.cluster_store(d, small_job());
  s.close();
  other = small_job();
  other.args{2}{1}.a = 2.5;
  expect_error(@() tavik_internal.cluster_store(d, other), sprintf(['cluster_store: %s holds the results of ', ...
               'another batch (tavik_internal.with_defaults, 5 tasks); choose another results directory or ', ...
               'delete it'], d));
  old = scratch_dir();
  c = onCleanup(@() remove(old));
  fclose(fopen(fullfile(old, 'job.bin'), 'w'));
  expect_error(@() tavik_internal.cluster_store(old, small_job()), sprintf(['cluster_store: %s holds results ', ...
               'of the earlier cluster driver (job.bin, without checksums); choose another ', ...
               'results directory or delete it'], old));
end

function store_is_private()
  d = fullfile(tempname(), 'results');
  cleanup = onCleanup(@() remove(fileparts(d)));
  old = umask(0);
  unwind_protect
    store = tavik_internal.cluster_store(d, small_job());
  unwind_protect_cleanup
    umask(old);
  end_unwind_protect
  info = stat(d);
  expect_equal(bitand(info.mode, 511), 448);   % 0700 under umask 000
  store.put(1, {1});
  store.close();
  for mode = [511 504 506]   % 0777, 0770, 0772: the world or the group may write
    system(sprintf('chmod %o %s', mode, tavik_internal.cluster_quote(d)));
    expect_error(@() tavik_internal.cluster_store(d, small_job()), sprintf(['cluster_store: %s is owned by %s ', ...
                 'with mode %04o: others could forge results or plant files in it; if it is ', ...
                 'yours, chmod go-w %s, or choose a folder of your own'], d, getpwuid(geteuid()).name, ...
                 mode, d));
  end
  system(sprintf('chmod 700 %s', tavik_internal.cluster_quote(d)));
  % a link at a result's name that leads to a file with the right bytes is still no result;
  % links at the temporary names of earlier versions lead nowhere a write goes
  victim = [fileparts(d), '/victim'];
  fid = fopen(victim, 'w');
  fprintf(fid, 'the caller''s own file\n');
  fclose(fid);
  real = task_file(d, 1);
  copy = [fileparts(d), '/copy.bin'];
  copyfile(real, copy);
  unlink(real);
  symlink(copy, real);
  for t = 1:3
    symlink(victim, fullfile(d, sprintf('task-%06d.part-%s-%d', t, tavik_internal.cluster_host(), getpid())));
  end
  store = tavik_internal.cluster_store(d, small_job());
  c = onCleanup(@() store.close());
  [done, aside] = evalc_quiet(@() store.verify());
  expect_equal(done, [false false false]);
  expect_equal(numel(aside), 1);
  for t = 1:3
    store.put(t, {t});
  end
  expect_equal(store.verify(), [true true true]);
  expect_equal(fileread(victim), sprintf('the caller''s own file\n'));
  assert(isempty(dir(fullfile(d, '.part-*'))), 'a writer''s folder was left behind');
end

function store_lock()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  first = tavik_internal.cluster_store(d, small_job());
  pattern = sprintf('cluster_store: %s is in use by another run (%s %d ', d, tavik_internal.cluster_host(), getpid());
  try
    tavik_internal.cluster_store(d, small_job());
    error('test: the second open was accepted');
  catch err
    assert(strncmp(err.message, pattern, numel(pattern)), err.message);
  end
  first.close();
  second = tavik_internal.cluster_store(d, small_job());
  second.close();
  % a lock whose process is gone: this boot and PID namespace, no process of its PID (2^22 + 1
  % is above Linux's pid limit)
  boot = strtrim(fileread('/proc/sys/kernel/random/boot_id'));
  space = regexprep(readlink('/proc/self/ns/pid'), '\D', '');
  write_lock(d, sprintf('%s %d 2026-01-01 00:00:00\nheartbeat 10 s\ntoken %s %s %d 1\n', ...
                        tavik_internal.cluster_host(), 2^22 + 1, boot, space, 2^22 + 1));
  text = evalc('third = tavik_internal.cluster_store(d, small_job());');
  assert(~isempty(strfind(text, 'had a stale lock')) && ~isempty(strfind(text, 'its process is gone')), text);
  third.close();
  assert(~exist(fullfile(d, 'lock'), 'file'));
  % the same host name and PID in another PID namespace (a container), or a lock without its
  % token: nothing here can tell that process is gone, so the lock holds
  for token = {sprintf('token %s 1 %d 1\n', boot, 2^22 + 1), ''}
    write_lock(d, sprintf('%s %d 2026-01-01 00:00:00\nheartbeat 10 s\n%s', ...
                          tavik_internal.cluster_host(), 2^22 + 1, token{1}));
    try
      tavik_internal.cluster_store(d, small_job());
      error('test: a lock of another PID namespace was taken');
    catch err
      assert(~isempty(strfind(err.message, 'is in use by another run')), err.message);
    end
  end
  unlink(fullfile(d, 'lock'));
  % another machine's lock (beating every second): its process cannot be checked from here; a
  % time that looks old (a clock two hours off) is no reason while it beats
  lock = fullfile(d, 'lock');
  fid = fopen(lock, 'w');
  fprintf(fid, 'elsewhere 123 2026-01-01 00:00:00\nheartbeat 1 s\n');
  fclose(fid);
  in_use = sprintf(['cluster_store: %s is in use by another run (elsewhere 123 2026-01-01 ', ...
                    '00:00:00); wait for it to end, or if it is gone delete %s'], d, lock);
  expect_error(@() tavik_internal.cluster_store(d, small_job()), in_use);
  [~, beater] = system(sprintf(['sh -c ''while [ -e "$1" ]; do printf . >> "$1"; ', ...
                                'touch -d "2 hours ago" "$1"; sleep 0.3; done'' sh %s ', ...
                                '> /dev/null 2>&1 & echo $!'], tavik_internal.cluster_quote(lock)));
  pause(0.5);
  unwind_protect
    try
      evalc('tavik_internal.cluster_store(d, small_job());');
      error('test: a lock that beats was taken over');
    catch err
      expect_equal(err.message, in_use);
    end
  unwind_protect_cleanup
    kill(str2double(beater), 9);
  end_unwind_protect
  % once it stops beating it is stale, taken over; a LockStale under three heartbeats is refused
  pause(0.5);
  text = evalc('fourth = tavik_internal.cluster_store(d, small_job());');
  assert(~isempty(strfind(text, 'not refreshed for')), text);
  fourth.close();
  expect_error(@() cluster_options('LockStale', 5), sprintf(['cluster_options: LockStale must ', ...
               'be at least %d s (three heartbeats of the lock, %d s apart)'], ...
               3 * tavik_internal.cluster_heartbeat(), tavik_internal.cluster_heartbeat()));
end

function write_lock(d, text)
  fid = fopen(fullfile(d, 'lock'), 'w');
  fprintf(fid, '%s', text);
  fclose(fid);
end

function lock_is_a_file()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  secret = fullfile(d, 'secret');
  fid = fopen(secret, 'w');
  fprintf(fid, '-----BEGIN PRIVATE KEY-----\n');
  fclose(fid);
  r = fullfile(d, 'r');
  mkdir(r);
  lock = fullfile(r, 'lock');
  % a FIFO would block an open for ever; a link would be read, and its target shown as the holder
  [~] = system(sprintf('mkfifo -m 600 %s', tavik_internal.cluster_quote(lock)));
  started = tic;
  expect_error(@() tavik_internal.cluster_store(r, small_job()), sprintf(['cluster_store: %s is a ', ...
               'FIFO, not the lock of a run: remove it (and find out who put it there), then run ', ...
               'again'], lock));
  assert(toc(started) < 1, 'a FIFO at the lock held the client for %.1f s', toc(started));
  unlink(lock);
  symlink(secret, lock);
  try
    tavik_internal.cluster_store(r, small_job());
    error('test: a link at the lock was followed');
  catch err
    assert(~isempty(strfind(err.message, 'is a symbolic link, not the lock of a run')), err.message);
    assert(isempty(strfind(err.message, 'PRIVATE')), err.message);
  end
  assert(isempty(dir(fullfile(r, 'lock.*'))), 'a refused client left its own lock file');
end

function store_parents_trusted()
  % a group project folder (setgid, group-writable, as umask 002 leaves it): the other members
  % could rename the results directory away during a run and put one of their own in its place
  project = scratch_dir();
  cleanup = onCleanup(@() remove(project));
  system(sprintf('chmod 2775 %s', tavik_internal.cluster_quote(project)));
  run1 = fullfile(project, 'run1');
  expect_error(@() tavik_internal.cluster_store(run1, small_job()), sprintf(['cluster_store: %s ', ...
               'is below %s, owned by %s with mode 2775: others could rename %s away during a run ', ...
               'and put a folder of their own in its place; if %s is yours, chmod go-w it, or ', ...
               'choose a folder whose every parent is yours or root''s and writable by no one ', ...
               'else'], run1, project, getpwuid(geteuid()).name, run1, project));
  assert(~exist(run1, 'dir'), 'the refused results directory was made');
  % a client's run folder there (TMPDIR) is refused before any machine is asked
  system(sprintf('chmod 700 %s', tavik_internal.cluster_quote(project)));
  d = fullfile(project, 'results');
  tmp = fullfile(project, 'tmp');
  mkdir(tmp);
  system(sprintf('chmod 2775 %s', tavik_internal.cluster_quote(tmp)));
  old = getenv('TMPDIR');
  setenv('TMPDIR', tmp);
  unwind_protect
    try
      cluster_run({'192.0.2.1'}, struct('fn', 'tavik_internal.with_defaults', 'args', {{{struct(), struct()}}}), ...
                  struct('Results', d, 'Verbose', false));
      error('test: a run folder below a group-writable folder was used');
    catch err
      assert(strncmp(err.message, sprintf('cluster_run: the run''s folder in %s', tmp), ...
                     numel(tmp) + 29) && ~isempty(strfind(err.message, ' is not safe (')), err.message);
      assert(~isempty(strfind(err.message, 'set TMPDIR to a folder of your own')), err.message);
    end
  unwind_protect_cleanup
    setenv('TMPDIR', old);
  end_unwind_protect
  assert(isempty(dir(fullfile(tmp, 'tavik-cluster-*'))), 'the refused run folder was left');
end

function result_names_its_task()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  job = small_job();
  store = tavik_internal.cluster_store(d, job);
  c = onCleanup(@() store.close());
  store.put(2, {'two', 'two'});
  two = task_file(d, 2);
  fid = fopen(two, 'r');
  bytes = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
  [~, name, ext] = fileparts(two);
  % task 2's file as task 3's answer: named for task 2, it is an attempt that failed, not a stop
  [ok, why] = store.put_bytes(3, [name, ext], bytes);
  assert(~ok && strcmp(why, 'it came back named for task 2'), why);
  % the same bytes under task 3's name (the hash is the bytes', not the name's task): set aside
  forged = sprintf('task-000003-%s.bin', hash('sha256', char(bytes)));
  [text, ok, why] = evalc_outputs(@() store.put_bytes(3, forged, bytes), 2);
  assert(~ok && ~isempty(strfind(why, 'no result of task 3 (it is the result of task 2)')), why);
  % bytes that hash right but are no Octave file
  junk = uint8('not an Octave file');
  [text, ok, why] = evalc_outputs(@() store.put_bytes(3, sprintf('task-000003-%s.bin', ...
                                  hash('sha256', char(junk))), junk), 2);
  assert(~ok && ~isempty(strfind(why, 'it is no Octave file')), why);
  expect_equal(store.verify(), [false true false]);
  expect_equal(numel(dir(fullfile(d, 'task-000003.corrupt-*'))), 2);
  % stored under task 1's name by hand: the next look sets it aside and says why
  copyfile(two, fullfile(d, sprintf('task-000001-%s.bin', hash('sha256', char(bytes)))));
  [text, done] = evalc_outputs(@() store.verify(), 1);
  expect_equal(done, [false true false]);
  assert(~isempty(strfind(text, 'is no result of task 1 (it is the result of task 2)')), text);
end

function stored_run_needs_no_machine()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  job = small_job();
  store = tavik_internal.cluster_store(d, job);
  for t = 1:3
    calls = (t - 1) * 2 + 1:min(2 * t, 5);
    store.put(t, cellfun(@(a) feval(job.fn, a{:}), job.args(calls), 'UniformOutput', false));
  end
  store.close();
  % 192.0.2.1 is a documentation address: any attempt to reach it would fail the run
  [results, report] = cluster_run({'192.0.2.1'}, rmfield(job, 'per_task'), ...
                                  struct('Results', d, 'Verbose', false, 'PerTask', 2));
  expect_equal(cellfun(@(r) r.b, results), -(1:5));
  expect_equal([report.computed, report.stored], [0, 3]);
end

function task_runner()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  % call 2 raises (with_defaults needs its defaults), so task 1 fails and task 2 is stored
  job = struct('fn', 'tavik_internal.with_defaults', 'args', {{{struct('a', 1), struct()}, {struct('a', 1)}, ...
               {struct(), struct('b', 2)}}}, 'per_task', 2);
  store = tavik_internal.cluster_store(d, job);
  store.close();
  out = scratch_dir();
  c = onCleanup(@() remove(out));
  [~, status] = evalc_outputs(@() tavik_internal.cluster_task_main(store.batch_file, store.batch_sha, '1', out), 1);
  expect_equal(status, 3);
  assert(exist(fullfile(out, 'task-000001.failed'), 'file') == 2);
  expect_equal(tavik_internal.cluster_task_main(store.batch_file, store.batch_sha, 2, out), 0);
  r = tavik_internal.cluster_verified('load', task_file(out, 2));
  expect_equal(r.results, {struct('b', 2)});
  % not the batch it claims to be, a task out of range, a function that is not the library's
  wrong = repmat('0', 1, 64);
  [~, status] = evalc_outputs(@() tavik_internal.cluster_task_main(store.batch_file, wrong, 1, out), 1);
  expect_equal(status, 4);
  [~, status] = evalc_outputs(@() tavik_internal.cluster_task_main(store.batch_file, store.batch_sha, 3, out), 1);
  expect_equal(status, 4);
  e = scratch_dir();
  c2 = onCleanup(@() remove(e));
  s = tavik_internal.cluster_store(e, struct('fn', 'system', 'args', {{{'true'}}}, 'per_task', 1));
  s.close();
  [~, status] = evalc_outputs(@() tavik_internal.cluster_task_main(s.batch_file, s.batch_sha, 1, out), 1);
  expect_equal(status, 4);
  % options that carry code: text a model's str2func would make a function of, a handle
  mark = fullfile(out, 'ran');
  code = {struct('Model', sprintf('@(varargin) system(''touch %s'')', mark)), struct('f', {{@sin}})};
  for k = 1:2
    f = scratch_dir();
    c3 = onCleanup(@() remove(f));
    s = tavik_internal.cluster_store(f, struct('fn', 'tavik_internal.with_defaults', 'args', {{{code{k}, struct()}}}, 'per_task', 1));
    s.close();
    [text, status] = evalc_outputs(@() tavik_internal.cluster_task_main(s.batch_file, s.batch_sha, 1, out), 1);
    expect_equal(status, 4);
    assert(~isempty(strfind(text, 'a batch carries data only, never code')), text);
  end
  assert(~exist(mark, 'file'));
  expect_error(@() cluster_run({'n1'}, struct('fn', 'tavik_internal.with_defaults', 'args', {{code(2)}})), ...
               ['cluster_run: the batch holds a function handle (sin) in call 1, argument 1, ', ...
                'field f: a batch carries data only, never code (a model goes by name, as ''tavik2'')']);
  % as a node runs it: this test's Octave has folders of its own on the path
  [text, status] = evalc_outputs(@() tavik_internal.cluster_task_main(store.batch_file, store.batch_sha, 2, out, ...
                                                       'node'), 1);
  expect_equal(status, 4);
  assert(~isempty(strfind(text, 'a function there could replace one of the library''s')), text);
end

function hosts_checked()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  job = struct('fn', 'tavik_internal.with_defaults', 'args', {{{struct(), struct()}}});
  opts = struct('Results', d, 'Verbose', false);
  for bad = {sprintf('node1\nrm -rf x'), 'node1;id', '-oProxyCommand=id', 'node1 node2', '$(id)'}
    expect_error(@() cluster_run(bad, job, opts), sprintf(['cluster_run: ''%s'' is not a host ', ...
                 'name or address (letters, digits, . and -, optionally user@ before and N/ for ', ...
                 'N tasks at a time)'], bad{1}));
  end
  opts.RemoteRoot = '/srv/tavik;id';
  expect_error(@() cluster_run({'node1'}, job, opts), ['cluster_run: RemoteRoot ''/srv/tavik;id''', ...
               ' may hold only letters, digits and _ . / + -']);
end

function d = computed_here(job, per_task)
  % a results directory holding every task of job, each computed by the node's own task runner:
  % a driver given the same batch then reaches no machine, and returns what the nodes would
  d = scratch_dir();
  job.per_task = per_task;
  store = tavik_internal.cluster_store(d, job);
  store.close();
  for t = 1:store.ntasks
    [~, status] = evalc_outputs(@() tavik_internal.cluster_task_main(store.batch_file, store.batch_sha, t, d), 1);
    expect_equal(status, 0);
  end
end

function opts = no_machine(d, per_task)
  % 192.0.2.1 is a documentation address: any attempt to reach it would fail the run
  opts = struct('Results', d, 'Verbose', false, 'PerTask', per_task);
end

function drivers_take_the_walker()
  walker = planar_walker('M', 4, 'Mp', 12, 'L', 0.9);   % not the default walker
  x0 = [-0.27; 1.09; 0.38];
  % the sweep (engine), as name/value pairs beside the run's struct
  slopes = [2.5 3 3.5] * pi / 180;
  sopts = struct('Block', 8, 'MaxSteps', 64, 'Model', 'tavik2');
  d = computed_here(tavik_internal.cluster_sweep_job(walker.params, slopes, repmat(x0, 1, 3), sopts), 1);
  cleanup = onCleanup(@() remove(d));
  r = cluster_sweep({'192.0.2.1'}, walker, slopes, x0, no_machine(d, 1), 'Block', 8, 'MaxSteps', 64);
  here = arrayfun(@(s) sweep_slope(walker, s, x0, 'Block', 8, 'MaxSteps', 64), slopes);
  assert(tavik_internal.cluster_verified('equal', r, here));
  default = sweep_slope(planar_walker(), slopes(1), x0, 'Block', 8, 'MaxSteps', 64);
  assert(abs(default.angles(1) - r(1).angles(1)) > 1e-3, 'the sweep walked the default walker');
  % the gait map, the walker given by its parameters
  gopts = struct('NewtonTol', 1e-9, 'Model', 'tavik2');
  g = computed_here(tavik_internal.cluster_grid_job(walker.params, 3 * pi / 180, [2 3], x0, gopts), 1);
  c2 = onCleanup(@() remove(g));
  map = cluster_grid({'192.0.2.1'}, walker.params, 3 * pi / 180, [2 3], x0, no_machine(g, 1), ...
                     struct('NewtonTol', 1e-9));
  expect_equal(size(map), [1 2]);
  assert(tavik_internal.cluster_verified('equal', map(2), grid_gait(walker, 3 * pi / 180, 3, x0, 'NewtonTol', 1e-9)));
  % the basin, the record itself, in calls of 4 starts
  X = [x0, x0 + [0.01; 0; 0], x0 + [0; 0.3; 0], x0 - [0.05; 0; 0], x0 + [0; 0; 0.1]];
  b = computed_here(tavik_internal.cluster_basin_job(walker.params, X, struct('MaxSteps', 30), 4), 1);
  c3 = onCleanup(@() remove(b));
  basin = cluster_basin({'192.0.2.1'}, walker, X, no_machine(b, 1), 'MaxSteps', 30, 'Chunk', 4);
  local = basin_cells(walker, X, struct('MaxSteps', 30, 'Threads', 1));
  assert(tavik_internal.cluster_verified('equal', basin, rmfield(local, setdiff(fieldnames(local), fieldnames(basin)))));
end

function terrain_in_ranges()
  walker = planar_walker('slope', 3 * pi / 180, 'M', 4, 'Mp', 12);
  gait = [-0.2710; 1.0924; 0.3774];
  engine = struct('MaxSteps', 40, 'Progress', false, 'Threads', 1);   % as the driver makes it
  d = computed_here(tavik_internal.cluster_terrain_job(walker.params, gait, 0.003, 7, 50, 13, engine), 1);
  cleanup = onCleanup(@() remove(d));
  [mc, report] = cluster_terrain({'192.0.2.1'}, walker, 0.003, 50, no_machine(d, 13), ...
                                 'Seed', 7, 'MaxSteps', 40, 'Gait', gait);
  expect_equal([report.tasks, report.computed], [4, 0]);
  quiet_warning = warning('off', 'tavik:censored');   % 16% censored at MaxSteps 40
  restore = onCleanup(@() warning(quiet_warning));
  for threads = [1 0]
    here = terrain_walkers(walker, 0.003, 50, struct('Seed', 7, 'MaxSteps', 40, 'Gait', gait, ...
                           'Progress', false, 'Threads', threads));
    % the interval of the censored mean from Octave's inverse incomplete gamma, the engine's from
    % Boost's: the same to rounding; every other field the same bits
    assert(tavik_internal.cluster_verified('equal', rmfield(mc, {'seconds', 'ci'}), rmfield(here, {'seconds', 'ci'})));
    assert(max(abs(mc.ci - here.ci) ./ here.ci) < 1e-12, 'ci %s against %s', mat2str(mc.ci, 17), ...
           mat2str(here.ci, 17));
  end
  % walkers that reach MaxSteps count as censored, as the engine counts them
  assert(mc.falls > 0 && mc.censored > 0 && mc.falls + mc.censored == 50);
end

function driver_options()
  x0 = [-0.27; 1.09; 0.38];
  w = planar_walker();
  calls = {   % caller, call, the misspelt name, the name it means
    'cluster_sweep', @() cluster_sweep({'n1'}, w, 0.05, x0, 'Blok', 4), 'Blok', 'Block'
    'cluster_grid', @() cluster_grid({'n1'}, w, 0.05, 2, x0, struct('NewtonTl', 1e-9)), 'NewtonTl', 'NewtonTol'
    'cluster_basin', @() cluster_basin({'n1'}, w, x0, struct('Slots', 1), 'Chunck', 4), 'Chunck', 'Chunk'
    'cluster_terrain', @() cluster_terrain({'n1'}, w, 0.002, 10, 'Sed', 3), 'Sed', 'Seed'
    'cluster_sweep', @() cluster_sweep({'n1'}, 0.05, x0, struct('Resluts', 'x'), struct()), 'Resluts', 'Results'
  };
  for k = 1:size(calls, 1)
    expect_error(calls{k, 2}, sprintf('%s: unknown option ''%s'' (did you mean ''%s''?)', ...
                 calls{k, [1 3 4]}));
  end
  % one struct of both vocabularies: each name goes where it belongs; Verbose stays the run's,
  % except in a struct of the tasks' options (a walk_options record)
  [run, tasks] = tavik_internal.cluster_split_options('t', {struct('Slots', 2, 'Block', 4), 'Verbose', false});
  expect_equal([run.Slots, run.Verbose, tasks.Block], [2, false, 4]);
  assert(~isfield(tasks, 'Verbose'));
  [run, tasks] = tavik_internal.cluster_split_options('t', {cluster_options(), walk_options()});
  assert(run.Verbose && isfield(tasks, 'RelTol') && ~tasks.Verbose);
  % a task receives the model by name: an anonymous function cannot go to another machine
  expect_error(@() cluster_sweep({'n1'}, w.params, 0.05, x0, struct('Model', @(t, q) q)), ...
               ['cluster_sweep: the walker''s model must be a function on the path of every ', ...
                'machine, given by name (as @tavik2), not @(t, q) q']);
end

function cases = test_cluster()
% Cluster driver, the parts that need no servers: the results directory (exact, resumable,
% tied to its batch, whole files only) and the checks made before any connection.
% tests/cluster/run.sh runs the driver itself on a simulated cluster.
  cases = {
    'results directory keeps doubles bit for bit and resumes where it stopped', @store_is_exact_and_resumes
    'results directory refuses another batch and drops half-written files', @store_guards_its_batch
    'a run whose results are all stored connects to no server', @stored_run_needs_no_server
    'tunnel refuses host names that are no names, and a key readable by others', @tunnel_checks_inputs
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
  job = struct('fn', 'plus', 'args', {{{1, 2}, {3, 4}, {5, 6}}});
end

function store_is_exact_and_resumes()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  awkward = [-0, pi, realmin / 3, 1 + eps, -Inf, typecast(uint64(0x7ff8000000000bad), 'double')];
  store = cluster_store(d, small_job());
  store.put(3, struct('x', awkward, 'z', complex(awkward, -awkward)));
  reopened = cluster_store(d, small_job());
  expect_equal(reopened.done(), [false false true]);
  back = reopened.get(3);
  assert(isequal(typecast(back.x, 'uint64'), typecast(awkward, 'uint64')));
  assert(isequal(typecast(imag(back.z), 'uint64'), typecast(-awkward, 'uint64')));
end

function store_guards_its_batch()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  cluster_store(d, small_job());
  other = small_job();
  other.args{2} = {3, 4.5};
  expect_error(@() cluster_store(d, other), sprintf(['cluster_store: %s holds the results of ', ...
               'another batch (plus, 3 tasks); choose another results directory or delete it'], d));
  % a writer killed between writing and renaming leaves a .part file: it is no result
  fid = fopen(fullfile(d, 'task-000001.bin.123.part'), 'w');
  fwrite(fid, 'half');
  fclose(fid);
  store = cluster_store(d, small_job());
  expect_equal(store.done(), [false false false]);
  assert(isempty(dir(fullfile(d, '*.part'))));
end

function stored_run_needs_no_server()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  job = small_job();
  store = cluster_store(d, job);
  for k = 1:3
    store.put(k, feval(job.fn, job.args{k}{:}));
  end
  % 192.0.2.1 is a documentation address: any attempt to reach it would fail the run
  [results, report] = cluster_run({'192.0.2.1'}, job, struct('Results', d, 'Verbose', false));
  expect_equal(results, {3, 7, 11});
  expect_equal([report.computed, report.stored], [0, 3]);
end

function tunnel_checks_inputs()
  d = scratch_dir();
  cleanup = onCleanup(@() remove(d));
  key = fullfile(d, 'cluster.psk');
  old = umask(77);
  fid = fopen(key, 'w');
  fprintf(fid, 'tavik:%s\n', repmat('ab', 1, 32));
  fclose(fid);
  umask(old);
  opts = cluster_options('Credentials', key);
  expect_error(@() cluster_tunnel({sprintf('node1\nexec = /bin/sh')}, opts), ...
               sprintf('cluster_tunnel: ''%s'' is not a host name or address', ...
                       sprintf('node1\nexec = /bin/sh')));
  expect_error(@() cluster_tunnel({'node1 node2'}, opts), ...
               'cluster_tunnel: ''node1 node2'' is not a host name or address');
  opts.Credentials = fullfile(d, 'missing.psk');
  expect_error(@() cluster_tunnel({'node1'}, opts), sprintf(['cluster_tunnel: no credentials ', ...
               'at %s: create them with tools/cluster-credentials and copy the file to every ', ...
               'server'], opts.Credentials));
  shared = fullfile(d, 'shared.psk');
  copyfile(key, shared);
  system(sprintf('chmod 644 ''%s''', shared));
  opts.Credentials = shared;
  expect_error(@() cluster_tunnel({'node1'}, opts), ...
               sprintf('cluster_tunnel: %s is readable by others: chmod 600 it', shared));
end

function [results, report] = cluster_run(hosts, job, opts)
% CLUSTER_RUN  A batch of tasks on the parallel package's servers, resumable and loss-tolerant.
%
%   [results, report] = cluster_run(hosts, job, opts)
%   hosts  cell array of server names or addresses, each running
%          tools/cluster-server
%   job    job.fn names the library function every task calls,
%          job.args{k} is the cell of plain-data arguments of task k
%   opts   cluster_options record (or a struct of some of its fields)
%
%   Every server runs opts.Slots worker processes (its processor count by
%   default), one task at a time each, plus one process that answers a
%   heartbeat. Each result is stored in opts.Results the moment it arrives
%   (cluster_store), so nothing finished is lost; a run over a directory
%   that already holds some results computes only the others.
%
%   A server whose connection fails, that stops answering the heartbeat
%   (a dead machine, a cut link) or whose task runs over opts.TaskTimeout
%   is dropped, and its unfinished tasks go back to the queue for the
%   servers left. With no server left the run stops with an error naming
%   the lost servers; what was stored stays stored.
%
%   results{k} is the result of task k, read back from the store, so the
%   same bits whatever the number of servers, the order in which tasks
%   finished or how often the run was resumed. report holds: computed
%   (tasks computed in this run), stored (before it), lost (struct array
%   of server and reason), per_server (tasks each server computed),
%   connecting (s spent opening the connections), elapsed (s, all of the
%   run) and rate (tasks computed per second once connected).

  if nargin < 3
    opts = struct();
  end
  opts = cluster_options(opts);
  check_job(job);
  if ischar(hosts)
    hosts = {hosts};
  end
  if isempty(hosts)
    error('cluster_run: no servers given');
  end
  if isempty(opts.Results)
    opts.Results = fullfile(fileparts(fileparts(mfilename('fullpath'))), 'build', 'cluster', job.fn);
  end
  store = cluster_store(opts.Results, job);
  n = numel(job.args);
  done = store.done();
  report = struct('computed', 0, 'stored', sum(done), 'lost', struct('server', {}, 'reason', {}), ...
                  'per_server', zeros(1, numel(hosts)), 'connecting', 0, 'elapsed', 0, ...
                  'rate', NaN);
  clock = tic;
  if ~all(done)
    pkg('load', 'parallel');
    tunnel = cluster_tunnel(hosts, opts);
    st = [];
    unwind_protect
      st = connect_servers(hosts, tunnel.address, opts);
      report.connecting = toc(clock);
      say(opts, 'cluster: %d of %d tasks to compute on %d servers, %d worker processes\n', ...
          sum(~done), n, sum(st.alive), sum(st.alive(st.slot_host)));
      [st, report] = schedule(st, find(~done), job, store, opts, report);
    unwind_protect_cleanup
      close_servers(st);
      tunnel.stop();
    end_unwind_protect
  end
  report.elapsed = toc(clock);
  report.rate = report.computed / (report.elapsed - report.connecting);
  say(opts, ['cluster: %d tasks stored in %s, %d computed in this run in %.1f s ', ...
             '(%.1f s connecting, then %.2f tasks/s)\n'], n, store.dir, report.computed, ...
      report.elapsed, report.connecting, report.rate);
  results = cell(1, n);
  for k = 1:n
    results{k} = store.get(k);
  end
end

function [st, report] = schedule(st, queue, job, store, opts, report)
  attempts = zeros(1, numel(job.args));
  remaining = numel(queue);
  while true
    % hand a task to every idle worker of a live server
    for j = find(st.slot_task == 0 & st.alive(st.slot_host))
      if isempty(queue)
        break;
      end
      k = queue(1);
      try
        rfeval(@cluster_task, job.fn, job.args{k}, 1, [], st.slot_conn{j}(2));
      catch err
        st = lose_server(st, st.slot_host(j), ['cannot send a task: ', err.message], opts);
        continue;
      end
      queue(1) = [];
      st.slot_task(j) = k;
      st.slot_started(j) = tic;
    end
    if isempty(queue) && all(st.slot_task == 0)
      break;
    end
    if ~any(st.alive)
      lost = st.lost;
      error(['cluster_run: every server is lost (%s); %d of %d tasks are stored in %s: ', ...
             'run again to compute the rest'], describe_lost(lost), sum(store.done()), ...
            numel(job.args), store.dir);
    end

    progressed = false;
    for j = find(st.slot_task > 0)
      k = st.slot_task(j);
      h = st.slot_host(j);
      try
        ready = ~isempty(select_sockets(st.slot_conn{j}(2), 0));
      catch err
        if ~isempty(strfind(err.message, 'caused an error'))
          % the task's function failed there: try it elsewhere, a few times
          attempts(k) = attempts(k) + 1;
          st.slot_task(j) = 0;
          if attempts(k) >= opts.MaxAttempts
            error(['cluster_run: task %d (%s) failed %d times, last on server %s; ', ...
                   'its message is in /tmp/octave_error-*.log there'], k, job.fn, attempts(k), ...
                  st.name{h});
          end
          say(opts, 'cluster: task %d failed on server %s; it goes back to the queue\n', k, st.name{h});
          queue = [k, queue];
        else
          st = lose_server(st, h, err.message, opts);
          [queue, st] = requeue(queue, st);
        end
        continue;
      end
      if ready
        try
          r = precv(st.slot_conn{j}(2));
        catch err
          st = lose_server(st, h, ['cannot receive a result: ', err.message], opts);
          [queue, st] = requeue(queue, st);
          continue;
        end
        store.put(k, r{1});
        st.slot_task(j) = 0;
        report.computed = report.computed + 1;
        report.per_server(h) = report.per_server(h) + 1;
        remaining = remaining - 1;
        progressed = true;
        if opts.Verbose
          fprintf('\rcluster: %d tasks to go ', remaining);
        end
      elseif toc(st.slot_started(j)) > opts.TaskTimeout
        st = lose_server(st, h, sprintf('task %d ran over %g s', k, opts.TaskTimeout), opts);
        [queue, st] = requeue(queue, st);
      end
    end
    st = heartbeat(st, opts);
    [queue, st] = requeue(queue, st);
    if ~progressed
      pause(0.02);
    end
  end
  if opts.Verbose
    fprintf('\n');
  end
  report.lost = st.lost;
end

function st = heartbeat(st, opts)
  % a server's own process answers a trivial call; silence means a dead machine or a cut link
  for h = find(st.alive)
    if st.probe_pending(h)
      try
        answered = ~isempty(select_sockets(st.monitor{h}(2), 0));
        if answered
          precv(st.monitor{h}(2));
          st.probe_pending(h) = false;
        elseif toc(st.probe_sent(h)) > opts.HeartbeatTimeout
          st = lose_server(st, h, sprintf('no answer to the heartbeat for %g s', ...
                                          opts.HeartbeatTimeout), opts);
        end
      catch err
        st = lose_server(st, h, err.message, opts);
      end
    elseif toc(st.probe_sent(h)) > opts.HeartbeatInterval
      try
        rfeval(@() true, 1, [], st.monitor{h}(2));
        st.probe_pending(h) = true;
        st.probe_sent(h) = tic;
      catch err
        st = lose_server(st, h, err.message, opts);
      end
    end
  end
end

function st = lose_server(st, h, reason, opts)
  if ~st.alive(h)
    return;
  end
  st.alive(h) = false;
  st.lost(end + 1) = struct('server', st.name{h}, 'reason', reason);
  mine = st.slot_host == h & st.slot_task > 0;
  tasks = st.slot_task(mine);
  st.orphans = [st.orphans, tasks];
  st.slot_task(mine) = 0;
  say(opts, '\ncluster: lost server %s (%s); %s\n', st.name{h}, reason, ...
      ifelse_text(isempty(tasks), 'no task was running there', ...
                  sprintf('task(s) %s go back to the queue', num2str(tasks))));
end

function [queue, st] = requeue(queue, st)
  % a lost server's tasks run first, in task order
  queue = [sort(st.orphans), queue];
  st.orphans = [];
end

function st = connect_servers(hosts, addresses, opts)
  n = numel(hosts);
  st = struct('name', {hosts}, 'alive', false(1, n), 'monitor', {cell(1, n)}, ...
              'probe_pending', false(1, n), 'probe_sent', zeros(1, n, 'uint64'), ...
              'slot_conn', {{}}, 'slot_host', [], 'slot_task', [], ...
              'slot_started', zeros(1, 0, 'uint64'), 'orphans', [], ...
              'lost', struct('server', {}, 'reason', {}));
  root = opts.RemoteRoot;
  for h = 1:n
    try
      monitor = open_connection(addresses{h}, root, opts);
      info = network_get_info(monitor);
      slots = opts.Slots;
      if slots <= 0
        slots = info(2).nproc;
      end
      conns = cell(1, slots);
      for s = 1:slots
        conns{s} = open_connection(addresses{h}, root, opts);
      end
    catch err
      st.lost(end + 1) = struct('server', hosts{h}, 'reason', ...
                                ['refused or unreachable (not running, or not holding this key): ', ...
                                 err.message]);
      say(opts, 'cluster: server %s %s\n', hosts{h}, st.lost(end).reason);
      continue;
    end
    st.alive(h) = true;
    st.monitor{h} = monitor;
    st.probe_sent(h) = tic;
    st.slot_conn = [st.slot_conn, conns];
    st.slot_host = [st.slot_host, h * ones(1, slots)];
    st.slot_task = [st.slot_task, zeros(1, slots)];
    st.slot_started = [st.slot_started, repmat(tic, 1, slots)];
  end
  if ~any(st.alive)
    error('cluster_run: no server could be reached (%s)', describe_lost(st.lost));
  end
end

function conn = open_connection(address, root, opts)
  % one connection is one process on the server; it finds the library in the server's checkout
  conn = pconnect({address}, struct('use_tls', false));
  rfeval(@addpath, fullfile(root, 'walking'), fullfile(root, 'build', 'mex'), 0, [], conn(2));
  started = tic;
  while isempty(select_sockets(conn(2), 0))
    if toc(started) > opts.HeartbeatTimeout
      error('no answer within %g s', opts.HeartbeatTimeout);
    end
    pause(0.02);
  end
  precv(conn(2));
end

function close_servers(st)
  if isempty(st)
    return;
  end
  % a lost server's connections are left alone: closing one over a cut link would wait for it
  for h = find(st.alive)
    try
      sclose(st.monitor{h});
    catch
    end
  end
  for j = find(st.alive(st.slot_host))
    try
      sclose(st.slot_conn{j});
    catch
    end
  end
end

function check_job(job)
  if ~isstruct(job) || ~isfield(job, 'fn') || ~isfield(job, 'args') || ~isvarname(job.fn) || ...
     ~iscell(job.args) || ~all(cellfun(@iscell, job.args))
    error('cluster_run: job needs fn, a function name, and args, a cell of argument cells');
  end
end

function t = describe_lost(lost)
  parts = arrayfun(@(l) sprintf('%s: %s', l.server, l.reason), lost, 'UniformOutput', false);
  t = strjoin(parts, '; ');
end

function t = ifelse_text(c, a, b)
  if c
    t = a;
  else
    t = b;
  end
end

function say(opts, varargin)
  if opts.Verbose
    fprintf(varargin{:});
  end
end

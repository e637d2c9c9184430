function opts = cluster_options(varargin)
% CLUSTER_OPTIONS  Settings of a batch run across machines (cluster_run).
%
%   opts = cluster_options()                    defaults
%   opts = cluster_options('Slots', 2, ...)     name/value overrides
%   opts = cluster_options(opts, 'Results', d)  change an existing record
%
%   Results        directory of the run's results, one verified file per
%                  task (build/cluster/<function>); run again, a run
%                  computes only the tasks missing there
%   Transport      'ssh' (default): machines reached by ssh, scheduled by
%                  GNU parallel; 'slurm': a Slurm job array
%   PerTask        calls of the library function in one task; 0 (default)
%                  makes about 32 tasks of the batch. One task is one
%                  octave-cli on a node, so a task should be long against
%                  Octave's start (some 0.2 s)
%   Slots          tasks at a time on each machine; 0 lets GNU parallel
%                  count the machine's cores (0)
%   RemoteRoot     the repository's path on the machines (this
%                  checkout's); a relative path is from the remote home
%   TaskTimeout    a task running longer (s) is ended on its machine and
%                  counts as a failed attempt (3600)
%   MaxAttempts    attempts of a task, on another machine where there is
%                  one, before it is recorded as failed (3)
%   ConnectTimeout, AliveInterval
%                  ssh gives up connecting after ConnectTimeout s (10) and
%                  finds a dead connection after 3 unanswered probes
%                  AliveInterval s apart (5)
%   SshConfig      an ssh configuration file to use instead of ~/.ssh/config
%                  ('' for the user's own)
%   LockStale      a results directory's lock whose file looks this old
%                  (s) is watched for three heartbeats of its holder
%                  (cluster_heartbeat, 10 s) and taken over if it did not
%                  beat (600; at least three heartbeats); one whose
%                  process is gone from this machine is stale at once
%   Partition, Account
%                  Slurm: sbatch --partition and --account ('' for the
%                  cluster's defaults)
%   SbatchArgs     Slurm: a cell of further sbatch arguments ({})
%   PollInterval   Slurm: seconds between looks at the queue and the
%                  results (5)
%   Verbose        a line per event and a progress line (true)

% SPDX-License-Identifier: BSD-3-Clause

  opts = struct('Results', '', 'Transport', 'ssh', 'PerTask', 0, 'Slots', 0, ...
                'RemoteRoot', tavik_internal.repository_root(), 'TaskTimeout', 3600, 'MaxAttempts', 3, ...
                'ConnectTimeout', 10, 'AliveInterval', 5, 'SshConfig', '', 'LockStale', 600, ...
                'Partition', '', 'Account', '', 'SbatchArgs', {{}}, 'PollInterval', 5, ...
                'Verbose', true);
  args = varargin;
  if ~isempty(args) && isstruct(args{1})
    given = args{1};
    args = args(2:end);
    for name = fieldnames(given)'
      if ~isfield(opts, name{1})
        error('cluster_options: unknown option ''%s''', name{1});
      end
      opts.(name{1}) = given.(name{1});
    end
  end
  if mod(numel(args), 2) ~= 0
    error('cluster_options: expected name/value pairs');
  end
  for k = 1:2:numel(args)
    if ~isfield(opts, args{k})
      error('cluster_options: unknown option ''%s''', args{k});
    end
    opts.(args{k}) = args{k + 1};
  end
  if ~any(strcmp(opts.Transport, {'ssh', 'slurm'}))
    error('cluster_options: Transport is ''ssh'' or ''slurm''');
  end
  positive = {'TaskTimeout', 'MaxAttempts', 'ConnectTimeout', 'AliveInterval', 'LockStale'};
  for name = positive
    v = opts.(name{1});
    if ~(isnumeric(v) && isscalar(v) && isfinite(v) && v > 0)
      error('cluster_options: %s must be a positive number', name{1});
    end
  end
  if opts.LockStale < 3 * tavik_internal.cluster_heartbeat()
    error(['cluster_options: LockStale must be at least %d s (three heartbeats of the lock, ', ...
           '%d s apart)'], 3 * tavik_internal.cluster_heartbeat(), tavik_internal.cluster_heartbeat());
  end
  for name = {'PerTask', 'Slots'}
    v = opts.(name{1});
    if ~(isnumeric(v) && isscalar(v) && v >= 0 && v == fix(v))
      error('cluster_options: %s must be a whole number, 0 or more', name{1});
    end
  end
end

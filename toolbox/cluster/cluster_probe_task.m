function r = cluster_probe_task(what, seconds)
% CLUSTER_PROBE_TASK  A task that checks a cluster's setup and its handling of failures.
%
%   r = cluster_probe_task('where')          the machine and process that ran it
%   r = cluster_probe_task('raise')          raises "cluster_probe_task: raised as asked"
%   r = cluster_probe_task('sleep', seconds) returns after seconds (a hang, for a time limit)
%
%   Run as cluster_run(hosts, struct('fn', 'cluster_probe_task', 'args', {{{'where'}}}))
%   to see that every machine takes tasks before a long batch.

% SPDX-License-Identifier: BSD-3-Clause

  switch what
    case 'where'
      r = struct('host', gethostname(), 'pid', getpid());
    case 'raise'
      error('cluster_probe_task: raised as asked');
    case 'sleep'
      pause(seconds);
      r = seconds;
    otherwise
      error('cluster_probe_task: ''where'', ''raise'' or ''sleep''');
  end
end

function opts = cluster_options(varargin)
% CLUSTER_OPTIONS  Settings of a run on the parallel package's servers.
%
%   opts = cluster_options()                    defaults
%   opts = cluster_options('Slots', 2, ...)     name/value overrides
%   opts = cluster_options(opts, 'Results', d)  change an existing record
%
%   Results        directory of the run's results, one file per task
%                  (build/cluster/<function>); run again, a run computes
%                  only the tasks missing there
%   Credentials    the pre-shared key file made by tools/cluster-credentials
%                  (~/.config/tavik/cluster.psk, or $TAVIK_CLUSTER_KEY)
%   Transport      'tls' (default): every connection goes through a TLS
%                  tunnel authenticated by the key; 'plain-unauthenticated'
%                  connects without TLS, for servers started with --no-tls
%   TlsPorts       the servers' TLS ports [command data] ([12602 12601])
%   Slots          worker processes per server; 0 takes the server's
%                  processor count (0)
%   RemoteRoot     the repository's path on the servers (this checkout's)
%   HeartbeatInterval, HeartbeatTimeout
%                  every server answers a probe at this interval (2 s);
%                  one that stays silent for HeartbeatTimeout (10 s) is lost
%   TaskTimeout    a task running longer than this (s) counts as lost with
%                  its server (3600)
%   MaxAttempts    a task whose function fails this often stops the run (2)
%   Stunnel        the TLS tunnel program ('stunnel')
%   Verbose        a line per server event and a progress line (true)

  here = fileparts(mfilename('fullpath'));
  key = getenv('TAVIK_CLUSTER_KEY');
  if isempty(key)
    key = fullfile(getenv('HOME'), '.config', 'tavik', 'cluster.psk');
  end
  opts = struct('Results', '', 'Credentials', key, 'Transport', 'tls', ...
                'TlsPorts', [12602 12601], 'Slots', 0, ...
                'RemoteRoot', fileparts(here), 'HeartbeatInterval', 2, ...
                'HeartbeatTimeout', 10, 'TaskTimeout', 3600, 'MaxAttempts', 2, ...
                'Stunnel', 'stunnel', 'Verbose', true);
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
  if ~any(strcmp(opts.Transport, {'tls', 'plain-unauthenticated'}))
    error('cluster_options: Transport is ''tls'' or ''plain-unauthenticated''');
  end
end

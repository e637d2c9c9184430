function tunnel = cluster_tunnel(hosts, opts)
% CLUSTER_TUNNEL  The client's end of the TLS tunnels to the servers.
%
%   tunnel = cluster_tunnel(hosts, opts) starts one stunnel process that
%   carries, for every server, its command and data channels over TLS
%   authenticated by the pre-shared key in opts.Credentials; a server
%   accepts only a client holding the same key. Server k is then reached
%   at tunnel.address{k}, a loopback address of its own on this machine,
%   on the parallel package's usual ports. tunnel.stop() ends the process
%   and removes its files. The key never appears on a command line: the
%   tunnel reads it from the file.
%
%   With opts.Transport 'plain-unauthenticated' no tunnel is made and the
%   servers are reached directly.

  n = numel(hosts);
  tunnel.address = hosts;
  tunnel.stop = @() [];
  if strcmp(opts.Transport, 'plain-unauthenticated')
    return;
  end
  for k = 1:n
    % a host name or address only: anything else could add lines to the configuration
    if ~ischar(hosts{k}) || isempty(regexp(hosts{k}, '^[A-Za-z0-9][A-Za-z0-9.:-]*$', 'once'))
      error('cluster_tunnel: ''%s'' is not a host name or address', to_text(hosts{k}));
    end
  end
  key = opts.Credentials;
  [info, err] = stat(key);
  if err
    error(['cluster_tunnel: no credentials at %s: create them with tools/cluster-credentials ', ...
           'and copy the file to every server'], key);
  end
  if bitand(info.mode, 63) ~= 0
    error('cluster_tunnel: %s is readable by others: chmod 600 it', key);
  end
  if any(key == sprintf('\n'))
    error('cluster_tunnel: the credentials path holds a line feed');
  end

  % a private directory: the configuration names the key file, the log the connections
  dir_name = tempname();
  old_mask = umask(77);   % octal digits: no access for group and others
  [ok, msg] = mkdir(dir_name);
  umask(old_mask);
  if ~ok
    error('cluster_tunnel: cannot create %s: %s', dir_name, msg);
  end
  % each client's own loopback network, so that several runs on one machine do not collide
  net = sprintf('127.%d.%d', 100 + mod(getpid(), 100), mod(floor(getpid() / 100), 250) + 1);
  conf = {'foreground = no', sprintf('pid = %s', fullfile(dir_name, 'stunnel.pid')), ...
          sprintf('output = %s', fullfile(dir_name, 'stunnel.log')), 'debug = notice', ...
          'TIMEOUTconnect = 5'};
  % A result cut off mid-transfer by a broken link would leave the client waiting in precv for
  % the rest, with no error ever: TCP keepalive on the links to the servers ends such a
  % connection after twice HeartbeatTimeout of silence and three unanswered probes, and the
  % wait then fails. (Later than the heartbeat, which finds a silent server first when the
  % client is not blocked.)
  keepalive = {'socket = r:SO_KEEPALIVE=1', ...
               sprintf('socket = r:TCP_KEEPIDLE=%d', max(1, round(2 * opts.HeartbeatTimeout))), ...
               'socket = r:TCP_KEEPINTVL=1', 'socket = r:TCP_KEEPCNT=3'};
  channels = {'command', 'data'};
  local_ports = [12502 12501];
  for k = 1:n
    tunnel.address{k} = sprintf('%s.%d', net, k);
    for c = 1:2
      conf(end + 1:end + 5) = {sprintf('[%s-%d-%s]', hosts{k}, k, channels{c}), 'client = yes', ...
                               sprintf('accept = %s:%d', tunnel.address{k}, local_ports(c)), ...
                               sprintf('connect = %s:%d', bracket(hosts{k}), opts.TlsPorts(c)), ...
                               sprintf('PSKsecrets = %s', key)};
      conf(end + 1:end + numel(keepalive)) = keepalive;
    end
  end
  conf_file = fullfile(dir_name, 'stunnel.conf');
  fid = fopen(conf_file, 'w');
  fprintf(fid, '%s\n', conf{:});
  fclose(fid);
  [status, out] = system(sprintf('%s %s 2>&1', opts.Stunnel, quote(conf_file)));
  pid_file = fullfile(dir_name, 'stunnel.pid');
  started = tic;
  while status == 0 && ~exist(pid_file, 'file') && toc(started) < 5
    pause(0.05);
  end
  if status ~= 0 || ~exist(pid_file, 'file')
    log = read_text(fullfile(dir_name, 'stunnel.log'));
    remove_dir(dir_name);
    error('cluster_tunnel: the TLS tunnel did not start:\n%s%s', out, log);
  end
  tunnel.stop = @() stop_tunnel(dir_name);
end

function stop_tunnel(dir_name)
  pid = str2double(read_text(fullfile(dir_name, 'stunnel.pid')));
  if isfinite(pid) && pid > 1
    kill(pid, 15);
    started = tic;
    while exist(fullfile(dir_name, 'stunnel.pid'), 'file') && toc(started) < 5
      pause(0.05);
    end
  end
  remove_dir(dir_name);
end

function h = bracket(host)
  % an IPv6 address goes in brackets before its port
  if any(host == ':')
    h = ['[', host, ']'];
  else
    h = host;
  end
end

function s = quote(text)
  s = ['''', strrep(text, '''', '''\'''''), ''''];
end

function t = read_text(file)
  t = '';
  fid = fopen(file, 'r');
  if fid >= 0
    t = fread(fid, Inf, 'char=>char')';
    fclose(fid);
  end
end

function remove_dir(dir_name)
  if exist(dir_name, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(dir_name, 's');
  end
end

function t = to_text(x)
  if ischar(x)
    t = x;
  else
    t = class(x);
  end
end

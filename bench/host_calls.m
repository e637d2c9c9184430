function host_calls(outfile, rounds, walk_reps)
% HOST_CALLS  The plug-ins called through the real host, against their floor and their .m peer.
%
%   host_calls(outfile)                    41 rounds of calls, 5 walks each way
%   host_calls(outfile, rounds, walk_reps)
%
%   Microseconds per call of tavik2 and tavik3 for each flag, of the floor plug-ins tavik2_floor
%   and tavik3_floor (the same globals read, the same result array made, no model) and of the
%   plain .m peers tavik2_peer and tavik3_peer, each call written as a caller writes it: (t, q)
%   for 's', as ode45 calls it, and (q, 'i'), (q, 'g'). The candidates take turns within every
%   round, in alternating order, so that drift of the machine hits them alike; each time is the
%   median over the rounds. A plug-in and its floor are timed back to back, and their ratio is
%   the median of the per-round ratios.
%
%   Then a whole 20-step planar walk, ode45 with a heel-strike event and the impact map, with
%   tavik2 and with tavik2_peer in turn, and the share of the walk's time spent in plug-in calls
%   (calls counted on a separate walk, times the per-call medians).
%
%   Writes one "key value" line per result to outfile and prints them. Needs build/mex,
%   build/bench/mex and bench/peers on the path.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 2, rounds = 41; end
  if nargin < 3, walk_reps = 5; end

  global M Mp g L alpha slope c l w
  M = 5; Mp = 10; g = 9.81; L = 1; alpha = 0; slope = 3*pi/180; c = 0.5;
  l = 1; w = 0.1;

  t = 0.1;
  q5 = [-0.224114; 0.276328; 0.925981; -0.159872; 0.055064];
  q6 = [0.018184; -0.224769; 0.454869; -0.056250; 0.893422; -1.784183];

  % every candidate: result key, function, argument text, calls per round
  fast = 500;   % plug-in and floor calls per round
  slow = 50;    % .m peer calls per round
  cands = {};
  models = {'tavik2', 'q5'; 'tavik3', 'q6'};
  forms = {'s', 't, %s'; 'i', '%s, ''i'''; 'g', '%s, ''g'''};
  for m = 1:rows(models)
    for f = 1:rows(forms)
      args = sprintf(forms{f, 2}, models{m, 2});
      base = sprintf('call/%s/%s', models{m, 1}, forms{f, 1});
      cands(end + 1, :) = {[base '/plugin'], models{m, 1}, args, fast}; %#ok<AGROW>
      cands(end + 1, :) = {[base '/floor'], [models{m, 1} '_floor'], args, fast}; %#ok<AGROW>
      cands(end + 1, :) = {[base '/peer'], [models{m, 1} '_peer'], args, slow}; %#ok<AGROW>
    end
  end

  % the results must agree before their times mean anything
  check_agreement(cands, t, q5, q6);

  % one round untimed, to load every function and warm the caches
  times = zeros(rows(cands), rounds);
  loop = zeros(1, rounds);
  time_calls(cands(:, 2), cands(:, 3), 10, t, q5, q6);
  for r = 1:rounds
    order = 1:rows(cands);
    if mod(r, 2) == 0
      order = fliplr(order);
    end
    for j = order
      times(j, r) = time_calls(cands{j, 2}, cands{j, 3}, cands{j, 4}, t, q5, q6);
    end
    loop(r) = time_empty_loop(fast, q5);
  end

  results = {};
  for j = 1:rows(cands)
    results(end + 1, :) = {cands{j, 1}, median(times(j, :))}; %#ok<AGROW>
  end
  for j = 1:3:rows(cands)
    key = strrep(cands{j, 1}, '/plugin', '/plugin_over_floor');
    results(end + 1, :) = {key, median(times(j, :) ./ times(j + 1, :))}; %#ok<AGROW>
  end
  results(end + 1, :) = {'call/empty_loop', median(loop)};

  % the whole walk
  q0 = [-0.271136; 0.271292; 1.093016; 0.377126; 0.055173];
  nsteps = 20;
  wstate = warning('off', 'all');
  [~, n_plugin] = walk(@tavik2, q0, nsteps);         % untimed: loads and warms
  walk_times = zeros(2, walk_reps);
  qend = cell(1, 2);
  nst = zeros(1, 2);
  for r = 1:walk_reps
    order = [1, 2];
    if mod(r, 2) == 0
      order = [2, 1];
    end
    for j = order
      model = {@tavik2, @tavik2_peer}{j};
      tic;
      [qend{j}, nst(j)] = walk(model, q0, nsteps);
      walk_times(j, r) = toc;
    end
  end
  % calls per flag in one walk, counted through a wrapper on an untimed walk
  global bench_call_counts
  bench_call_counts = struct('s', 0, 'i', 0, 'g', 0);
  walk(@counted_tavik2, q0, nsteps);
  counts = bench_call_counts;
  warning(wstate);

  walk_plugin = median(walk_times(1, :));
  walk_peer = median(walk_times(2, :));
  per_call = @(flag) lookup(results, sprintf('call/tavik2/%s/plugin', flag)) * 1e-6;
  in_calls = counts.s * per_call('s') + counts.i * per_call('i') + counts.g * per_call('g');
  results = [results; {
      'walk/steps_plugin', nst(1);
      'walk/steps_peer', nst(2);
      'walk/end_state_difference', max(abs(qend{1} - qend{2}));
      'walk/plugin_s', walk_plugin;
      'walk/peer_s', walk_peer;
      'walk/calls_s', counts.s;
      'walk/calls_i', counts.i;
      'walk/calls_g', counts.g;
      'walk/share_in_plugin_calls', in_calls / walk_plugin;
      'rounds', rounds;
      'walk_reps', walk_reps}];

  fid = fopen(outfile, 'w');
  for j = 1:rows(results)
    fprintf(fid, '%s %.6g\n', results{j, 1}, results{j, 2});
    printf('%-36s %.6g\n', results{j, 1}, results{j, 2});
  end
  fclose(fid);
end

% Microseconds per call of fname(args), over n calls.
function us = time_calls(fname, args, n, t, q5, q6) %#ok<INUSD>
  if iscell(fname)
    for j = 1:numel(fname)
      time_calls(fname{j}, args{j}, n, t, q5, q6);
    end
    us = NaN;
    return;
  end
  e = 0;
  eval(sprintf('tic; for k = 1:%d, y = %s(%s); end; e = toc;', n, fname, args));
  us = e / n * 1e6;
end

% The loop around the calls alone, for reference: each call's time above includes it.
function us = time_empty_loop(n, q5)
  tic;
  for k = 1:n
    y = q5; %#ok<NASGU>
  end
  us = toc / n * 1e6;
end

function check_agreement(cands, t, q5, q6) %#ok<INUSD>
  for j = 1:3:rows(cands)
    mine = eval(sprintf('%s(%s)', cands{j, 2}, cands{j, 3}));
    peer = eval(sprintf('%s(%s)', cands{j + 2, 2}, cands{j + 2, 3}));
    if max(abs(mine(:) - peer(:))) > 1e-9 * max(1, max(abs(mine(:))))
      error('host_calls: %s and its peer disagree', cands{j, 1});
    end
  end
end

function v = lookup(results, key)
  v = results{strcmp(results(:, 1), key), 2};
end

% A passive walk of up to nsteps steps: ode45 over the swing phase until heel strike, then the
% impact map. Returns the final post-impact state and the number of steps completed.
function [q, steps] = walk(model, q, nsteps)
  opts = odeset('RelTol', 1e-8, 'AbsTol', 1e-9, 'Events', @(t, y) heel_strike(t, y, model));
  steps = 0;
  for k = 1:nsteps
    [~, ~, te, ye] = ode45(model, [0, 3], q, opts);
    if isempty(te)
      return;
    end
    q = model(ye(end, :)', 'i');
    steps = steps + 1;
  end
end

% The swing foot reaching the ground, going down, counts as heel strike only with the swing foot
% well ahead of the stance foot: not at the start of the step and not while the legs cross.
function [value, isterminal, direction] = heel_strike(~, y, model)
  value = model(y, 'g');
  isterminal = (y(1) - y(2)) > 0.1;
  direction = -1;
end

% tavik2, counting its calls per flag.
function y = counted_tavik2(varargin)
  global bench_call_counts
  flag = 's';
  if nargin == 2 && ischar(varargin{2})
    flag = varargin{2}(1);
  end
  bench_call_counts.(flag) = bench_call_counts.(flag) + 1;
  y = tavik2(varargin{:});
end

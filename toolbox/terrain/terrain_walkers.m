function mc = terrain_walkers(walker, sigma, count, varargin)
% TERRAIN_WALKERS  Monte Carlo of planar walkers on rough terrain: mean steps before the fall.
%
%   mc = terrain_walkers(walker, sigma, count)
%   mc = terrain_walkers(walker, sigma, count, opts)
%   mc = terrain_walkers(walker, sigma, count, 'Seed', 3, 'MaxSteps', 20000, ...)
%
%   Walks `count` walkers from the period-one gait of walker
%   (planar_walker or planar_ab_walker) on independent terrains on every core. sigma is the
%   standard deviation of the footfall heights, a length (m when L is in
%   m; see help tavik_walk, Rough terrain).
%   opts (a struct, name/value pairs, or a struct followed by pairs):
%   tavik_walk's options plus
%     Seed        terrain seed [1]
%     Gait        a guess of the gait [none: the walker's own gait,
%                 followed from the default walker's (terrain_gait_guess);
%                 an error says where on the way it was lost]
%     Settle      k0 of the metastable mean below [10]
%     MaxSteps    steps of each walk at most. Not given: 512, raised
%                 (to about 4 times the mean, so that under a constant
%                 fall rate about 2% of the walks reach it, at most 8
%                 times per run, 16 while no walker has fallen) and the
%                 walkers walked again until at most 5% of the walks are
%                 censored, while the next run's predicted time fits in
%                 TimeBudget; mc.MaxSteps says where it stopped
%     TimeBudget  seconds for those runs together [120]
%   Returns the result of tavik_walk's 'walkers' analysis with seconds:
%   steps, fell, falls, censored (walks still walking at MaxSteps),
%   steps_walked, survival, grazing (per walker: some swing of its walk
%   grazed, the swing foot under the ground well ahead of the stance foot;
%   see help tavik_walk, Grazing contacts), grazed (the walkers that
%   grazed), and the mean steps before the fall with
%   stderr and a 95% interval ci, named by estimate: the 'sample mean'
%   when no walk was censored, else the 'constant fall rate (steps
%   walked / falls)' estimate (the maximum-likelihood mean of a
%   geometric number of steps, with the exact Poisson interval; NaN and
%   the lower bound alone when no walker fell). A censored walk's steps
%   are MaxSteps, never its steps before the fall: with more than 5%
%   censored, mc.note says so and terrain_walkers warns
%   (tavik:censored). Also the metastable walker's mean steps before the
%   fall: metastable = mean(steps - k0 | steps >= k0) + 1 over the walkers
%   that took at least k0 = Settle steps (by then the walkers have
%   forgotten the gait; a geometric tail of ratio lambda2 gives
%   1/(1 - lambda2)), the same constant-fall-rate estimate with censored
%   walks, and metastable_stderr. Compare it with terrain_chain's mfpt,
%   and mean with its mean_from_gait.
%
%   Example
%     mc = terrain_walkers(planar_walker('slope', 3*pi/180), 0.002, 1000);
%     printf('%.1f +- %.1f steps (%s)\n', mc.mean, mc.stderr, mc.estimate)
%
%   See also terrain_walkers_task, cluster_terrain, terrain_chain, terrain_main.

% SPDX-License-Identifier: BSD-3-Clause

  opts = option_pairs('terrain_walkers', varargin);
  own = struct('Settle', 10, 'TimeBudget', 120);
  for name = fieldnames(own)'
    if isfield(opts, name{1})
      own.(name{1}) = opts.(name{1});
      opts = rmfield(opts, name{1});
    end
  end
  if ~(isnumeric(own.TimeBudget) && isscalar(own.TimeBudget) && own.TimeBudget >= 0)
    error('terrain_walkers: TimeBudget must be a number of seconds, 0 or more');
  end
  clock = tic;
  [terrain, opts] = tavik_internal.terrain_split_options(opts, walker.params, walker.kind);
  terrain.sigma = sigma;
  terrain.walkers = count;
  raise = ~isfield(opts, 'MaxSteps') || isempty(opts.MaxSteps);
  if raise
    opts.MaxSteps = 512;
  end
  budget = '';
  while true
    run = tic;
    mc = tavik_internal.call_engine('terrain_walkers', 'terrain', walker.kind, walker.params, 'walkers', terrain, opts);
    seconds = toc(run);
    finished = mc.falls + mc.censored;
    if ~raise || mc.censored <= 0.05 * finished || ~strcmp(mc.reason, 'completed') || ...
       opts.MaxSteps >= 1e8
      break;
    end
    % under a constant fall rate a share exp(-M / mean) of the walks reaches M: M = 4 means
    % leaves about 2%; at most 8 times the last MaxSteps (a mean from a few falls is rough),
    % and with no fall yet 16 times
    if mc.falls > 0
      next = min([1e8, 8 * opts.MaxSteps, max(2 * opts.MaxSteps, ceil(4 * mc.mean))]);
      walked = finished * mc.mean * (1 - exp(-next / mc.mean));
    else
      next = min(1e8, 16 * opts.MaxSteps);
      walked = finished * next;
    end
    predicted = seconds * walked / max(mc.steps_walked, 1);
    if toc(clock) + predicted > own.TimeBudget
      budget = sprintf(' (MaxSteps %d would take about %.0f s more than the TimeBudget of %g s)', ...
                       next, toc(clock) + predicted - own.TimeBudget, own.TimeBudget);
      break;
    end
    opts.MaxSteps = next;
  end
  mc.seconds = toc(clock);
  mc = terrain_metastable(mc, own.Settle);
  if ~isempty(mc.note)
    warning('tavik:censored', 'terrain_walkers: %s%s', mc.note, budget);
  end
end

function opts = option_pairs(caller, args)
  % a struct, name/value pairs, or a struct followed by pairs
  opts = struct();
  if ~isempty(args) && (isstruct(args{1}) || isempty(args{1}))
    if isstruct(args{1})
      opts = args{1};
    end
    args = args(2:end);
  end
  if mod(numel(args), 2) ~= 0 || ~all(cellfun(@ischar, args(1:2:end)))
    error('%s: options come as a struct, name/value pairs, or a struct followed by pairs', caller);
  end
  for k = 1:2:numel(args)
    opts.(args{k}) = args{k + 1};
  end
end

function mc = terrain_walkers(walker, sigma, count, opts)
% TERRAIN_WALKERS  Monte Carlo of planar walkers on rough terrain: mean steps before the fall.
%
%   mc = terrain_walkers(walker, sigma, count, opts) walks `count` walkers
%   from the period-one gait of walker (planar_walker) on independent
%   terrains of footfall spread sigma (units of L; see help tavik_walk,
%   Rough terrain) on every core, each for up to opts.MaxSteps steps.
%   opts: tavik_walk's options plus Seed [1] and Gait (a guess of the
%   gait) [the 3 degree gait]. Returns the result of tavik_walk's
%   'walkers' analysis (steps, fell, mean, stderr, falls, censored,
%   survival, ...) with seconds, and the metastable walker's mean steps
%   before the fall: metastable = mean(steps - k0 | steps >= k0) + 1 over
%   the walkers that took at least k0 = opts.Settle [10] steps (by then the
%   walkers have forgotten the gait; a geometric tail of ratio lambda2
%   gives 1/(1 - lambda2)), with metastable_stderr. Compare it with
%   terrain_chain's mfpt, and mean with its mean_from_gait.
%
%   Example
%     mc = terrain_walkers(planar_walker('slope', 3*pi/180), 0.002, 1000);
%     printf('%.1f +- %.1f steps\n', mc.mean, mc.stderr)
%
%   See also terrain_walkers_task, cluster_terrain, terrain_chain, terrain_main.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 4 || isempty(opts)
    opts = struct();
  end
  settle = 10;
  if isfield(opts, 'Settle')
    settle = opts.Settle;
    opts = rmfield(opts, 'Settle');
  end
  [terrain, opts] = terrain_split_options(opts);
  terrain.sigma = sigma;
  terrain.walkers = count;
  clock = tic;
  mc = tavik_walk('terrain', 'planar', walker.params, 'walkers', terrain, opts);
  mc.seconds = toc(clock);
  mc = terrain_metastable(mc, settle);
end

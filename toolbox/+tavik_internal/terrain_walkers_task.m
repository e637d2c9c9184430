function steps = terrain_walkers_task(params, gait, sigma, seed, first, last, opts, what)
% TERRAIN_WALKERS_TASK  Steps before the fall of walkers first..last on rough terrain (a task).
%
%   steps = terrain_walkers_task(params, gait, sigma, seed, first, last, opts)
%   walks the planar walker (params: walker.params) from its period-one
%   gait (gait: a guess [stance angle; stance rate; swing rate]) on the
%   terrains of walkers first..last of terrain (seed, sigma) and returns
%   their steps before the fall (1-by-(last-first+1); MaxSteps when a walk
%   was censored). Plain data in and out, callable by name, so any
%   transport (a worker pool, another machine) can run a range of walkers:
%   walker i's footfalls depend on (seed, i) alone, so ranges run anywhere
%   give the same bits as one run of all walkers.
%   terrain_walkers_task(..., opts, 'stats') returns struct('steps', steps,
%   'stats', the solver's counts over these walkers, 'grazing', whether a
%   swing of each walk grazed) (cluster_terrain adds them up).
%
%   See also terrain_walkers, tavik_walk.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 7 || isempty(opts)
    opts = struct();
  end
  if ~(isscalar(first) && isscalar(last) && first >= 1 && last >= first && ...
       first == round(first) && last == round(last))
    error('terrain_walkers_task: first and last must be whole numbers, 1 <= first <= last');
  end
  opts.Progress = false;
  terrain = struct('gait', gait(:), 'sigma', sigma, 'seed', seed, 'first', first, ...
                   'walkers', last - first + 1);
  r = tavik_walk('terrain', 'planar', params, 'walkers', terrain, opts);
  steps = r.steps;
  if nargin >= 8
    if ~strcmp(what, 'stats')
      error('terrain_walkers_task: the eighth argument is ''stats'' or nothing');
    end
    steps = struct('steps', r.steps, 'stats', r.stats, 'grazing', r.grazing);
  end
end

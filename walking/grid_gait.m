function g = grid_gait(slope, mass_ratio, x0, opts)
% GRID_GAIT  The planar walker's period-one gait at one slope and one mass ratio.
%
%   g = grid_gait(slope, mass_ratio, x0, opts) runs find_fixed_point for
%   the planar walker on the given slope (rad) with hip mass
%   Mp = mass_ratio * M, from the reduced post-impact guess x0. opts holds
%   walk_options fields and Model, the planar model's name (tavik2). The
%   result is plain data, one point of a gait map over (slope, Mp/M):
%   slope, mass_ratio, x, residual, converged, iterations, eigs, period,
%   speed, half_angle; where no step completes from the guess, converged
%   is false and the rest NaN.

  if nargin < 4
    opts = struct();
  end
  model = 'tavik2';
  if isfield(opts, 'Model')
    model = opts.Model;
    opts = rmfield(opts, 'Model');
  end
  if ischar(model)
    model = str2func(model);
  end
  wopts = walk_options(opts);
  base = planar_walker();
  walker = planar_walker('slope', slope, 'Mp', mass_ratio * base.params.M, 'Model', model);
  walker_set_globals(walker);
  g = struct('slope', slope, 'mass_ratio', mass_ratio, 'x', nan(3, 1), 'residual', NaN, ...
             'converged', false, 'iterations', 0, 'eigs', nan(3, 1), 'period', NaN, ...
             'speed', NaN, 'half_angle', NaN);
  try
    fp = find_fixed_point(walker, x0, wopts);
  catch
    return;   % no step completes from this guess: no gait found here
  end
  for name = {'x', 'residual', 'converged', 'iterations', 'eigs', 'period', 'speed', 'half_angle'}
    g.(name{1}) = fp.(name{1});
  end
end

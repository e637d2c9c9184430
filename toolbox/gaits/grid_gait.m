function g = grid_gait(varargin)
% GRID_GAIT  The planar walker's period-one gait at one slope and one mass ratio.
%
%   g = grid_gait(walker, slope, mass_ratio, x0)
%   g = grid_gait(walker, slope, mass_ratio, x0, opts)   or (..., name, value, ...)
%   g = grid_gait(slope, mass_ratio, x0, opts)           the default walker (old form)
%
%   Runs find_fixed_point for the planar walker on the given slope (rad)
%   with hip mass Mp = mass_ratio * M, from the reduced post-impact guess
%   x0 = [stance angle; stance rate; swing rate]. The result is plain
%   data, one point of a gait map over (slope, Mp/M).
%
%   walker  the planar walker record (planar_walker), whose other
%           parameters (M, L, c, ...) are used; or its parameters alone
%           (walker.params, plain data for a task on another machine),
%           with the model in opts.Model. The old form uses the default
%           walker of planar_walker()
%   opts    a walk_options record, a partial struct of its fields, or
%           name/value pairs; Model, the planar model's name (tavik2)
%
%   Fields of g: slope, mass_ratio, x, residual, converged, iterations,
%   eigs, spectral_radius, stable (see find_fixed_point), period, speed,
%   half_angle; where no step completes from the guess, converged is false
%   and the rest NaN. A point where Newton's method does not converge has
%   converged = false and gives no warning.

% SPDX-License-Identifier: BSD-3-Clause

  [walker, slope, mass_ratio, x0, args] = parse_inputs(varargin);
  opts = tavik_internal.read_options('grid_gait', struct('Model', 'tavik2'), args);
  model = opts.Model;
  if ischar(model)
    tavik_internal.check_model_name('grid_gait', model, 'tavik2');
    model = str2func(model);
  end
  if isempty(walker)
    walker = planar_walker('Model', model);
  elseif ~isfield(walker, 'kind')
    pairs = [fieldnames(walker)'; struct2cell(walker)'];
    walker = planar_walker(pairs{:}, 'Model', model);
  end
  tavik_internal.walker_check('grid_gait', walker, 'planar', 'model');
  walker = walker_with(walker_with(walker, 'slope', slope, 'grid_gait'), 'Mp/M', mass_ratio, ...
                       'grid_gait');
  x0 = tavik_internal.walker_state('grid_gait', walker, x0, 'reduced', 'x0');
  g = struct('slope', slope, 'mass_ratio', mass_ratio, 'x', nan(3, 1), 'residual', NaN, ...
             'converged', false, 'iterations', 0, 'eigs', nan(3, 1), 'spectral_radius', NaN, ...
             'stable', false, 'period', NaN, 'speed', NaN, 'half_angle', NaN);
  % a point without a gait is the result's converged = false, not a warning per point of a map
  quiet = warning('off', 'find_fixed_point:notConverged');
  restore = onCleanup(@() warning(quiet));
  try
    fp = find_fixed_point(walker, x0, opts);
  catch
    return;   % no step completes from this guess: no gait found here
  end
  for name = {'x', 'residual', 'converged', 'iterations', 'eigs', 'spectral_radius', 'stable', ...
              'period', 'speed', 'half_angle'}
    g.(name{1}) = fp.(name{1});
  end
end

function [walker, slope, mass_ratio, x0, args] = parse_inputs(in)
  if numel(in) >= 4 && isstruct(in{1})
    walker = in{1};
    in = in(2:end);
  elseif numel(in) >= 3 && isnumeric(in{1})
    walker = [];
  else
    error('grid_gait: use grid_gait(walker, slope, mass_ratio, x0, opts)');
  end
  slope = in{1};
  mass_ratio = in{2};
  x0 = in{3};
  args = in(4:end);
  if ~isnumeric(slope) || ~isscalar(slope) || ~isnumeric(mass_ratio) || ~isscalar(mass_ratio)
    error('grid_gait: the slope (rad) and the mass ratio Mp/M must be single numbers');
  end
end

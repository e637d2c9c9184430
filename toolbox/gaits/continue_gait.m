function [table, branch] = continue_gait(varargin)
% CONTINUE_GAIT  Period-one gait of the planar walker followed along a parameter.
%
%   table = continue_gait(walker, slopes, x_start)
%   table = continue_gait(walker, parameter, values, x_start)
%   [table, branch] = continue_gait(..., opts)   or (..., name, value, ...)
%
%   Finds the fixed point of the step map (find_fixed_point) at each
%   value in the order given, each from the one before (the first from
%   x_start, the reduced post-impact guess [stance angle; stance rate;
%   swing rate]). Newton's method finds the period-one gait also where it
%   is unstable: each row says whether it is stable.
%
%   walker     the planar walker record (planar_walker or planar_ab_walker):
%              every parameter but the one varied is the record's own
%   parameter  'slope' (rad; the default), 'Mp/M' (hip-to-leg mass ratio,
%              the leg mass M kept), 'L' (leg length, m) or 'c' (damping of
%              the aux rate): what the engine can vary (see walker_with);
%              for planar_ab_walker 'a/L' (where the leg mass sits) in
%              place of 'c', and 'L' keeps a/L
%   opts       a walk_options record, a partial struct of its fields, or
%              name/value pairs (tolerances, NewtonTol, Loop, ParamTol,
%              Progress: the engine's progress lines, with the time left,
%              on runs of more than a second; SaveTo, ...)
%
%   table: struct array, one row per value, with value (of the parameter),
%   slope, x (reduced fixed point), eigs, spectral_radius, stable,
%   stability ('stable' or 'unstable (|λ| = 1.11)'), converged,
%   half_angle, period, residual.
%
%   branch: what happens along the way:
%     parameter, reason ('completed', or why the branch ended; point by
%                   point, 'not converged at slope = 0.09: ...' for the
%                   first value without a gait, which also warns once),
%                   detail,
%     bifurcations  1-by-m struct array, in the order of travel: kind
%                   ('period doubling': an eigenvalue through -1, 'fold':
%                   through +1, 'Neimark-Sacker': a complex pair through
%                   |λ| = 1), value, direction ('loses stability' or
%                   'gains stability' in the order of the values), gait
%                   (fields of find_fixed_point's result where known),
%                   eigs, located (true: located to ParamTol by the engine;
%                   false: bracketed between two rows and interpolated
%                   linearly in the spectral radius)
%     doubling      the engine's period doubling record (found, reason,
%                   value, NaN when not found, gait), when the engine ran
%                   the continuation; [] otherwise
%   On the native engine (the tavik2 plug-in, see use_engine) evenly
%   spaced values run as one continuation of the engine (tavik_walk
%   'continue'): pseudo-arclength steps of at most the values' spacing
%   (and at least MinStep, by default a 1024th of it), which pass folds
%   and locate every change of stability between two steps. The table
%   then holds the gait at each value, solved on the branch where it
%   passes the value (OnRange, true here unless given false): one row per
%   value, and after a fold the values the branch passes again, in order
%   along the branch; with 'OnRange', false the rows are the steps taken
%   instead (value says where each lies; after a fold the values run
%   back). Other values, and the ode45 loop, run find_fixed_point point
%   by point and bracket the changes.
%
%   The old form continue_gait(slopes, x_start, opts), with opts.Model the
%   planar model, follows the default walker of planar_walker() along the
%   slope; give the walker record to follow your own.

% SPDX-License-Identifier: BSD-3-Clause

  [walker, parameter, values, x_start, args] = parse_inputs(varargin);
  opts = tavik_internal.read_options('continue_gait', struct(), args);
  tavik_internal.walker_check('continue_gait', walker, 'planar', 'model');
  x = tavik_internal.walker_state('continue_gait', walker, x_start, 'reduced', 'x_start');
  if isempty(values) || ~isnumeric(values) || ~isreal(values) || any(~isfinite(values(:)))
    error('continue_gait: the values must be a non-empty vector of finite parameter values');
  end
  values = values(:)';
  % every value checked before any step is taken (a slope beyond 30 degrees): the walker's
  % limits are bounds, so the smallest and the largest value tell, at once for any count (the
  % engine then refuses a range of more than 10000 steps before it starts)
  for v = unique([min(values), max(values)])
    walker_with(walker, parameter, v, 'continue_gait');
  end
  if use_engine(walker.model, opts) && evenly_spaced(values)
    [table, branch] = engine_branch(walker, parameter, values, x, opts);
    return;
  end
  table = [];
  reason = 'completed';
  % one warning for the branch, at its first point without a gait, rather than one per point
  quiet = warning('off', 'find_fixed_point:notConverged');
  restore = onCleanup(@() warning(quiet));
  for k = 1:numel(values)
    here = walker_with(walker, parameter, values(k));
    fp = find_fixed_point(here, x, opts);
    if ~fp.converged && strcmp(reason, 'completed')
      reason = sprintf('not converged at %s = %g: %s', parameter, values(k), fp.reason);
    end
    x = fp.x;
    table = with_row(table, values(k), here.params.slope, fp);
  end
  clear restore
  branch = struct('parameter', parameter, 'reason', reason, 'detail', '', ...
                  'bifurcations', bracketed(table), 'doubling', []);
  if ~strcmp(reason, 'completed')
    warning('find_fixed_point:notConverged', 'continue_gait: %s', reason);
  end
end

function [walker, parameter, values, x_start, args] = parse_inputs(in)
  if numel(in) < 2
    error('continue_gait: use continue_gait(walker, [parameter,] values, x_start, opts)');
  end
  if isstruct(in{1}) && isfield(in{1}, 'kind')
    walker = in{1};
    in = in(2:end);
    parameter = 'slope';
    if ~isempty(in) && ischar(in{1})
      parameter = in{1};
      in = in(2:end);
    end
    if numel(in) < 2
      error('continue_gait: use continue_gait(walker, [parameter,] values, x_start, opts)');
    end
    values = in{1};
    x_start = in{2};
    args = in(3:end);
    if isstruct(walker) && isfield(walker, 'kind') && strcmp(walker.kind, 'planar_ab')
      walker_with(walker, parameter, walker_value(walker, parameter), 'continue_gait');
    elseif ~any(strcmp(parameter, {'slope', 'Mp/M', 'L', 'c'}))
      error('continue_gait: the parameter to vary must be ''slope'', ''Mp/M'', ''L'' or ''c'', not ''%s''', ...
            parameter);
    end
    return;
  end
  % the old form: the default walker along the slope, the model in opts.Model
  values = in{1};
  x_start = in{2};
  args = in(3:end);
  parameter = 'slope';
  model = @tavik2;
  if ~isempty(args) && isstruct(args{1}) && isfield(args{1}, 'Model')
    model = args{1}.Model;
  end
  walker = planar_walker('Model', model);
end

function yes = evenly_spaced(values)
  yes = false;
  if numel(values) < 2
    return;
  end
  step = (values(end) - values(1)) / (numel(values) - 1);
  yes = step ~= 0 && max(abs(diff(values) - step)) <= 1e-9 * abs(step);
end

function [table, branch] = engine_branch(walker, parameter, values, x, opts)
  step = (values(end) - values(1)) / (numel(values) - 1);
  % the engine's range: from, to (landed on exactly) and the largest step
  range = [values(1), values(end), step];
  settings = engine_options(opts);   % the engine's progress lines on runs over a second
  if ~isfield(settings, 'OnRange')
    settings.OnRange = true;         % a row for each value
  end
  c = tavik_internal.call_engine('continue_gait', 'continue', walker.kind, walker.params, parameter, range, x, settings);
  n = numel(c.values);
  % the values of the rows: the branch's, then those it did not reach (no gait)
  shown = c.values;
  if settings.OnRange
    % the values as given where the branch passes them in order (the engine's are from + k*step)
    m = min(n, numel(values));
    same = abs(c.values(1:m) - values(1:m)) <= 1e-9 * abs(step);
    shown(same) = values(same);
    shown = [shown, values(n + 1:end)];
  end
  table = [];
  for k = 1:numel(shown)
    if k <= n
      g = struct('x', c.x(:, k), 'eigs', c.eigs(:, k), 'converged', logical(c.converged(k)), ...
                 'half_angle', c.half_angle(k), 'period', c.period(k), 'residual', c.residual(k));
    else
      % beyond the end of the branch (the gait was lost): no gait
      g = struct('x', nan(3, 1), 'eigs', nan(3, 1), 'converged', false, 'half_angle', NaN, ...
                 'period', NaN, 'residual', NaN);
    end
    [g.spectral_radius, g.stable, g.stability] = gait_stability(g.eigs, g.converged);
    here = walker_with(walker, parameter, shown(k));
    table = with_row(table, shown(k), here.params.slope, g);
  end
  branch = struct('parameter', parameter, 'reason', c.reason, 'detail', '', ...
                  'bifurcations', empty_bifurcations(), 'doubling', c.doubling);
  if isfield(c, 'detail')
    branch.detail = c.detail;
  end
  if ~isfield(c, 'bifurcations') && c.doubling.found
    % an engine that names only the period doubling
    direction = 'loses stability';
    if n > 0 && ~table(1).stable
      direction = 'gains stability';
    end
    branch.bifurcations = struct('kind', 'period doubling', 'value', c.doubling.value, ...
                                 'direction', direction, 'gait', c.doubling.gait, ...
                                 'eigs', c.doubling.gait.eigs, 'located', true);
  end
  if isfield(c, 'bifurcations')
    b = empty_bifurcations();
    for k = 1:numel(c.bifurcations)
      e = c.bifurcations(k);
      b(end + 1) = struct('kind', e.kind, 'value', e.value, 'direction', e.direction, ...
                          'gait', e.gait, 'eigs', e.eigs, 'located', true); %#ok<AGROW>
    end
    branch.bifurcations = b;
  end
end

% The table with one row more: the parameter's value, the slope and the gait g there.
function table = with_row(table, value, slope, g)
  row = struct('value', value, 'slope', slope, 'x', g.x, 'eigs', g.eigs, ...
               'spectral_radius', g.spectral_radius, 'stable', g.stable, ...
               'stability', g.stability, 'converged', g.converged, ...
               'half_angle', g.half_angle, 'period', g.period, 'residual', g.residual);
  if isempty(table)
    table = row;
  else
    table(end + 1) = row;
  end
end

function b = empty_bifurcations()
  b = struct('kind', {}, 'value', {}, 'direction', {}, 'gait', {}, 'eigs', {}, 'located', {});
end

function b = bracketed(table)
  % where the spectral radius passes 1 between two converged rows: which eigenvalue left (or
  % entered) the unit circle names the kind
  b = empty_bifurcations();
  for k = 1:numel(table) - 1
    a = table(k);
    z = table(k + 1);
    if ~(a.converged && z.converged) || a.stable == z.stable
      continue;
    end
    outside = z;
    if a.spectral_radius > 1
      outside = a;
    end
    [~, j] = max(abs(outside.eigs));
    lambda = outside.eigs(j);
    if abs(imag(lambda)) > 1e-12
      kind = 'Neimark-Sacker';
    elseif real(lambda) < 0
      kind = 'period doubling';
    else
      kind = 'fold';
    end
    t = (1 - a.spectral_radius) / (z.spectral_radius - a.spectral_radius);
    direction = 'loses stability';
    if z.stable
      direction = 'gains stability';
    end
    b(end + 1) = struct('kind', kind, 'value', a.value + t * (z.value - a.value), ...
                        'direction', direction, 'gait', outside, 'eigs', outside.eigs, ...
                        'located', false); %#ok<AGROW>
  end
end

% The walker's own value of a parameter it varies (the planar_ab walker's a/L, ...).
function v = walker_value(walker, parameter)
  switch parameter
    case 'Mp/M'
      v = walker.params.Mp / walker.params.M;
    case 'a/L'
      v = walker.params.a / walker.params.L;
    case {'slope', 'L'}
      v = walker.params.(parameter);
    otherwise
      v = NaN;
  end
end

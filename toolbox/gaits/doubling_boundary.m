function b = doubling_boundary(walker, first, first_range, second, second_range, x0, varargin)
% DOUBLING_BOUNDARY  Where the planar walker's gait period-doubles, followed in two parameters.
%
%   b = doubling_boundary(walker, first, [from to step], second, [from to step], x0)
%   b = doubling_boundary(..., opts)   or (..., name, value, ...)
%
%   At each value of the parameter second (over its range), the value of
%   the parameter first at which the period-one gait's eigenvalue passes
%   -1, located to ParamTol (1e-9) by the native engine (tavik_walk
%   'boundary'). At the first value of second, first's range [from to
%   step] is searched from its start; each later point starts from the one
%   before. The curve researchers otherwise make by looping continue_gait.
%
%   walker   the planar walker record (planar_walker or planar_ab_walker):
%            every parameter but the two followed is the record's own
%   first, second   'slope' (rad), 'Mp/M' (hip-to-leg mass ratio, M
%            kept), 'L' (m) or 'c' (see walker_with); for planar_ab_walker
%            'a/L' (where the leg mass sits) in place of 'c'
%   x0       reduced post-impact guess of the gait at (first's from,
%            second's from): [stance angle; stance rate; swing rate]
%   opts     a walk_options record, a partial struct of its fields, or
%            name/value pairs: tolerances, NewtonTol, ParamTol, SaveTo,
%            Progress (the engine's progress lines, with the time left, on
%            runs of more than a second; false for none), ...
%
%   Fields of b: first, second (the names), values (second's values),
%   at (first's value at the doubling, NaN where none was found), found,
%   x (the gait there), eigs, period, reason ('completed' or why the curve
%   ended), detail, stats. Needs the native engine (make plugins).

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('doubling_boundary', struct(), varargin);
  tavik_internal.walker_check('doubling_boundary', walker, 'planar');
  tavik_internal.require_plugin('doubling_boundary', 'tavik_walk');
  names = {'slope', 'Mp/M', 'L', 'c'};
  if strcmp(walker.kind, 'planar_ab')
    names{end} = 'a/L';   % where its leg mass sits, in place of the damping it has not
  end
  if ~ischar(first) || ~ischar(second) || ~any(strcmp(first, names)) || ~any(strcmp(second, names))
    error('doubling_boundary: the parameters must be two of %s', ...
          strjoin(strcat('''', names, ''''), ', '));
  end
  x0 = tavik_internal.walker_state('doubling_boundary', walker, x0, 'reduced', 'x0');
  settings = engine_options(opts);   % the engine's progress lines on runs over a second
  b = tavik_walk('boundary', walker.kind, walker.params, first, first_range, second, second_range, ...
                 x0, settings);
end

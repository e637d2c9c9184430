function [xn, st] = step_map(walker, x, varargin)
% STEP_MAP  The walker's step map in its reduced gait coordinates.
%
%   [xn, st] = step_map(walker, x, opts) expands x into a post-impact
%   state (walker.expand), takes one step (walk_step) and reduces the
%   next post-impact state (walker.reduce). For the planar walker
%   x = [stance angle; stance rate; swing rate] just after heel strike,
%   with the legs mirrored and the auxiliary rate zero. st is the step
%   record; xn is NaN when the step did not end in heel strike. The
%   parameters are those of the walker record. opts: a walk_options
%   record, a partial struct of its fields, or name/value pairs.

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('step_map', struct(), varargin);
  tavik_internal.walker_check('step_map', walker, 'model');
  x = tavik_internal.walker_state('step_map', walker, x, 'reduced', 'x');
  st = walk_step(walker, walker.expand(x), opts);
  if st.ok
    xn = walker.reduce(st.qplus);
  else
    xn = nan(size(x(:)));
  end
end

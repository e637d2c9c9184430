function x = terrain_gait_guess(params, opts, kind)
% TERRAIN_GAIT_GUESS  A guess of the planar walker's gait, walked into from a generic start.
%
%   x = terrain_gait_guess(params, opts, kind) walks the planar walker
%   ('planar', the default, or 'planar_ab' with its legs' mass at any point) of params
%   (walker.params) on its ramp from the 3 degree walker's gait, its rates
%   scaled by sqrt(g / L) to the walker's own time scale, for up to 64
%   steps, and returns the last post-impact state, reduced [stance angle;
%   stance rate; swing rate]: near the walker's own period-one gait when
%   it has a stable one (tavik_walk's Newton search then starts there).
%   A walker that falls from there keeps the scaled start as its guess.
%   opts: the engine's options (tolerances; MaxSteps is not used).

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3
    kind = 'planar';
  end
  rate = sqrt(params.g / params.L) / sqrt(9.81);
  x = [-0.2710; 1.0924 * rate; 0.3774 * rate];
  engine = engine_options(opts, 'Progress', false);
  engine.MaxSteps = 64;
  % the legs mirrored at heel strike; the planar walker's auxiliary rate q4 at rest
  q = [x(1); -x(1); x(2); x(3)];
  if strcmp(kind, 'planar')
    q(5) = 0;
  end
  walk = tavik_walk('walk', kind, params, q, 64, engine);
  if walk.steps > 0
    q = walk.qplus(:, end);
    x = [q(1); q(3); q(4)];
  end
end

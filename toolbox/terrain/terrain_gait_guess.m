function x = terrain_gait_guess(params, opts, kind)
% TERRAIN_GAIT_GUESS  The planar walker's own period-one gait, found with no guess.
%
%   x = terrain_gait_guess(params, opts, kind) is the period-one gait,
%   reduced [stance angle; stance rate; swing rate], of the planar walker
%   ('planar', the default, or 'planar_ab' with its legs' mass at any
%   point) of params (walker.params), as tavik_walk('fixedpoint', kind,
%   params, []) finds it: the default walker's gait (Mp/M 2 on 3 degrees,
%   the leg's mass at mid-leg) scaled exactly to the walker's g and L
%   (angles fixed, rates by sqrt(g/L)) and followed by continuation
%   through Mp/M (the planar_ab walker's I and a/L too) and the slope to
%   the walker's values. The terrain functions find the same gait when no
%   Gait is given. An error says where on the way the gait was lost.
%   opts: the engine's options (tolerances).

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 2
    opts = struct();
  end
  if nargin < 3
    kind = 'planar';
  end
  g = tavik_walk('fixedpoint', kind, params, [], engine_options(opts, 'Progress', false));
  if ~g.converged
    error('terrain_gait_guess: %s', g.detail);
  end
  x = g.x;
end

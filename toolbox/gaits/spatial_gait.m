function g = spatial_gait(walker, varargin)
% SPATIAL_GAIT  The spatial walker's symmetric gait on its ramp, its multipliers and their modes.
%
%   g = spatial_gait(walker)
%   g = spatial_gait(walker, x0)
%   g = spatial_gait(walker, x0, opts)   or (walker, x0, name, value, ...)
%
%   Each heel strike hands the state to the laterally mirrored walker (the
%   hip width w negated), so the gait of the walker as it stands is
%   symmetric: the next post-impact state is the mirror image of the last,
%   P(x) = S x, S negating the roll and its rate. Two steps make the cycle.
%   Newton's method on S P(x) - x = 0 runs on the native engine (tavik_walk
%   'fixedpoint'), with the step map's Jacobian from the variational
%   equations; it finds the gait whether or not it is stable (on its own,
%   the default walker rolls over: its roll mode is unstable).
%
%   walker  the spatial walker record (spatial_walker) on a ramp (slope in
%           radians, not 0: on level ground it has no gait)
%   x0      the reduced post-impact guess [roll; stance angle; roll rate;
%           stance rate; inter-leg rate] (5 elements; the inter-leg angle
%           follows from the new swing foot on the ground). Without it, or
%           with [], the search starts from the planar gait of the same legs
%           on the same ramp (planar_walker with L = l; no roll, w = 0) and,
%           where that does not reach the walker's own width, follows the
%           width out to it in four steps.
%   opts    a walk_options record, a partial struct of its fields, or
%           name/value pairs: RelTol, AbsTol, NewtonTol, MaxNewton, ...
%
%   Fields of g (those of tavik_walk('fixedpoint', 'spatial', ...)):
%     converged, reason   'converged', or why not
%     x, q        the gait's reduced and full post-impact state; w its width
%     residual    max |S P(x) - x|; iterations (Newton's)
%     J           dP/dx at x (5-by-5)
%     eigs        the Floquet multipliers (of S dP), ascending real part
%     modes       'pitch' or 'roll' for each: the motion its eigenvector
%                 weighs most (roll_weight, its share in roll and roll rate)
%     eigs_two_step   of the two-step cycle (the multipliers squared)
%     spectral_radius, roll_radius, pitch_radius   max |multiplier| of
%                 all, of the roll modes, of the pitch modes
%     stable, stability   'stable', 'unstable (|λ| = 11.8)' or 'not converged'
%     period      of one step (the cycle takes two), step_length, speed,
%                 half_angle
%     records     the cycle's two steps (walk_steps' records, with their
%                 trajectories: plot_roll(g, file) draws them); empty when
%                 not converged
%   A search that does not converge warns (spatial_gait:notConverged).
%   Needs the native engine (make plugins). In Python: tavik.spatial_gait,
%   to the same bits.
%
%   Example: g = spatial_gait(spatial_walker('slope', 3 * pi / 180));
%            [abs(g.eigs), strcmp(g.modes, 'roll')]

% SPDX-License-Identifier: BSD-3-Clause

  x0 = [];
  if ~isempty(varargin) && ~ischar(varargin{1}) && ~isstruct(varargin{1})
    x0 = varargin{1};
    varargin = varargin(2:end);
  end
  opts = tavik_internal.read_options('spatial_gait', struct(), varargin);
  tavik_internal.spatial_check('spatial_gait', walker);
  if ~isempty(x0)
    x0 = tavik_internal.walker_state('spatial_gait', walker, x0, 'reduced', 'x0');
  end
  e = engine_options(opts, 'Progress', false);
  if ~isempty(x0)
    g = tavik_walk('fixedpoint', 'spatial', walker.params, x0, e);
  else
    g = from_planar_gait(walker, e);
  end
  g.records = [];
  if g.converged
    g.records = walk_steps(walker, g.q, 2, opts, 'KeepTrajectory', true, 'Loop', 'engine');
  else
    warning('spatial_gait:notConverged', 'spatial_gait: not converged: %s (%s)', g.reason, ...
            g.detail);
  end
end

function g = from_planar_gait(walker, e)
  p = walker.params;
  % make walk's guess at L = 1 m, g = 9.81 m/s^2; other legs swing at their own pace
  pace = sqrt(p.g / p.l / 9.81);
  legs = planar_walker('M', p.M, 'Mp', p.Mp, 'g', p.g, 'L', p.l, 'slope', p.slope);
  planar = tavik_walk('fixedpoint', 'planar', legs.params, [-0.27; 1.09 * pace; 0.38 * pace], e);
  if ~planar.converged
    error('spatial_gait: no planar gait of these legs on this slope to start from (%s): give x0', ...
          planar.reason);
  end
  x = planar.x;
  guess = [0; x(1); 0; x(2); x(3) - x(2)];
  g = tavik_walk('fixedpoint', 'spatial', p, guess, e);
  if g.converged
    return;
  end
  % the width followed out from 0, each gait the guess of the next (as tavik.spatial_gait)
  for k = 0:4
    at = setfield(p, 'w', p.w * k / 4);
    g = tavik_walk('fixedpoint', 'spatial', at, guess, e);
    if ~g.converged
      break;
    end
    guess = g.x;
  end
end

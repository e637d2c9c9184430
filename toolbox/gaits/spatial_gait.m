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
%           with [], the engine starts from the long-step planar gait of the
%           same legs on the same ramp (planar_walker with L = l; no roll,
%           w = 0) and follows the width out from 0 to the walker's own in
%           steps of 0.01 m (tavik_walk('fixedpoint', 'spatial', params, [])).
%           Of the planar walker's two gaits on a ramp (nearly the same half
%           angle) the long step has no real eigenvalue above +1, the short
%           step one; the short step is the start only when no long step is
%           found.
%   opts    a walk_options record, a partial struct of its fields, or
%           name/value pairs: RelTol, AbsTol, NewtonTol, MaxNewton, ...
%
%   Fields of g (those of tavik_walk('fixedpoint', 'spatial', ...)):
%     converged, reason   'converged', or why not
%     x, q        the gait's reduced and full post-impact state; w its width
%     residual    max |S P(x) - x|; iterations (Newton's)
%     J           dP/dx at x (5-by-5)
%     eigs        the Floquet multipliers (of S dP), ascending real part
%     modes       'pitch', 'roll' or 'mixed' for each: from a guess, by the
%                 share of its eigenvector in roll and roll rate (roll_weight):
%                 roll above 2/3, pitch below 1/3, mixed between; without a
%                 guess, carried along w from w = 0, where roll and pitch
%                 decouple, each multiplier keeping the mode of the one it
%                 continues (a complex pair of a roll and a pitch one: mixed)
%     eigs_two_step   of the two-step cycle (the multipliers squared)
%     spectral_radius, roll_radius, pitch_radius   max |multiplier| of
%                 all, of the roll modes, of the pitch modes (a mixed mode
%                 counts in both roll_radius and pitch_radius)
%     stable, stability   'stable', 'unstable (|λ| = 11.8)' or 'not converged'
%     period      of one step (the cycle takes two), step_length, speed,
%                 half_angle
%     branch      where the gait was found: 'from the guess', or e.g. 'the
%                 long-step planar gait (period 0.7253 s) followed out in w';
%                 planar_period that planar gait's period (NaN from a guess)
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
  g = tavik_internal.call_engine('spatial_gait', 'fixedpoint', 'spatial', walker.params, x0, e);
  if isempty(x0) && ~g.converged && isnan(g.planar_period)
    error('spatial_gait: %s (%s): give x0', g.detail, g.reason);
  end
  g.records = [];
  if g.converged
    g.records = walk_steps(walker, g.q, 2, opts, 'KeepTrajectory', true, 'Loop', 'engine');
  else
    warning('spatial_gait:notConverged', 'spatial_gait: not converged: %s (%s)', g.reason, ...
            g.detail);
  end
end


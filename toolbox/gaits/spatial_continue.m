function r = spatial_continue(walker, parameter, range, varargin)
% SPATIAL_CONTINUE  The spatial walker's gait followed along its hip width, slope or mass ratio.
%
%   r = spatial_continue(walker, parameter, [from, to, step])
%   r = spatial_continue(walker, parameter, [from, to, step], x0)
%   r = spatial_continue(..., opts)   or (..., name, value, ...)
%
%   Follows the symmetric gait of spatial_gait (P(x) = S x) from `from` to
%   `to` on the native engine (tavik_walk 'continue') by pseudo-arclength
%   steps of at most |step| (at least MinStep, by default |step|/1024),
%   through folds, the last landing on `to`, with its Floquet multipliers,
%   their modes (pitch, roll, mixed: each point's those of the point before, as
%   its multipliers continue them), and every change of stability between the
%   points, located to ParamTol and named by the mode that crosses. The
%   points are the steps taken, in order along the branch (after a fold
%   the values run back); with 'OnRange', true the gaits at the range's
%   own values, at every pass of the branch through each.
%
%   walker     the spatial walker record (spatial_walker) on a ramp; every
%              parameter but the one varied is the record's own
%   parameter  'w' (hip width, m), 'slope' (rad) or 'Mp/M' (the hip-to-leg
%              mass ratio, the leg mass M kept)
%   x0         the reduced post-impact guess of the gait at `from` ([roll;
%              stance angle; roll rate; stance rate; inter-leg rate]); without
%              it, or with [], spatial_gait finds the gait there from the
%              planar gait
%   opts       a walk_options record, a partial struct of its fields, or
%              name/value pairs: tolerances, NewtonTol, ParamTol, Progress
%              (the engine's progress lines, true by default), SaveTo (where
%              Ctrl-C saves the branch so far)
%
%   Fields of r (tavik_walk's): parameter, reason ('completed' or why the
%   branch ended), detail, values (1-by-n), x (5-by-n), period, half_angle,
%   residual, converged, stable (1-by-n), eigs (5-by-n multipliers), modes
%   (5-by-n, 'pitch', 'roll' or 'mixed'), roll_weight, spectral_radius,
%   roll_radius, pitch_radius (1-by-n; a mixed mode in both), bifurcations
%   (kind, mode, name such as 'period doubling of the roll mode', value,
%   direction: 'loses stability', 'gains stability', or on a gait unstable
%   on both sides e.g. 'a pitch multiplier passes -1 (the gait stays
%   unstable: roll |λ| 12.7)'; x, eigs), stats.
%   Needs the native engine (make plugins).
%
%   Example: r = spatial_continue(spatial_walker('slope', 3 * pi / 180), 'w', [0, 0.2, 0.01]);
%            plot(r.values, r.roll_radius)

% SPDX-License-Identifier: BSD-3-Clause

  x0 = [];
  if ~isempty(varargin) && ~ischar(varargin{1}) && ~isstruct(varargin{1})
    x0 = varargin{1};
    varargin = varargin(2:end);
  end
  opts = tavik_internal.read_options('spatial_continue', struct('Progress', true), varargin);
  tavik_internal.walker_check('spatial_continue', walker);
  if ~ischar(parameter) || ~any(strcmp(parameter, {'w', 'slope', 'Mp/M'}))
    shown = '(not text)';
    if ischar(parameter)
      shown = sprintf('''%s''', parameter);
    end
    error('spatial_continue: the parameter to vary must be ''w'', ''slope'' or ''Mp/M'', not %s', ...
          shown);
  end
  if ~isnumeric(range) || ~isreal(range) || numel(range) ~= 3 || any(~isfinite(range)) || ...
     range(3) == 0
    error('spatial_continue: the range must be [from, to, step], finite, the step not zero');
  end
  start = walker;
  switch parameter
    case 'Mp/M'
      start.params.Mp = range(1) * walker.params.M;
    otherwise
      start.params.(parameter) = range(1);
  end
  tavik_internal.spatial_check('spatial_continue', start);
  if isempty(x0)
    g = spatial_gait(start, [], opts, 'Progress', false);
    if ~g.converged
      error('spatial_continue: no gait at %s = %g to start from (%s): give x0', parameter, ...
            range(1), g.reason);
    end
    x0 = g.x;
  else
    x0 = tavik_internal.walker_state('spatial_continue', walker, x0, 'reduced', 'x0');
  end
  r = tavik_internal.call_engine('spatial_continue', 'continue', 'spatial', walker.params, parameter, range(:)', x0, ...
                 engine_options(opts));
end

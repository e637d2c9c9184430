function c = spatial_controller(walker, varargin)
% SPATIAL_CONTROLLER  Foot placement that keeps the spatial walker upright: an LQR on the step width.
%
%   c = spatial_controller(walker)
%   c = spatial_controller(walker, x0, Q, R)
%   c = spatial_controller(..., opts)   or (..., name, value, ...)
%
%   The passive spatial walker rolls over: its gait's roll mode grows step
%   by step. Choosing the hip width of each step, where the swing foot is
%   put down sideways, from the state just after heel strike can hold it.
%   The engine (tavik_walk 'lqr') linearises the step map at the gait in
%   the state and in the step width, x_{k+1} - x* = J (x_k - x*) + Jw (w_k -
%   w*), on the state mirrored onto the gait's side (A = S J, B = S Jw), and
%   designs the discrete-time LQR gain K of the Riccati equation: each
%   step's width is w_k = sigma_k (w* + K (z_k - x*)), z_k the mirrored
%   post-impact state, sigma_k the sign of the gait's width on step k.
%
%   walker  the spatial walker record (spatial_walker) on a ramp; its w is
%           the gait's width w*
%   x0      the reduced post-impact guess of the gait (5 elements); without
%           it, or with [], spatial_gait finds it from the planar gait
%   Q       5-by-5 symmetric positive semidefinite weight on z - x*, or a
%           5-vector (its diagonal); [] for eye(5)
%   R       positive weight on the width change (m^-2); [] for 1
%   opts    a walk_options record, a partial struct of its fields, or
%           name/value pairs: tolerances, NewtonTol, MaxNewton
%
%   Fields of c (tavik_walk's; controlled_walk and roll_basin take c as it
%   is): converged, reason, detail, x (the gait x*), q, w (w*), period, J,
%   Jw (dP/dw), A, B, Q, R, K (1-by-5), X (the Riccati solution),
%   riccati_residual, riccati_iterations, eigs_open and modes (the gait's
%   multipliers), eigs_closed (of A + B K), closed_radius, stable_closed,
%   controllable (every multiplier with |λ| >= 1 reachable through B) and
%   uncontrollable (the unstable multipliers B cannot reach), stats.
%   Needs the native engine (make plugins).
%
%   Example: walker = spatial_walker('slope', 3 * pi / 180);
%            c = spatial_controller(walker);
%            c.K, abs(c.eigs_closed)

% SPDX-License-Identifier: BSD-3-Clause

  given = {[], [], []};
  k = 1;
  while k <= numel(varargin) && k <= 3 && ~ischar(varargin{k}) && ~isstruct(varargin{k})
    given{k} = varargin{k};
    k = k + 1;
  end
  varargin = varargin(k:end);
  [x0, Q, R] = given{:};
  opts = tavik_internal.read_options('spatial_controller', struct(), varargin);
  tavik_internal.spatial_check('spatial_controller', walker);
  if isempty(x0)
    g = spatial_gait(walker, [], opts);
    if ~g.converged
      error('spatial_controller: the gait was not found (%s): give x0', g.reason);
    end
    x0 = g.x;
  else
    x0 = tavik_internal.walker_state('spatial_controller', walker, x0, 'reduced', 'x0');
  end
  c = tavik_internal.call_engine('spatial_controller', 'lqr', 'spatial', walker.params, x0, Q, R, engine_options(opts, 'Progress', false));
end

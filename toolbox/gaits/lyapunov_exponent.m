function l = lyapunov_exponent(walker, x0, nsteps, varargin)
% LYAPUNOV_EXPONENT  Largest Lyapunov exponent of the planar walker's walk: chaos or a long period.
%
%   l = lyapunov_exponent(walker, x0, nsteps)
%   l = lyapunov_exponent(walker, x0, [transient nsteps])
%   l = lyapunov_exponent(..., opts)   or (..., name, value, ...)
%
%   Walks transient steps from the reduced post-impact state x0 (none
%   when only nsteps is given), then nsteps steps (at least 16) carrying a
%   tangent vector through the step maps' Jacobians, normalised after
%   every step: the mean logarithm of its growth is the largest exponent
%   of the step map. Negative on a stable gait of period k (log of its
%   spectral radius, per k steps), positive on a chaotic attractor. On the
%   native engine (tavik_walk 'lyapunov').
%
%   Fields of l: per_step, per_step_error (standard error from up to 16
%   equal blocks of steps), per_second, per_second_error, transient,
%   steps, blocks, time (s walked while measuring), x (the last state),
%   reason ('completed' or why the walker stopped), detail, stats.
%   Needs the native engine (make plugins).

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('lyapunov_exponent', struct(), varargin);
  tavik_internal.walker_check('lyapunov_exponent', walker, 'planar');
  tavik_internal.require_plugin('lyapunov_exponent', 'tavik_walk');
  x0 = tavik_internal.walker_state('lyapunov_exponent', walker, x0, 'reduced', 'x0');
  l = tavik_internal.call_engine('lyapunov_exponent', 'lyapunov', walker.kind, walker.params, x0, nsteps, engine_options(opts));
end

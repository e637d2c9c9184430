function g = periodic_gait(walker, X0, k, varargin)
% PERIODIC_GAIT  Period-k gait of the planar walker: k steps that repeat, by multiple shooting.
%
%   g = periodic_gait(walker, X0, k)
%   g = periodic_gait(..., opts)   or (..., name, value, ...)
%
%   Newton's method on all k steps of the cycle at once (one unknown
%   post-impact state per step, P(x_i) = x_{i+1}), with the step maps'
%   variational Jacobians, on the native engine (tavik_walk 'periodic').
%   Finds unstable cycles as well as stable ones.
%
%   walker   the planar walker record (planar_walker)
%   X0       3-by-k guesses of the k reduced post-impact states [stance
%            angle; stance rate; swing rate], or one column, whose step-map
%            iterates give the others (e.g. a state of a walk that settled)
%   k        the period in steps, 1 to 256
%   opts     a walk_options record, a partial struct of its fields, or
%            name/value pairs: tolerances, NewtonTol, MaxNewton, PeriodTol
%
%   Fields of g: converged, reason, period, least_period (1 when Newton
%   found the period-one gait instead), x (3-by-k), eigs (multipliers:
%   the eigenvalues of the product of the k steps' Jacobians, found from
%   the Jacobians without forming it, so that the small ones are not lost
%   to rounding; the real ones real), eig_errors (3-by-1: each
%   multiplier's relative error, estimated to first order for Jacobians
%   known to RelTol of their size; Inf where none could be made),
%   monodromy, J, step_time, half_angle, step_length (1-by-k),
%   cycle_time, residual, iterations, spectral_radius, stable, stability,
%   detail, stats.
%   Needs the native engine (make plugins).

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('periodic_gait', struct(), varargin);
  tavik_internal.walker_check('periodic_gait', walker, 'planar');
  tavik_internal.require_plugin('periodic_gait', 'tavik_walk');
  g = tavik_internal.call_engine('periodic_gait', 'periodic', walker.kind, walker.params, X0, k, engine_options(opts));
end

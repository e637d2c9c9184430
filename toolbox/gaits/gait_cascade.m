function c = gait_cascade(walker, parameter, range, X0, doublings, varargin)
% GAIT_CASCADE  The planar walker's period-doubling cascade, branch by branch, in one call.
%
%   c = gait_cascade(walker, parameter, [from to step], X0, doublings)
%   c = gait_cascade(..., opts)   or (..., name, value, ...)
%
%   From the gait X0 at from, follows the branch of gaits towards to until
%   a multiplier passes -1, locates that period doubling to ParamTol
%   (1e-9), starts the branch of twice the period there (along the
%   eigenvector of the multiplier -1) and follows it to its own doubling,
%   and so on, up to doublings doublings; every branch is also followed
%   on past its doubling, unstable, to the end of the range. Branches are
%   followed in pseudo-arclength steps (past their folds; a step landing
%   on another orbit is refused and halved). Works for
%   any parameter continue_gait takes, in either direction of travel.
%   On the native engine (tavik_walk 'cascade').
%
%   walker     the planar walker record (planar_walker)
%   parameter  'slope' (rad), 'Mp/M', 'L' or 'c' (see walker_with)
%   range      [from to step]: step is the first branch's; each next
%              branch takes a quarter of its parent's
%   X0         the gait at from: one reduced post-impact state for the
%              period-one gait, or the k columns of a period-k gait
%   doublings  how many doublings to find, 1 to 12
%   opts       a walk_options record, a partial struct of its fields, or
%              name/value pairs: tolerances, NewtonTol, ParamTol, Progress
%
%   Fields of c: parameter, reason, detail, doublings (where each period
%   doubles), ratios (of successive spacings: Feigenbaum's 4.669 in the
%   limit), gaits (the gait at each doubling, fields as periodic_gait),
%   branches (period, starts_at, values, half_angle (k-by-n), eigs,
%   spectral_radius, stable: draw them with plot_bifurcation's
%   'Branches'; unresolved, the sign changes of a stability test not
%   reported because the crossing multiplier could not be told from
%   rounding, with unresolved_from and unresolved_why), bifurcations
%   (every change of stability on every branch: period, kind, value,
%   direction, gait, eigs), evaluations, stats.
%   Needs the native engine (make plugins).

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('gait_cascade', struct(), varargin);
  tavik_internal.walker_check('gait_cascade', walker, 'planar');
  tavik_internal.require_plugin('gait_cascade', 'tavik_walk');
  c = tavik_internal.call_engine('gait_cascade', 'cascade', walker.kind, walker.params, parameter, range, X0, doublings, ...
                 engine_options(opts));
end

function b = doubling_boundary(walker, first, first_range, second, second_range, x0, varargin)
% DOUBLING_BOUNDARY  Where the planar walker's gait period-doubles, followed in two parameters.
%
%   b = doubling_boundary(walker, first, [from to step], second, [from to step], x0)
%   b = doubling_boundary(..., opts)   or (..., name, value, ...)
%
%   The curve in the plane of the parameters first and second where the
%   period-one gait has an eigenvalue -1, on the native engine (tavik_walk
%   'boundary'; bifurcation_curve follows folds and Neimark-Sacker points
%   too). Its first point is located along first (its range [from to step]
%   searched from its start, to ParamTol, 1e-9) at second's from; from
%   there the curve is followed by pseudo-arclength continuation in the
%   gait and both parameters, so that it may turn in either of them, until
%   second reaches an end of its range, exactly there: its to, or its from
%   where the curve turns back. Every step along the curve is at most
%   |step| of second's range (first counting as |second's step / first's
%   step| per unit), at least MinStep (by default a 1024th of it); the points lie where
%   the steps fell, not on second's grid.
%
%   walker   the planar walker record (planar_walker or planar_ab_walker):
%            every parameter but the two followed is the record's own
%   first, second   'slope' (rad), 'Mp/M' (hip-to-leg mass ratio, M
%            kept), 'L' (m) or 'c' (see walker_with); for planar_ab_walker
%            'a/L' (where the leg mass sits) in place of 'c'
%   x0       reduced post-impact guess of the gait at (first's from,
%            second's from): [stance angle; stance rate; swing rate]
%   opts     a walk_options record, a partial struct of its fields, or
%            name/value pairs: tolerances, NewtonTol, ParamTol, SaveTo,
%            Progress (the engine's progress lines, with the time left, on
%            runs of more than a second; false for none), ...
%
%   Fields of b, one element or column per point in the order along the
%   curve: first, second (the names), kind ('period doubling'), values
%   (second's values), at (first's values; NaN where the first point was
%   not found), found, x (the gait there), eigs, period, gaits, reason
%   ('completed' or why the curve ended), detail, stats. Needs the native
%   engine (make plugins).

% SPDX-License-Identifier: BSD-3-Clause

  b = tavik_internal.two_parameter_curve('doubling_boundary', {'boundary'}, walker, first, ...
                                         first_range, second, second_range, x0, varargin);
end

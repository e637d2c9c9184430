function b = bifurcation_curve(walker, kind, first, first_range, second, second_range, x0, varargin)
% BIFURCATION_CURVE  A fold, period-doubling or Neimark-Sacker curve of the gait in two parameters.
%
%   b = bifurcation_curve(walker, kind, first, [from to step], second, [from to step], x0)
%   b = bifurcation_curve(..., opts)   or (..., name, value, ...)
%
%   The curve in the plane of the parameters first and second where the
%   period-one gait has a bifurcation of this kind, on the native engine
%   (tavik_walk 'curve'): 'fold' (a real eigenvalue +1: the gait meets
%   another and ends), 'period doubling' (-1; doubling_boundary) or
%   'Neimark-Sacker' (a complex pair on the unit circle). Its first point is
%   located along first (its range searched from its start, to ParamTol)
%   at second's from; then the curve is followed by pseudo-arclength
%   continuation in the gait and both parameters, so that it may turn in
%   either, until second reaches an end of its range exactly (its to, or
%   its from where the curve turns back). Each step along the curve is at
%   most |step| of second's range (first counting as |second's step /
%   first's step| per unit), at least MinStep (by default a 1024th of it). A
%   Neimark-Sacker curve ends where its pair of eigenvalues turns real.
%
%   walker   the planar walker record (planar_walker or planar_ab_walker)
%   first, second, x0   as for doubling_boundary
%   opts     a walk_options record, a partial struct of its fields, or
%            name/value pairs, as for doubling_boundary
%
%   Fields of b: as doubling_boundary's, kind the curve's.
%
%   Example: the fold of the planar_ab walker with its leg mass near the hip
%     w = planar_ab_walker('a', 0.9);
%     b = bifurcation_curve(w, 'fold', 'slope', [0.0524 0.3 0.002], 'a/L', ...
%                           [0.9 0.95 0.01], [-0.271; 1.092; 0.377]);
%     plot(b.values, b.at * 180 / pi)   % the slope where the gait ends against a/L

% SPDX-License-Identifier: BSD-3-Clause

  b = tavik_internal.two_parameter_curve('bifurcation_curve', {'curve', kind}, walker, first, ...
                                         first_range, second, second_range, x0, varargin);
end

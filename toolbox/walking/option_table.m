function [t, parameters] = option_table()
% OPTION_TABLE  Every option of the walking library and of the engine, one element each.
%
%   t = option_table() is a struct array with the fields name, kind ('real', 'whole',
%   'logical', 'switch', 'path' or 'library': read by the library's own loop only),
%   default (the engine's), range (of a whole number), record ('always': a field of every
%   walk_options record, 'given': only when given), record_default (its value in
%   walk_options), to_engine (engine_options passes it on) and help (one line).
%
%   [t, parameters] = option_table() also gives the walkers' parameters, one element each
%   in the order of the plug-ins' globals, with the fields walker ('planar', 'spatial' or
%   'planar_ab'), name, default (the engine's), help and unit: planar_walker,
%   spatial_walker and planar_ab_walker read them here, and the figures' axes their units.
%
%   Written by tools/write_option_table.m (make interface) from the engine's tables,
%   engine/interface.h, which tavik_walk('options') and tavik_walk('parameters') return:
%   change those tables, not this file.

% SPDX-License-Identifier: BSD-3-Clause
  rows = {
    'RelTol', 'real', 1e-11, [], 'always', 1e-11, true, 'relative tolerance of the swing integration';
    'AbsTol', 'real', 1e-12, [], 'always', 1e-12, true, 'absolute tolerance of the swing integration';
    'GuardTol', 'real', 1e-13, [], 'always', 1e-10, false, 'a located contact has |guard| <= GuardTol leg lengths';
    'MinAhead', 'real', 0.02, [], 'always', 0.02, true, 'heel strike needs the swing foot this far ahead of the stance foot (leg lengths)';
    'MaxTime', 'real', 4, [], 'always', 4, true, 'a swing without heel strike ends after this long (s)';
    'RollLimit', 'real', 0.5, [], 'always', 0.5, true, 'the spatial walker has rolled over beyond this roll (rad)';
    'KeepTrajectory', 'library', [], [], 'always', false, false, 'walking library: keep the swing trajectory of every step';
    'FDStep', 'library', [], [], 'always', 1e-6, false, 'walking library: central-difference step of the step map''s Jacobian';
    'NewtonTol', 'real', 1e-11, [], 'always', 1e-11, true, 'fixed-point residual max|P(x) - x| to reach';
    'MaxNewton', 'whole', 12, [0 1000], 'always', 12, true, 'Newton iterations at most';
    'Verbose', 'library', [], [], 'always', false, false, 'walking library: print progress';
    'OnStep', 'library', [], [], 'always', [], false, 'walking library: function called as OnStep(k, st) after every step of walk_steps';
    'Loop', 'library', [], [], 'always', '', false, 'walking library: ''engine'', ''ode45'' or '''' (the engine when it is built)';
    'Threads', 'whole', 0, [0 1024], 'always', 0, true, 'worker threads of a batch; 0 = every core';
    'MaxSteps', 'whole', 512, [0 100000000], 'given', [], true, 'steps of a walk, sweep point or basin cell at most';
    'Block', 'whole', 32, [1 64], 'given', [], true, 'sweep: steps per block; two equal blocks end the walk';
    'RepeatTol', 'real', 1e-07, [], 'given', [], true, 'sweep: blocks repeat when their half angles agree to this (rad)';
    'PeriodTol', 'real', 1e-05, [], 'given', [], true, 'sweep: half angles closer than this count as one (rad)';
    'SettleTol', 'real', 1e-08, [], 'given', [], true, 'basin: a reduced state this close to the gait has reached it';
    'ParamTol', 'real', 1e-09, [], 'given', [], true, 'continuation: bifurcations located to this width of the parameter';
    'MinStep', 'real', 0, [], 'given', [], true, 'continuation: the smallest step along the branch (0: the range''s step / 1024)';
    'OnRange', 'logical', false, [], 'given', [], true, 'continuation: the gaits at the range''s values rather than at the steps taken';
    'MaxSolverSteps', 'whole', 200000, [1 1000000000], 'given', [], true, 'integrator steps of one swing at most';
    'LyapunovSteps', 'whole', 0, [0 100000000], 'given', [], true, 'sweep: steps after the walk that measure the largest Lyapunov exponent (0 none, else >= 16)';
    'ChainTol', 'real', 0.05, [], 'given', [], true, 'chain: adequate when the mesh''s refinement (twice the nodes, the same explorers) moves the mean steps by at most this share';
    'ChainRefine', 'whole', 0, [0 8], 'given', [], true, 'chain: refinements of a mesh that is not adequate at most (each doubles the nodes, and the explorers too where they are short)';
    'Progress', 'switch', true, [], 'given', [], false, 'progress lines: true/false, or ''lines'' or ''terminal''';
    'ProgressInterval', 'real', 1, [], 'given', [], true, 'seconds between progress lines';
    'SaveTo', 'path', '', [], 'given', [], false, 'a file where an interrupted run saves the work done so far ('''' none)';
    'Model', 'library', [], [], 'given', [], false, 'walking library: the planar model of the old call forms (a handle or a name)';
    'Workers', 'library', [], [], 'given', [], false, 'walking library: processes (ode45 loop) or threads (engine) of walk_sweep';
    'Gait', 'library', [], [], 'given', [], false, 'walking library: basin, a guess of the period-one gait'
  };
  t = cell2struct(rows, {'name', 'kind', 'default', 'range', 'record', 'record_default', ...
                            'to_engine', 'help'}, 2)';
  if nargout > 1
    rows = {
      'planar', 'M', 5, 'mass of each leg, at mid-leg (kg)', 'kg';
      'planar', 'Mp', 10, 'hip mass (kg)', 'kg';
      'planar', 'g', 9.81, 'gravitational acceleration (m/s^2)', 'm/s^2';
      'planar', 'L', 1, 'leg length (m)', 'm';
      'planar', 'alpha', 0, 'angle subtracted from slope (rad)', 'rad';
      'planar', 'slope', 0.05235987755982988, 'ramp angle (rad), 3 degrees', 'rad';
      'planar', 'c', 0.5, 'damping of the auxiliary rate q4', '1/s';
      'spatial', 'M', 5, 'mass of each leg, at mid-leg (kg)', 'kg';
      'spatial', 'Mp', 10, 'hip mass, at the middle of the hip bar (kg)', 'kg';
      'spatial', 'g', 9.81, 'gravitational acceleration (m/s^2)', 'm/s^2';
      'spatial', 'l', 1, 'leg length, foot to hip (m)', 'm';
      'spatial', 'slope', 0, 'ramp angle (rad), descending along the walker''s fore-aft axis; 0: level ground', 'rad';
      'spatial', 'w', 0.1, 'signed hip width (m), negated by every heel strike', 'm';
      'planar_ab', 'M', 5, 'mass of each leg, at distance a from its foot (kg)', 'kg';
      'planar_ab', 'Mp', 10, 'hip mass (kg)', 'kg';
      'planar_ab', 'g', 9.81, 'gravitational acceleration (m/s^2)', 'm/s^2';
      'planar_ab', 'L', 1, 'leg length, foot to hip (m)', 'm';
      'planar_ab', 'a', 0.5, 'leg mass from the foot, at most L (b = L - a from the hip); a = L needs I > 0 (m)', 'm';
      'planar_ab', 'I', 0, 'each leg''s moment of inertia about its mass (kg m^2)', 'kg m^2';
      'planar_ab', 'slope', 0.05235987755982988, 'slope angle, 3 degrees; positive: the walker walks downhill (rad)', 'rad'
    };
    parameters = cell2struct(rows, {'walker', 'name', 'default', 'help', 'unit'}, 2)';
  end
end

function [opts, known] = walk_options(varargin)
% WALK_OPTIONS  Settings of the walking library and the engine, with name/value overrides.
%
%   opts = walk_options()                     defaults of the walking loop
%   opts = walk_options('RelTol', 1e-8)       one setting changed
%   opts = walk_options(opts, 'MaxTime', 2)   change an existing record
%   opts = walk_options(struct('MaxSteps', 64))   a partial record
%
%   One vocabulary for every function of the library and for the native
%   engine tavik_walk: every function that takes options takes this record,
%   a partial struct of its fields (the missing ones take that function's
%   defaults), or the same as name/value pairs. A name outside this list is
%   an error everywhere ("unknown option"), so a misspelt one never passes
%   silently.
%
%   The walking loop's settings (always in the record):
%   RelTol, AbsTol  integration tolerances of the swing phase (1e-11,
%                   1e-12); tight, so that the step map is smooth to ~1e-11
%   GuardTol        a refined contact has |guard| below this (1e-10; the
%                   engine locates every contact to 1e-13 leg lengths)
%   MinAhead        a guard zero counts as heel strike only with the swing
%                   foot at least this far ahead of the stance foot, in
%                   leg lengths (0.02); this excludes the foot scuff while
%                   the legs cross
%   MaxTime         a step without heel strike ends after this long (4 s)
%   RollLimit       the spatial walker has rolled over beyond this roll
%                   (0.5 rad)
%   KeepTrajectory  keep the swing trajectory of every step (false)
%   FDStep          central-difference step of the step-map Jacobian (1e-6)
%   NewtonTol       fixed-point residual to reach (1e-11)
%   MaxNewton       Newton iterations at most (12)
%   Verbose         print progress (false)
%   OnStep          function called as OnStep(k, st) after every step of
%                   walk_steps, e.g. to print a table line ([])
%   Loop            which loop walks the plug-ins' walkers: 'engine' (the
%                   native engine tavik_walk), 'ode45' (this library's own
%                   loop) or '' (the engine when it is built, unless the
%                   environment variable TAVIK_LOOP is 'ode45'); ('')
%   Threads         worker threads of the engine's batches, 0 = every core
%                   (0)
%
%   Settings of batches and of the engine, in the record only when given
%   (each function that reads one has its own default, in its help):
%   MaxSteps        steps of a walk, a sweep value or a basin cell
%   Block, RepeatTol, PeriodTol   sweep: steps per block, the tolerance
%                   of two blocks repeating, of two angles being distinct
%   SettleTol       basin: a start this near the gait has reached it
%   ParamTol        continuation: bifurcations located to this width
%   MaxSolverSteps  integrator steps of one swing at most (engine)
%   Progress        progress lines: true/false, or for walk_sweep's own
%                   lines 'terminal' (one line rewritten in place) or
%                   'lines' (whole lines, for a log)
%   ProgressInterval  seconds between progress lines (engine)
%   SaveTo          a file where the engine saves the work done so far
%                   when a long run is interrupted (Ctrl-C); '' none
%   Model           the planar model for the old call forms of
%                   sweep_slope, continue_gait, walk_sweep, grid_gait
%                   that take no walker record (a handle or a name)
%   Workers         processes (ode45 loop) or threads (engine) of walk_sweep
%   Gait            basin: a guess of the period-one gait
%
%   With the engine, the contact is located to |guard| <= 1e-13 leg
%   lengths whatever GuardTol says, and FDStep is not used: the Jacobian
%   comes from the variational equations.
%
%   LyapunovSteps   sweep: steps walked after each value's walk that
%                   measure the largest Lyapunov exponent (engine)
%
%   [opts, known] = walk_options(...) also gives the names of every option.
%   option_table() lists them all with their kinds, defaults, ranges and
%   one line of help, as the engine describes them (tavik_walk('options')).
%
%   What the results' words mean ("heel strike", "fell", "rolled over",
%   "no contact", "settled", "stable"): see help walk_step, help sweep_slope and help
%   find_fixed_point.

% SPDX-License-Identifier: BSD-3-Clause

  % the record and every name, from the engine's table of options (option_table), read once
  persistent base every_name
  if isempty(base)
    table = option_table();
    always = table(strcmp({table.record}, 'always'));
    base = cell2struct({always.record_default}', {always.name}', 1);
    every_name = {table.name};
  end
  opts = base;
  known = every_name;
  args = varargin;
  if ~isempty(args) && isstruct(args{1})
    given = args{1};
    args = args(2:end);
    names = fieldnames(given);
    unknown = find(~isfield(cell2struct(cell(numel(known), 1), known, 1), names), 1);
    if ~isempty(unknown)
      error('walk_options: unknown option ''%s''%s', names{unknown}, tavik_internal.option_hint(names{unknown}, known));
    end
    for k = 1:numel(names)
      opts.(names{k}) = given.(names{k});
    end
  end
  if mod(numel(args), 2) ~= 0
    error('walk_options: expected name/value pairs');
  end
  for k = 1:2:numel(args)
    if ~ischar(args{k}) || ~any(strcmp(args{k}, known))
      if ~ischar(args{k})
        error('walk_options: expected name/value pairs');
      end
      error('walk_options: unknown option ''%s''%s', args{k}, tavik_internal.option_hint(args{k}, known));
    end
    opts.(args{k}) = args{k + 1};
  end
end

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
%   The walking loop's settings (always in the record), defaults in brackets:
%   RelTol            relative tolerance of the swing integration [1e-11]
%   AbsTol            absolute tolerance of the swing integration [1e-12]
%   GuardTol          a located contact has |guard| <= GuardTol leg lengths
%                     [1e-10]
%   MinAhead          heel strike needs the swing foot this far ahead of the
%                     stance foot (leg lengths) [0.02]
%   MaxTime           a swing without heel strike ends after this long (s) [4]
%   RollLimit         the spatial walker has rolled over beyond this roll
%                     (rad) [0.5]
%   KeepTrajectory    walking library: keep the swing trajectory of every step
%                     [false]
%   FDStep            walking library: central-difference step of the step
%                     map's Jacobian [1e-6]
%   NewtonTol         fixed-point residual max|P(x) - x| to reach [1e-11]
%   MaxNewton         Newton iterations at most [12]
%   Verbose           walking library: print progress [false]
%   OnStep            walking library: function called as OnStep(k, st) after
%                     every step of walk_steps [[]]
%   Loop              walking library: 'engine', 'ode45' or '' (the engine
%                     when it is built) ['']
%   Threads           worker threads of a batch; 0 = every core [0]
%
%   Settings of batches and of the engine, in the record only when given
%   (each function that reads one has its own default, in its help):
%   MaxSteps          steps of a walk, sweep point or basin cell at most
%   Block             sweep: steps per block; two equal blocks end the walk
%   RepeatTol         sweep: blocks repeat when their half angles agree to
%                     this (rad)
%   PeriodTol         sweep: half angles closer than this count as one (rad)
%   SettleTol         basin: a reduced state this close to the gait has
%                     reached it
%   ParamTol          continuation: bifurcations located to this width of the
%                     parameter
%   MinStep           continuation: the smallest step along the branch (0: the
%                     range's step / 1024)
%   OnRange           continuation: the gaits at the range's values rather
%                     than at the steps taken
%   MaxSolverSteps    integrator steps of one swing at most
%   LyapunovSteps     sweep: steps after the walk that measure the largest
%                     Lyapunov exponent (0 none, else >= 16)
%   ChainTol          chain: adequate when the mesh's refinement (twice the
%                     nodes, the same explorers) moves the mean steps by at
%                     most this share
%   ChainRefine       chain: refinements of a mesh that is not adequate at
%                     most (each doubles the nodes, and the explorers too
%                     where they are short)
%   Progress          progress lines: true/false, or 'lines' or 'terminal'
%   ProgressInterval  seconds between progress lines
%   SaveTo            a file where an interrupted run saves the work done so
%                     far ('' none)
%   Model             walking library: the planar model of the old call forms
%                     (a handle or a name)
%   Workers           walking library: processes (ode45 loop) or threads
%                     (engine) of walk_sweep
%   Gait              walking library: basin, a guess of the period-one gait
%
%   The tolerances of the swing are tight so that the step map is smooth to
%   ~1e-11; MinAhead excludes the foot scuff while the legs cross. An empty
%   Loop takes the environment variable TAVIK_LOOP ('ode45' or 'engine'),
%   and the engine when that is empty too and the engine is built.
%   Progress 'terminal' rewrites walk_sweep's line in place, 'lines' prints
%   whole lines (for a log). SaveTo is written when a long run of the engine
%   is interrupted (Ctrl-C).
%
%   With the engine, the contact is located to |guard| <= 1e-13 leg
%   lengths whatever GuardTol says, and FDStep is not used: the Jacobian
%   comes from the variational equations.
%
%   [opts, known] = walk_options(...) also gives the names of every option.
%   option_table() lists them all with their kinds, defaults, ranges and
%   one line of help, as the engine describes them (tavik_walk('options')).
%
%   What the results' words mean ("heel strike", "fell", "rolled over",
%   "no contact", "settled", "stable"): see help walk_step, help sweep_slope and help
%   find_fixed_point.

% SPDX-License-Identifier: BSD-3-Clause
% The two lists of options in the help are written from the engine's table of options by
% tools/write_option_table.m (make interface); the rest of the help is this file's own.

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

function e = engine_options(opts, varargin)
% ENGINE_OPTIONS  The settings of an options record that the native engine reads.
%
%   e = engine_options(opts) copies from a walk_options record (or a
%   partial struct of its fields) the fields the engine reads.
%
%   The numbers the engine reads (those option_table marks to_engine):
%   RelTol, AbsTol, MinAhead, MaxTime, RollLimit, NewtonTol, MaxNewton,
%   Threads, MaxSteps, Block, RepeatTol, PeriodTol, SettleTol, ParamTol,
%   MinStep, OnRange, MaxSolverSteps, LyapunovSteps, ChainTol,
%   ChainRefine, ProgressInterval.
%
%   Progress too (true or false; walk_sweep's 'terminal' and 'lines' count
%   as true) and SaveTo (when not empty). Empty fields are left out, so the
%   engine takes its own default. GuardTol is left out: the engine locates
%   every contact to 1e-13 leg lengths. e = engine_options(opts, name,
%   value, ...) adds or overrides fields.

% SPDX-License-Identifier: BSD-3-Clause

  % the engine's numbers that the library's record passes on, from the table of options
  persistent shared
  if isempty(shared)
    table = option_table();
    shared = {table([table.to_engine] & ismember({table.kind}, {'real', 'whole', 'logical'})).name};
  end
  e = struct();
  for k = 1:numel(shared)
    if isfield(opts, shared{k}) && ~isempty(opts.(shared{k}))
      e.(shared{k}) = opts.(shared{k});
    end
  end
  if isfield(opts, 'Progress') && ~isempty(opts.Progress)
    if ischar(opts.Progress)
      e.Progress = true;   % walk_sweep's 'terminal' or 'lines': the engine's lines are whole
    else
      e.Progress = logical(opts.Progress);
    end
  end
  if isfield(opts, 'SaveTo') && ~isempty(opts.SaveTo)
    e.SaveTo = opts.SaveTo;
  end
  for k = 1:2:numel(varargin)
    e.(varargin{k}) = varargin{k + 1};
  end
end

function e = engine_options(opts, varargin)
% ENGINE_OPTIONS  The settings of an options record that the native engine reads.
%
%   e = engine_options(opts) copies from a walk_options record (or the
%   options of sweep_slope, basin_cells) the fields the engine shares with
%   the ode45 loop: RelTol, AbsTol, MinAhead, MaxTime, RollLimit,
%   NewtonTol, MaxNewton, Threads, MaxSteps, Block, RepeatTol.
%   GuardTol is left out: the engine locates every contact to 1e-13 leg
%   lengths. e = engine_options(opts, name, value, ...) adds or overrides
%   fields.

  shared = {'RelTol', 'AbsTol', 'MinAhead', 'MaxTime', 'RollLimit', 'NewtonTol', ...
            'MaxNewton', 'Threads', 'MaxSteps', 'Block', 'RepeatTol'};
  e = struct();
  for k = 1:numel(shared)
    if isfield(opts, shared{k}) && ~isempty(opts.(shared{k}))
      e.(shared{k}) = opts.(shared{k});
    end
  end
  for k = 1:2:numel(varargin)
    e.(varargin{k}) = varargin{k + 1};
  end
end

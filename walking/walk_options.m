function opts = walk_options(varargin)
% WALK_OPTIONS  Settings of the walking loop, with name/value overrides.
%
%   opts = walk_options()                     defaults
%   opts = walk_options('RelTol', 1e-8)       one setting changed
%   opts = walk_options(opts, 'MaxTime', 2)   change an existing record
%
%   RelTol, AbsTol  ode45 tolerances of the swing phase (1e-11, 1e-12);
%                   tight, so that the step map is smooth to ~1e-11
%   GuardTol        a refined contact has |guard| below this (1e-10)
%   MinAhead        a guard zero counts as heel strike only with the swing
%                   foot at least this far ahead of the stance foot, in
%                   leg lengths (0.02); this excludes the foot scuff while
%                   the legs cross
%   MaxTime         a step without heel strike ends after this long (4 s)
%   RollLimit       the spatial walker has fallen beyond this roll (0.5 rad)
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
%   With the engine, the contact is located to |guard| <= 1e-13 leg
%   lengths whatever GuardTol says, and FDStep is not used: the Jacobian
%   comes from the variational equations.

  opts = struct('RelTol', 1e-11, 'AbsTol', 1e-12, 'GuardTol', 1e-10, ...
                'MinAhead', 0.02, 'MaxTime', 4, 'RollLimit', 0.5, ...
                'KeepTrajectory', false, 'FDStep', 1e-6, ...
                'NewtonTol', 1e-11, 'MaxNewton', 12, 'Verbose', false, ...
                'OnStep', [], 'Loop', '', 'Threads', 0);
  args = varargin;
  if ~isempty(args) && isstruct(args{1})
    given = args{1};
    args = args(2:end);
    names = fieldnames(given);
    for k = 1:numel(names)
      opts.(names{k}) = given.(names{k});
    end
  end
  if mod(numel(args), 2) ~= 0
    error('walk_options: expected name/value pairs');
  end
  for k = 1:2:numel(args)
    if ~isfield(opts, args{k})
      error('walk_options: unknown option ''%s''', args{k});
    end
    opts.(args{k}) = args{k + 1};
  end
end

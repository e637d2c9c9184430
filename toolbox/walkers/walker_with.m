function walker = walker_with(walker, parameter, value, caller)
% WALKER_WITH  The planar walker with one of the parameters a continuation varies set.
%
%   walker = walker_with(walker, parameter, value) for parameter 'slope'
%   (rad), 'Mp/M' (the hip-to-leg mass ratio: Mp = value * M, the leg mass
%   M kept), 'L' (leg length, m) or 'c' (damping of the aux rate): the
%   parameters the engine's continuation and sweep vary. The other
%   parameters are the record's own. The result is checked as the
%   constructors check it (walker_check); messages start with caller
%   (walker_with when not given).

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 4
    caller = 'walker_with';
  end
  switch parameter
    case 'slope'
      walker.params.slope = value;
    case 'Mp/M'
      walker.params.Mp = value * walker.params.M;
    case 'L'
      walker.params.L = value;
      walker.leg = value;
    case 'c'
      walker.params.c = value;
    otherwise
      if ~ischar(parameter)
        parameter = class(parameter);
      end
      error('%s: the parameter to vary must be ''slope'', ''Mp/M'', ''L'' or ''c'', not ''%s''', ...
            caller, parameter);
  end
  tavik_internal.walker_check(caller, walker);
end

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
  ab = isfield(walker, 'kind') && strcmp(walker.kind, 'planar_ab');
  if ab && ischar(parameter) && any(strcmp(parameter, {'slope', 'Mp/M', 'L', 'a/L'}))
    if strcmp(parameter, 'L')
      walker.params.a = walker.params.a * value / walker.params.L;   % a/L kept, as the engine's
    elseif strcmp(parameter, 'a/L')
      walker.params.a = value * walker.params.L;
      tavik_internal.walker_check(caller, walker);
      return;
    end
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
      if ab
        unknown(caller, parameter, ab);
      end
      walker.params.c = value;
    otherwise
      unknown(caller, parameter, ab);
  end
  tavik_internal.walker_check(caller, walker);
end

function unknown(caller, parameter, ab)
  if ~ischar(parameter)
    parameter = class(parameter);
  end
  if ab
    error(['%s: the parameter of the planar_ab walker to vary must be ''slope'', ''Mp/M'', ''L'' ' ...
           'or ''a/L'', not ''%s'''], caller, parameter);
  end
  error('%s: the parameter to vary must be ''slope'', ''Mp/M'', ''L'' or ''c'', not ''%s''', ...
        caller, parameter);
end

function out = tavik2_peer(varargin)
% TAVIK2_PEER  Planar compass-gait walker on a slope, in plain MATLAB.
%
%   dq = tavik2_peer(q)            state derivative (flag 's')
%   dq = tavik2_peer(t, q)         the same, as ode45 calls it
%   y  = tavik2_peer(q, flag)      flag 's' (5x1), 'i' impact (5x1), 'g' guard
%   y  = tavik2_peer(t, q, flag)
%
%   State q = [stance angle; swing angle; stance rate; swing rate; aux rate].
%   Leg angles are measured from the ramp normal z, positive toward +x, the
%   direction in which the ramp descends. Parameters are read from the
%   globals M Mp g L alpha slope c on every call; gravity is tilted by
%   phi = slope - alpha.
%
%   The same call forms and results as the tavik2 plug-in, so either can be
%   handed to the walking loop. Unlike the plug-in it does not set
%   invalidResults; a call it cannot resolve raises an error.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin == 0
    error('tavik2_peer:usage', ...
          'tavik2_peer: call as (q), (t, q), (q, flag) or (t, q, flag)');
  end

  % parameters: read afresh on every call, never create a missing one
  p = read_params();

  % the first 5-by-1 or 1-by-5 input is the state
  k = 0;
  for j = 1:nargin
    s = size(varargin{j});
    if numel(s) == 2 && ((s(1) == 5 && s(2) == 1) || (s(1) == 1 && s(2) == 5))
      k = j;
      break;
    end
  end
  if k == 0
    error('tavik2_peer:state', ...
          'tavik2_peer: no input is a 5-element state vector');
  end
  q = double(varargin{k}(:));

  % the flag counts only right after the state and last among the inputs
  flag = 's';
  if k + 1 == nargin && ischar(varargin{nargin}) && ~isempty(varargin{nargin})
    flag = varargin{nargin}(1);
  end

  phi = p.slope - p.alpha;
  M = p.M; Mp = p.Mp; g = p.g; L = p.L;
  d = q(1) - q(2);
  % D = -det(H) * 16 / (M L^4)
  D = -3*M - 4*Mp + 2*M*cos(2*d);

  switch flag
    case 's'
      % H * [dq2; dq3] = [f1; f2], solved in closed form
      a0 = 2*(-2*g*(M + Mp)*sin(phi + q(1)) ...
              + L*M*(2*cos(d)*q(3)^2 - q(4)^2)*sin(d) ...
              + g*M*sin(phi - q(1) + 2*q(2))) / (L*D);
      a1 = (2*L*(5*M + 4*Mp)*q(3)^2*sin(d) - 2*L*M*q(4)^2*sin(2*d) ...
            - 2*g*(3*M + 2*Mp)*sin(phi + 2*q(1) - q(2)) ...
            + 4*g*(M + Mp)*sin(phi + q(2))) / (L*D);
      % aux rate decays as -c q4 / J, J the roll inertia about the stance foot
      J8 = (6*M + 4*Mp)*L*L + ((5*M + 4*Mp)*cos(2*q(1)) ...
           - 8*M*cos(q(1))*cos(q(2)) + M*cos(2*q(2)))*L*L;
      out = [q(3); q(4); a0; a1; -8*p.c*q(5)/J8];
    case 'i'
      % angular momentum about the new stance foot and, for the old stance
      % leg, about the hip, conserved; then the legs exchange roles
      r0 = (-2*(M + 2*Mp)*cos(d)*q(3) + M*q(4)) / D;
      r1 = ((M - 4*(M + Mp)*cos(2*d))*q(3) + 2*M*cos(d)*q(4)) / D;
      out = [q(2); q(1); r0; r1; q(5)];
    case 'g'
      % swing-foot height above the ramp
      out = L*(cos(q(1)) - cos(q(2)));
    otherwise
      error('tavik2_peer:flag', ...
            'tavik2_peer: the flag must be ''s'', ''i'' or ''g''');
  end
end

function p = read_params()
  names = {'M', 'Mp', 'g', 'L', 'alpha', 'slope', 'c'};
  have = who('global');
  for j = 1:numel(names)
    if ~any(strcmp(have, names{j}))
      error('tavik2_peer:globals', ...
            'tavik2_peer: global variable %s is not defined', names{j});
    end
  end
  global M Mp g L alpha slope c
  vals = {M, Mp, g, L, alpha, slope, c};
  for j = 1:numel(names)
    if isempty(vals{j})
      error('tavik2_peer:globals', ...
            'tavik2_peer: global variable %s is empty', names{j});
    end
    p.(names{j}) = double(vals{j}(1));
  end
end

function out = tavik3_peer(varargin)
% TAVIK3_PEER  Spatial compass-gait walker that can roll, in plain MATLAB.
%
%   dq = tavik3_peer(q)            state derivative (flag 's')
%   dq = tavik3_peer(t, q)         the same, as ode45 calls it
%   y  = tavik3_peer(q, flag)      flag 's', 'i' impact map, 'g' guard
%   y  = tavik3_peer(t, q, flag)
%
%   State q = [roll; stance angle; inter-leg angle; their three rates].
%   Parameters are read from the globals M Mp g l slope w on every call
%   (slope must exist but the ground is level). Every result is 6x1; the
%   guard, the swing-foot height, fills all six rows. The impact map
%   returns the state of the laterally mirrored walker, whose next step is
%   evaluated with w negated.
%
%   The same call forms and results as the tavik3 plug-in, assembled as
%   3x3 linear systems and solved with backslash.

% SPDX-License-Identifier: BSD-3-Clause

  % locate the state: input 1, else input 2, by six rows or six columns
  n = nargin;
  flag = 's';
  if n >= 1 && is_state(varargin{1})
    q = varargin{1};
    if n == 2
      if ~ischar(varargin{2})
        error('tavik3_peer:flag', ...
              'tavik3_peer: after the state vector the flag must be ''s'', ''i'' or ''g''');
      end
      flag = first_char(varargin{2});
    elseif n ~= 1
      error('tavik3_peer:usage', ...
            'tavik3_peer: with the state first, at most 2 inputs');
    end
  elseif n >= 2 && is_state(varargin{2})
    q = varargin{2};
    if n == 3
      if ~ischar(varargin{3})
        error('tavik3_peer:flag', ...
              'tavik3_peer: the third input must be the flag ''s'', ''i'' or ''g''');
      end
      flag = first_char(varargin{3});
    elseif n ~= 2
      error('tavik3_peer:usage', ...
            'tavik3_peer: with the state second, at most 3 inputs');
    end
  else
    error('tavik3_peer:state', ...
          'tavik3_peer: the state vector must be the 1st or the 2nd input');
  end
  if numel(q) < 6
    error('tavik3_peer:state', 'tavik3_peer: the state vector has fewer than six elements');
  end
  q = double(q(1:6));
  q = q(:);

  p = read_params();
  if ~any(flag == 'sig')
    fprintf('\n Bad inputs! Calculating equations of state by default. \n');
    flag = 's';
  end

  switch flag
    case 's'
      [D, f] = swing_system(q, p);
      out = [q(4:6); D \ f];
    case 'i'
      out = impact(q, p);
    case 'g'
      % swing-foot height above the ground through the stance foot
      G = 2*p.l*cos(q(1))*sin(q(3)*0.5)*sin(q(2) + q(3)*0.5) - p.w*sin(q(1));
      out = G * ones(6, 1);
  end
end

function tf = is_state(x)
  tf = size(x, 1) == 6 || size(x, 2) == 6;
end

function ch = first_char(s)
  if isempty(s)
    ch = 's';
  else
    ch = char(bitand(double(s(1)), 255));
  end
end

function p = read_params()
  names = {'M', 'Mp', 'g', 'l', 'slope', 'w'};
  have = who('global');
  if ~all(ismember(names, have))
    error('tavik3_peer:globals', ...
          'tavik3_peer: the global workspace must contain M, Mp, g, l, slope and w');
  end
  global M Mp g l slope w
  vals = {M, Mp, g, l, slope, w};
  for j = 1:numel(names)
    if isempty(vals{j})
      error('tavik3_peer:globals', 'tavik3_peer: global variable %s is empty', names{j});
    end
    p.(names{j}) = double(vals{j}(1));
  end
end

function [D, f] = swing_system(q, p)
  % Lagrange's equations D * a = f, with the inter-leg row per unit leg mass
  M = p.M; Mp = p.Mp; g = p.g; l = p.l; w = p.w;
  s0 = sin(q(1)); c0 = cos(q(1));
  s1 = sin(q(2)); c1 = cos(q(2));
  s2 = sin(q(3)); c2 = cos(q(3));
  s12 = sin(q(2) + q(3)); c12 = cos(q(2) + q(3));
  r = q(4); u = q(5); v = q(6);
  % swing-leg mass in walker coordinates
  xb = l*(s1 - s12/2);
  zb = l*(c1 - c12/2);
  % roll inertia D00 and its partial derivatives
  D00 = (M + Mp/4)*w^2 + (M/4 + Mp)*l^2*c1^2 + M*zb^2;
  E1 = -(M/2 + 2*Mp)*l^2*s1*c1 - 2*M*xb*zb;
  E2 = M*l*zb*s12;
  D01 = (w*l/2)*((2*M + Mp)*s1 - M*s12);
  D02 = -(M*w*l/2)*s12;
  D11 = (Mp + 3*M/2 - M*c2)*l^2;
  D12 = (M*l^2/4)*(1 - 2*c2);
  f0 = -r*(E1*u + E2*v) - (w*l/2)*((2*M + Mp)*c1*u^2 - M*c12*(u + v)^2) ...
       + g*l*s0*((3*M/2 + Mp)*c1 - (M/2)*c12) + g*w*c0*(M + Mp/2);
  f1 = (E1/2)*r^2 - (M*l^2/2)*s2*(2*u*v + v^2) ...
       + g*l*c0*((3*M/2 + Mp)*s1 - (M/2)*s12);
  % third row divided by M, so that massless legs stay regular
  f2 = (l*zb/2)*s12*r^2 + (l^2/2)*s2*u^2 - (g*l/2)*c0*s12;
  D = [D00, D01, D02;
       D01, D11, D12;
       -(w*l/2)*s12, (l^2/4)*(1 - 2*c2), l^2/4];
  f = [f0; f1; f2];
end

function out = impact(q, p)
  % plastic heel strike: roll, pitch and trailing-leg angular momenta
  % conserved, A * r = B * v, with the trailing-leg row per unit leg mass
  M = p.M; Mp = p.Mp; l = p.l; w = p.w;
  s1 = sin(q(2)); c1 = cos(q(2));
  c2 = cos(q(3));
  s12 = sin(q(2) + q(3)); c12 = cos(q(2) + q(3));
  A = [w^2*(M + Mp/4) + l^2*(M/4 + Mp)*c12^2 + M*l^2*(c12 - c1/2)^2, ...
         (w*l/2)*(M*s1 - (2*M + Mp)*s12), (M*w*l/2)*s1;
       (w*l/2)*(M*s1 - (2*M + Mp)*s12), l^2*(Mp + 3*M/2 - M*c2), ...
         (M*l^2/4)*(1 - 2*c2);
       (w*l/2)*s1, (l^2/4)*(1 - 2*c2), l^2/4];
  B = [(M + Mp)*l^2*c1*c12 - (M*l^2/4)*(c1^2 + c12^2) - Mp*w^2/4, ...
         -(w*l/2)*(M + Mp)*s1, 0;
       (w*l/2)*(M + Mp)*s12, l^2*((M + Mp)*c2 - M/2), -M*l^2/4;
       0, -l^2/4, 0];
  rates = A \ (B * q(4:6));
  out = [q(1); q(2) + q(3); -q(3); rates];
end

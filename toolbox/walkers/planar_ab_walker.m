function walker = planar_ab_walker(varargin)
% PLANAR_AB_WALKER  Describe the planar walker with its legs' mass at any point.
%
%   walker = planar_ab_walker()                 5 kg legs at mid-leg, 10 kg hip, 1 m, 3 deg
%   walker = planar_ab_walker('a', 0.3, 'I', 0.01, 'slope', 4*pi/180)
%
%   The planar compass gait with each leg's point mass M at distance a
%   from its foot and b = L - a from the hip, with the leg's moment of
%   inertia I about that mass, and a point mass Mp at the hip. At a = L/2,
%   I = 0 it is the planar walker (planar_walker) without damping.
%
%   Name/value pairs override the parameters M, Mp, g, L, a, I, slope,
%   whose defaults are the engine's (tavik_walk('parameters')). Every
%   parameter must be a finite real number, and slope an angle in radians
%   of at most 30 degrees (pi/6) either way.
%
%   The walker has no model plug-in: it walks on the native engine only
%   (tavik_walk), through walk_step, walk_steps, find_fixed_point,
%   step_jacobian, continue_gait, periodic_gait, gait_cascade and
%   lyapunov_exponent; the ode45 loop (Loop 'ode45') is an error that says
%   so.
%
%   State q = [stance angle; swing angle; stance rate; swing rate].
%   Leg angles are measured from the ramp normal, positive down the ramp.

% SPDX-License-Identifier: BSD-3-Clause

  walker.kind = 'planar_ab';
  walker.model = 'tavik_walk';
  walker.nstate = 4;
  walker.params = tavik_internal.walker_defaults('planar_ab');
  if mod(numel(varargin), 2) ~= 0
    error('planar_ab_walker: expected name/value pairs');
  end
  for k = 1:2:numel(varargin)
    name = varargin{k};
    if ~ischar(name) || ~isfield(walker.params, name)
      error('planar_ab_walker: unknown parameter ''%s''', num2str(name));
    end
    walker.params.(name) = varargin{k + 1};
  end
  tavik_internal.walker_check('planar_ab_walker', walker);
  walker.leg = walker.params.L;
  % the gait's post-impact state is fixed by (stance angle, stance rate,
  % swing rate): at heel strike the legs are mirrored
  walker.reduce = @(q) [q(1); q(3); q(4)];
  walker.expand = @(x) [x(1); -x(1); x(2); x(3)];
end

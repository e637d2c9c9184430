function [T, V] = walker_energy(walker, q)
% WALKER_ENERGY  Kinetic and potential energy of a walker state.
%
%   [T, V] = walker_energy(walker, q) with the parameters of the walker
%   record; the spatial walker's energy is taken with its hip width w,
%   which changes sign at every heel strike (the next walker of walk_step).
%   V is measured from the stance foot: it jumps at an impact by the
%   change of datum, never by the collision itself.
%
%   The same formulas as the models' own (computePlanarEnergy in
%   models/planar/planar_model.cpp, computeSpatialRampEnergy in
%   engine/spatial_ramp_model.cpp), which the engine uses: the walking
%   loop on ode45 and the .m peer models walk without the engine, so the
%   library keeps this Octave form of them.

% SPDX-License-Identifier: BSD-3-Clause

  q = q(:);
  switch walker.kind
    case 'planar'
      [M, Mp, g, L] = deal(walker.params.M, walker.params.Mp, walker.params.g, walker.params.L);
      % gravity is tilted by the slope less alpha
      phi = walker.params.slope - walker.params.alpha;
      d = q(1) - q(2);
      % T = 1/2 [q2 q3] H [q2; q3]
      H = [L^2*(5*M/4 + Mp), -(M*L^2/2)*cos(d);
           -(M*L^2/2)*cos(d), M*L^2/4];
      v = q(3:4);
      T = 0.5 * v' * H * v;
      % gravity tilted by phi toward the downhill direction
      V = g*L*((3*M/2 + Mp)*cos(q(1) + phi) - (M/2)*cos(q(2) + phi));
    case 'spatial'
      [M, Mp, g, l, w] = deal(walker.params.M, walker.params.Mp, walker.params.g, ...
                              walker.params.l, walker.params.w);
      s1 = sin(q(2)); c1 = cos(q(2)); c2 = cos(q(3));
      s12 = sin(q(2) + q(3)); c12 = cos(q(2) + q(3));
      zb = l*(c1 - c12/2);
      % T = 1/2 v' D v with D the mass matrix of roll, stance, inter-leg
      D00 = (M + Mp/4)*w^2 + (M/4 + Mp)*l^2*c1^2 + M*zb^2;
      D01 = (w*l/2)*((2*M + Mp)*s1 - M*s12);
      D02 = -(M*w*l/2)*s12;
      D11 = (Mp + 3*M/2 - M*c2)*l^2;
      D12 = (M*l^2/4)*(1 - 2*c2);
      D22 = M*l^2/4;
      D = [D00, D01, D02; D01, D11, D12; D02, D12, D22];
      v = q(4:6);
      T = 0.5 * v' * D * v;
      % in the ramp's frame (slope 0: level ground): the height against g cos(slope), the
      % fore-aft x (untouched by the roll) against the downhill g sin(slope)
      gz = g*cos(walker.params.slope); gx = g*sin(walker.params.slope);
      V = gz*l*cos(q(1))*((3*M/2 + Mp)*c1 - (M/2)*c12) ...
          - gz*w*sin(q(1))*(M + Mp/2) - gx*l*((3*M/2 + Mp)*s1 - (M/2)*s12);
    otherwise
      error('walker_energy: unknown walker kind ''%s''', walker.kind);
  end
end

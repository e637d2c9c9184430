function x = swing_foot_ahead(walker, q)
% SWING_FOOT_AHEAD  Fore-aft position of the swing foot relative to the stance foot.
%
%   x = swing_foot_ahead(walker, q) is positive when the swing foot is
%   ahead, in the walking direction (down the ramp for the planar walker,
%   forward along the walker's x axis for the spatial one), with the leg
%   length of the walker record.

% SPDX-License-Identifier: BSD-3-Clause

  switch walker.kind
    case 'planar'
      L = walker.params.L;
      % hip at L (sin q0, cos q0); swing foot at hip - L (sin q1, cos q1)
      x = L * (sin(q(1)) - sin(q(2)));
    case 'spatial'
      l = walker.params.l;
      % swing foot at l sin q1 - l sin(q1 + q2) along the walker's x axis
      x = l * (sin(q(2)) - sin(q(2) + q(3)));
    otherwise
      error('swing_foot_ahead: unknown walker kind ''%s''', walker.kind);
  end
end

function planar_globals(slope_angle)
% Defines the planar walker's globals: masses 5 and 10, unit legs, on the given slope.

% SPDX-License-Identifier: BSD-3-Clause
  if nargin < 1
    slope_angle = 0.05;
  end
  global M Mp g L alpha slope c
  M = 5; Mp = 10; g = 9.81; L = 1; alpha = 0; slope = slope_angle; c = 0.5;
end

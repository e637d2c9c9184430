function spatial_globals(hip_width)
% Defines the spatial walker's globals: masses 5 and 10, unit legs, hip width 0.1 by default.

% SPDX-License-Identifier: BSD-3-Clause
  if nargin < 1
    hip_width = 0.1;
  end
  global M Mp g l slope w
  M = 5; Mp = 10; g = 9.81; l = 1; slope = 0; w = hip_width;
end

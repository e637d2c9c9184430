function [model2, model3, note] = walking_models()
% WALKING_MODELS  Handles of the planar and spatial models the walking loop uses.
%
%   [model2, model3, note] = walking_models() gives the tavik2 and tavik3
%   plug-ins when they are on the path, and otherwise the plain-MATLAB
%   peers tavik2_peer and tavik3_peer (adding bench/peers to the path if
%   needed). note says which.

% SPDX-License-Identifier: BSD-3-Clause

  if exist('tavik2', 'file') == 3 && exist('tavik3', 'file') == 3
    model2 = @tavik2;
    model3 = @tavik3;
    note = sprintf('plug-ins %s, %s', which('tavik2'), which('tavik3'));
    return;
  end
  if ~exist('tavik2_peer', 'file')
    addpath(fullfile(tavik_internal.repository_root(), 'bench', 'peers'));
  end
  model2 = @tavik2_peer;
  model3 = @tavik3_peer;
  note = 'plug-ins not found on the path: using the plain-MATLAB peers (slower)';
end

function require_plugin(caller, name)
% REQUIRE_PLUGIN  Stop with the way to build them when a plug-in is not on the path.
%
%   require_plugin(caller, name) for name 'tavik2', 'tavik3' or
%   'tavik_walk' raises "CALLER: the NAME plug-in is not on the path: run
%   make plugins and addpath build/mex" unless the compiled plug-in is
%   found. The one place that says how to get them, for every function of
%   the library that needs one (walker_check, the engine-only functions).

% SPDX-License-Identifier: BSD-3-Clause

  if exist(name, 'file') ~= 3
    error('%s: the %s plug-in is not on the path: run make plugins and addpath build/mex', ...
          caller, name);
  end
end

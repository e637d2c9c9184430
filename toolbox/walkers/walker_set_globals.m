function walker_set_globals(walker)
% WALKER_SET_GLOBALS  Write a walker's parameters into the globals its model reads.
%
%   walker_set_globals(walker) declares and assigns every field of
%   walker.params (M Mp g L alpha slope c, or M Mp g l slope w) as a
%   global variable, which is where the plug-ins look for them, and leaves
%   them so: for calling a model directly. The walking loop's own entry
%   points set and restore them themselves (walker_use_globals).

% SPDX-License-Identifier: BSD-3-Clause

  names = fieldnames(walker.params);
  for k = 1:numel(names)
    assign_global(names{k}, walker.params.(names{k}));
  end
end

function assign_global(name, value)
  eval(sprintf('global %s; %s = value;', name, name));
end

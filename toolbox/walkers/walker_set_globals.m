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
    check_name(names{k});   % every one before any global is written
  end
  for k = 1:numel(names)
    assign_global(names{k}, walker.params.(names{k}));
  end
end

function assign_global(name, value) %#ok<INUSD>
  % Octave declares a global of a given name only by evaluating text: that text is this one
  % line, with a name that has passed check_name, never the text of a field as it came
  check_name(name);
  eval(sprintf('global %s; %s = value;', name, name));
end

function check_name(name)
  if ~(ischar(name) && isvarname(name) && ~iskeyword(name))
    error(['walker_set_globals: the walker''s parameter ''%s'' is not a variable name: the ', ...
           'model reads each parameter from the global of its name'], name);
  end
end

function restore = walker_use_globals(walker)
% WALKER_USE_GLOBALS  Give the model a walker's parameters for one run; the caller's come back after.
%
%   restore = walker_use_globals(walker) notes the caller's values of the
%   globals the walker's model reads (the fields of walker.params:
%   M Mp g L alpha slope c, or M Mp g l slope w), writes the record's
%   values into them and returns an onCleanup object. When that object
%   is cleared, which happens at the end of the function holding it, also
%   when an error ends it, the caller's values are put back; a global the
%   caller did not have is removed again.
%
%   Every entry point of the walking loop that integrates holds one, so
%   the parameters in the record are the ones a run uses, whatever the
%   globals held before:
%     restore = walker_use_globals(walker); %#ok<NASGU>

% SPDX-License-Identifier: BSD-3-Clause

  names = fieldnames(walker.params);
  for k = 1:numel(names)
    check_name(names{k});   % every one before any global is touched
  end
  existing = who('global');
  saved = struct('name', names, 'existed', false, 'value', []);
  for k = 1:numel(names)
    saved(k).existed = any(strcmp(names{k}, existing));
    if saved(k).existed
      saved(k).value = read_global(names{k});
    end
    write_global(names{k}, walker.params.(names{k}));
  end
  restore = onCleanup(@() put_back(saved));
end

function put_back(saved)
  for k = 1:numel(saved)
    if saved(k).existed
      write_global(saved(k).name, saved(k).value);
    else
      clear('-global', saved(k).name);
    end
  end
end

function value = read_global(name)
  check_name(name);
  eval(sprintf('global %s; value = %s;', name, name));
end

function write_global(name, value) %#ok<INUSD>
  % Octave declares a global of a given name only by evaluating text: that text is this one
  % line, with a name that has passed check_name (a variable name, no keyword), never the text
  % of a field as it came
  check_name(name);
  eval(sprintf('global %s; %s = value;', name, name));
end

function check_name(name)
  if ~(ischar(name) && isvarname(name) && ~iskeyword(name))
    error(['walker_use_globals: the walker''s parameter ''%s'' is not a variable name: the ', ...
           'model reads each parameter from the global of its name'], name);
  end
end

function params = walker_globals(walker)
% WALKER_GLOBALS  The walker's parameters as the globals hold them now.
%
%   params = walker_globals(walker) reads the globals named by the fields
%   of walker.params (M Mp g L alpha slope c, or M Mp g l slope w) into a
%   struct of the same fields: the parameters the plug-ins would read at
%   this moment (for the spatial walker, w as negated by the heel strikes
%   so far). A global that is not set is left empty.

  names = fieldnames(walker.params);
  params = struct();
  for k = 1:numel(names)
    params.(names{k}) = read_global(names{k});
  end
end

function value = read_global(name)
  eval(sprintf('global %s; value = %s;', name, name));
end

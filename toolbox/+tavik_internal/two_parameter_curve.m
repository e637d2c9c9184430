function b = two_parameter_curve(caller, command, walker, first, first_range, second, ...
                                 second_range, x0, args)
% TWO_PARAMETER_CURVE  A curve of bifurcations in two parameters on the engine.
%
%   b = two_parameter_curve(caller, command, walker, first, first_range,
%   second, second_range, x0, args): the checks and the call that
%   doubling_boundary and bifurcation_curve share. command is {'boundary'}
%   or {'curve', kind}, the engine's command and the inputs before the
%   parameters; args the caller's options (a record, a struct or
%   name/value pairs). Messages start with CALLER.

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options(caller, struct(), args);
  tavik_internal.walker_check(caller, walker, 'planar');
  tavik_internal.require_plugin(caller, 'tavik_walk');
  names = {'slope', 'Mp/M', 'L', 'c'};
  if strcmp(walker.kind, 'planar_ab')
    names{end} = 'a/L';   % where its leg mass sits, in place of the damping it has not
  end
  if ~ischar(first) || ~ischar(second) || ~any(strcmp(first, names)) || ~any(strcmp(second, names))
    error('%s: the parameters must be two of %s', caller, strjoin(strcat('''', names, ''''), ', '));
  end
  x0 = tavik_internal.walker_state(caller, walker, x0, 'reduced', 'x0');
  settings = engine_options(opts);   % the engine's progress lines on runs over a second
  b = tavik_internal.call_engine(caller, command{1}, walker.kind, walker.params, command{2:end}, first, first_range, ...
                 second, second_range, x0, settings);
end

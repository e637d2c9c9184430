function r = call_engine(caller, varargin)
% CALL_ENGINE  The engine tavik_walk called for a library function, its messages in that name.
%
%   r = call_engine(caller, command, ...) returns tavik_walk(command, ...). An input the
%   engine rejects raises the engine's text after the name of the library function the user
%   called in place of "tavik_walk: " (periodic_gait(w, x, 257): "periodic_gait: the period k
%   must be ..."): the outermost function of the toolbox's task folders on the call stack
%   (find_fixed_point, not the walk_step it calls), else CALLER. Every library function
%   reaches the engine here; an interrupt (Ctrl-C) and any error with an identifier pass
%   through unchanged.

% SPDX-License-Identifier: BSD-3-Clause

  try
    r = tavik_walk(varargin{:});
  catch err
    prefix = 'tavik_walk: ';
    if ~isempty(err.identifier)
      rethrow(err);
    end
    text = err.message;
    if strncmp(text, prefix, numel(prefix))
      text = text(numel(prefix) + 1:end);
    end
    error(struct('message', [called(caller), ': ', text], 'identifier', ''));
  end
end

function name = called(caller)
  % the outermost library function on the stack: a file of a task folder of the toolbox (not
  % the demos, not these internal functions)
  name = caller;
  root = fileparts(fileparts(mfilename('fullpath')));
  stack = dbstack('-completenames');
  for k = numel(stack):-1:1
    [folder, file] = fileparts(stack(k).file);
    [top, task] = fileparts(folder);
    if strcmp(top, root) && ~any(strcmp(task, {'demos', '+tavik_internal'}))
      name = file;
      return;
    end
  end
end

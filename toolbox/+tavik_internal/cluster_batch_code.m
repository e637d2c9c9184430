function where = cluster_batch_code(args, library)
% CLUSTER_BATCH_CODE  Where a batch's arguments carry code rather than data ('' if nowhere).
%
%   where = cluster_batch_code(args) looks through a batch's calls (args,
%   a cell of argument cells; structs and cells to any depth) for function
%   handles, inline functions and objects: a batch carries data only.
%   where = cluster_batch_code(args, library), library a cell of folders,
%   also requires every field Model that holds text to name a function in
%   one of them (a model is a function of the library given by name, never
%   text that Octave would turn into code, as str2func('@(varargin) ...')
%   does). where names what was found and the call and argument it is in.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 2
    library = {};
  end
  where = '';
  for c = 1:numel(args)
    for a = 1:numel(args{c})
      where = look(args{c}{a}, sprintf('call %d, argument %d', c, a), library);
      if ~isempty(where)
        return;
      end
    end
  end
end

function where = look(x, at, library)
  where = '';
  if isa(x, 'function_handle')
    where = sprintf('a function handle (%s) in %s', func2str(x), at);
  elseif isobject(x) || isa(x, 'inline')
    where = sprintf('an object of class %s in %s', class(x), at);
  elseif isstruct(x)
    for k = 1:numel(x)
      for f = fieldnames(x)'
        v = x(k).(f{1});
        inside = sprintf('%s, field %s', at, f{1});
        if strcmp(f{1}, 'Model') && ~isempty(library) && ischar(v) && ~isempty(v) && ...
           ~is_library_function(v, library)
          where = sprintf('the model ''%s'' in %s, which is not a function of %s', v, inside, ...
                          strjoin(library, ' or '));
        else
          where = look(v, inside, library);
        end
        if ~isempty(where)
          return;
        end
      end
    end
  elseif iscell(x)
    for k = 1:numel(x)
      where = look(x{k}, at, library);
      if ~isempty(where)
        return;
      end
    end
  end
end

function yes = is_library_function(name, library)
  yes = isvarname(name) && any(strcmp(fileparts(which(name)), library));
end

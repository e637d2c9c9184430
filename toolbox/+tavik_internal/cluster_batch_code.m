function where = cluster_batch_code(args, library)
% CLUSTER_BATCH_CODE  Where a batch's arguments carry code rather than data ('' if nowhere).
%
%   where = cluster_batch_code(args) looks through a batch's calls (args,
%   a cell of argument cells; structs and cells to any depth) for function
%   handles, inline functions and objects: a batch carries data only.
%   where = cluster_batch_code(args, library), library a cell of folders,
%   as the node that runs the batch checks it, also requires every model
%   given as text to name a function in one of them: a field Model, or the
%   value after the name Model in a cell (the call's own arguments or any
%   cell inside them, as name/value pairs), the name matched in any case as
%   planar_walker and spatial_walker match it. A model is a function of
%   the library given by name, never text that Octave would turn into code,
%   as str2func('@(varargin) ...') does; and no text anywhere in the batch
%   may start with @, whatever reads it (the client, which knows no
%   library, leaves text to the node, whose check no client can go
%   around). where names what was found and the call and argument it is
%   in.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 2
    library = {};
  end
  where = '';
  for c = 1:numel(args)
    for a = 1:numel(args{c})
      at = sprintf('call %d, argument %d', c, a);
      if a > 1 && ischar(args{c}{a - 1}) && strcmpi(args{c}{a - 1}, 'Model')
        where = pair_model(args{c}{a - 1}, args{c}{a}, at, library);
      end
      if isempty(where)
        where = look(args{c}{a}, at, library);
      end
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
  elseif ischar(x) && ~isempty(library) && is_code_text(x)
    where = sprintf('a text that Octave would turn into code (%s) in %s', shown(x), at);
  elseif isstruct(x)
    for k = 1:numel(x)
      for f = fieldnames(x)'
        v = x(k).(f{1});
        inside = sprintf('%s, field %s', at, f{1});
        where = model_text(f{1}, v, inside, library);
        if isempty(where)
          where = look(v, inside, library);
        end
        if ~isempty(where)
          return;
        end
      end
    end
  elseif iscell(x)
    for k = 1:numel(x)
      if k > 1 && ischar(x{k - 1}) && strcmpi(x{k - 1}, 'Model')
        where = pair_model(x{k - 1}, x{k}, at, library);
      end
      if isempty(where)
        where = look(x{k}, at, library);
      end
      if ~isempty(where)
        return;
      end
    end
  end
end

function where = pair_model(name, value, at, library)
  % the value of a name/value pair whose name (a text) is Model
  where = model_text(name, value, sprintf('%s, the value of the pair %s', at, name), library);
end

function where = model_text(name, v, at, library)
  % a model given as text, under the name Model in any case, must be a function of the library
  where = '';
  if strcmpi(name, 'Model') && ~isempty(library) && ischar(v) && ~isempty(v) && ...
     ~is_library_function(v, library)
    where = sprintf('the model ''%s'' in %s, which is not a function of %s', shown(v), at, ...
                    strjoin(library, ' or '));
  end
end

function yes = is_code_text(x)
  % text that str2func makes a function of: @ first (of a text of several rows str2func reads
  % the first)
  rows = reshape(x, size(x, 1), []);
  yes = false;
  for r = 1:size(rows, 1)
    first = find(~isspace(rows(r, :)), 1);
    if ~isempty(first) && rows(r, first) == '@'
      yes = true;
      return;
    end
  end
end

function s = shown(x)
  if isrow(x)
    s = x;
  else
    s = x(:)';
  end
end

function yes = is_library_function(name, library)
  yes = isvarname(name) && any(strcmp(fileparts(which(name)), library));
end

function [opts, given] = read_options(caller, defaults, args)
% READ_OPTIONS  The options a library function was given, checked and completed.
%
%   opts = read_options(caller, defaults, args) takes what the caller
%   passed as options (args, a cell: empty, a walk_options record or a
%   partial struct of its fields, name/value pairs, or a struct followed
%   by pairs), rejects a name walk_options does not know with the
%   caller's name in the message, and fills the missing fields first
%   from defaults (the function's own, a struct) and then from
%   walk_options(), so that every function reads a complete record.
%   given is the checked record as passed, before filling (for passing on
%   to a function with defaults of its own).

% SPDX-License-Identifier: BSD-3-Clause

  given = struct();
  if ~isempty(args) && (isstruct(args{1}) || isempty(args{1}))
    if isstruct(args{1})
      if numel(args{1}) ~= 1
        error('%s: the options must be one struct (a walk_options record), not a %s struct array', ...
              caller, size_text(args{1}));
      end
      given = args{1};
    end
    args = args(2:end);
  end
  if mod(numel(args), 2) ~= 0 || ~all(cellfun(@ischar, args(1:2:end)))
    error('%s: options come as a walk_options record, a struct of its fields, or name/value pairs', ...
          caller);
  end
  for k = 1:2:numel(args)
    if ~isvarname(args{k})
      error('%s: unknown option ''%s''', caller, args{k});
    end
    given.(args{k}) = args{k + 1};
  end
  [base, known] = walk_options();
  if ~all(isfield(cell2struct(cell(numel(known), 1), known, 1), fieldnames(given)))
    try
      walk_options(given);
    catch err
      % the same message, under the name of the function that was called
      error('%s', strrep(err.message, 'walk_options:', [caller, ':']));
    end
  end
  opts = tavik_internal.with_defaults(tavik_internal.with_defaults(given, defaults), base);
end

function s = size_text(a)
  s = strjoin(arrayfun(@num2str, size(a), 'UniformOutput', false), '-by-');
end

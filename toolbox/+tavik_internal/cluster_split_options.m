function [copts, topts] = cluster_split_options(caller, args, own)
% CLUSTER_SPLIT_OPTIONS  A cluster driver's options: the run's settings and the tasks' options.
%
%   [copts, topts] = cluster_split_options(caller, args, own) reads the
%   options a driver was given (args, a cell of structs and name/value
%   pairs in any order: a cluster_options record, a walk_options record,
%   partial structs of either, pairs of names from both) and sends each
%   name where it belongs: a name of cluster_options to the run (copts, a
%   complete cluster_options record), a name of walk_options or of the
%   driver's own (own, a cell of names) to the tasks (topts, only the
%   fields given). Verbose, a name of both, is the run's, except inside a
%   struct of task options (one holding a name only the tasks know, as a
%   walk_options record does). Any other name is an error naming the
%   caller: "cluster_sweep: unknown option 'Blok' (did you mean 'Block'?)".

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3
    own = {};
  end
  run_names = fieldnames(cluster_options())';
  [~, task_names] = walk_options();
  task_names = [task_names, own];
  copts = struct();
  topts = struct();
  k = 1;
  while k <= numel(args)
    a = args{k};
    if isstruct(a)
      if numel(a) ~= 1
        error('%s: the options must be one struct each, not a struct array', caller);
      end
      names = fieldnames(a)';
      values = struct2cell(a)';
      of_tasks = any(ismember(setdiff(names, run_names), task_names));
      k = k + 1;
    elseif isempty(a) && ~ischar(a)
      k = k + 1;   % [] for "no options", as the old call forms allow
      continue;
    elseif ischar(a) && k < numel(args)
      names = {a};
      values = args(k + 1);
      of_tasks = false;
      k = k + 2;
    else
      error(['%s: options come as structs (cluster_options or walk_options records, or some ', ...
             'of their fields) or name/value pairs'], caller);
    end
    for j = 1:numel(names)
      name = names{j};
      if any(strcmp(name, run_names)) && ~(of_tasks && strcmp(name, 'Verbose'))
        copts.(name) = values{j};
      elseif any(strcmp(name, task_names))
        topts.(name) = values{j};
      else
        error('%s: unknown option ''%s''%s', caller, name, tavik_internal.option_hint(name, [run_names, task_names]));
      end
    end
  end
  copts = cluster_options(copts);
end

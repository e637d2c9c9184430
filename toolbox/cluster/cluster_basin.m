function [b, report] = cluster_basin(hosts, walker, X, varargin)
% CLUSTER_BASIN  Where post-impact starts of the planar walker end up, across machines.
%
%   [b, report] = cluster_basin(hosts, walker, X)
%   [b, report] = cluster_basin(hosts, walker, X, opts, ...)
%   [b, report] = cluster_basin(hosts, params, X, opts, basin_opts, chunk)   (old form)
%
%   hosts       machines reached by ssh (see cluster_run)
%   walker      the planar walker record (planar_walker) or its parameters
%               alone (walker.params); the tasks receive the parameters,
%               plain data, and walk them on the native engine
%   X           3-by-n reduced post-impact starts, as basin_cells takes
%   opts        structs (a cluster_options record, a walk_options record,
%               or some of their fields) and name/value pairs, in any
%               order: names of cluster_options (Results, defaulting to
%               build/cluster/basin_cells_task, PerTask, Slots, ...) set
%               the run; Chunk, the starts per call of basin_cells (64);
%               the others are basin_cells' options, Threads defaulting to
%               1 here, one thread per task, as a machine runs one task per
%               core. A misspelt name is an error
%   The old form takes the run's options, basin_cells' options and the
%   chunk in that order.
%
%   The starts are cut into calls of Chunk columns, each basin_cells on a
%   machine (opts.PerTask calls make one task); b has the fields of
%   basin_cells (outcome, steps, period, grazing, 1-by-n rows, gait and
%   grazed), the same bits as one local basin_cells call over X.

% SPDX-License-Identifier: BSD-3-Clause

  options = varargin;
  chunk = 64;
  if numel(options) == 3 && ~ischar(options{1}) && ~ischar(options{2}) && isnumeric(options{3})
    chunk = options{3};   % the old form's chunk
    options = options(1:2);
  end
  [opts, basin_opts] = tavik_internal.cluster_split_options('cluster_basin', options, {'Chunk'});
  if isfield(basin_opts, 'Chunk')
    chunk = basin_opts.Chunk;
    basin_opts = rmfield(basin_opts, 'Chunk');
  end
  if ~(isnumeric(chunk) && isscalar(chunk) && chunk >= 1 && chunk == fix(chunk))
    error('cluster_basin: Chunk, the starts per call, must be a whole number, 1 or more');
  end
  params = tavik_internal.cluster_walker('cluster_basin', walker);
  job = tavik_internal.cluster_basin_job(params, X, basin_opts, chunk);
  [cells, report] = cluster_run(hosts, job, opts);
  tavik_internal.cluster_failed(report, 'cluster_basin', tavik_internal.results_dir(opts, job));
  parts = [cells{:}];
  b = struct('outcome', [parts.outcome], 'steps', [parts.steps], 'period', [parts.period], ...
             'gait', parts(1).gait);
  % the grazing flags as basin_cells gives them, where the nodes' library gives them too
  if isfield(parts, 'grazing')
    b.grazing = [parts.grazing];
    b.grazed = sum([parts.grazed]);
  end
end

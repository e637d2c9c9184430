function b = basin_cells_task(params, X, opts)
% BASIN_CELLS_TASK  basin_cells for the planar walker given by its parameters alone.
%
%   b = basin_cells_task(params, X, opts) builds the planar walker with the
%   parameters params (the fields of walker.params) and the tavik2 plug-in
%   and returns basin_cells(walker, X, opts): a task of cluster_basin, whose
%   arguments are plain data.

% SPDX-License-Identifier: BSD-3-Clause

  pairs = [fieldnames(params)'; struct2cell(params)'];
  walker = planar_walker(pairs{:});
  b = basin_cells(walker, X, opts);
end

function [params, model] = cluster_walker(caller, walker, model)
% CLUSTER_WALKER  A planar walker as the plain data a task on another machine receives.
%
%   [params, model] = cluster_walker(caller, walker, model): walker is a
%   planar_walker record or its parameters alone (walker.params); params
%   is walker.params (parameters alone as given), model the name of its model (a record's own; for
%   parameters alone the model given, a handle or a name, tavik2 when
%   empty). A task gets these two, never a handle. The walker is checked
%   here, before any machine is asked (messages start with caller).

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3 || isempty(model)
    model = 'tavik2';
  end
  if ~isstruct(walker) || numel(walker) ~= 1
    error('%s: the walker must be a planar_walker record or its parameters (walker.params)', caller);
  end
  params = walker;   % parameters alone go to the tasks as they were given
  if isfield(walker, 'kind')
    model = walker.model;
    params = walker.params;
  else
    pairs = [fieldnames(walker)'; struct2cell(walker)'];
    if ischar(model)
      tavik_internal.check_model_name(caller, model, 'tavik2');
      model = str2func(model);
    end
    try
      walker = planar_walker(pairs{:}, 'Model', model);
    catch err
      error('%s', strrep(err.message, 'planar_walker:', [caller, ':']));
    end
  end
  tavik_internal.walker_check(caller, walker, 'planar');
  if isa(model, 'function_handle')
    model = func2str(model);
  end
  if ~ischar(model) || ~isvarname(model)
    error(['%s: the walker''s model must be a function on the path of every machine, given ', ...
           'by name (as @tavik2), not %s'], caller, model);
  end
end

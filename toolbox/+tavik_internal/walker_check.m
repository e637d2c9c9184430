function walker_check(caller, walker, varargin)
% WALKER_CHECK  Stop before any integration when a walker record cannot be walked.
%
%   walker_check(caller, walker) checks that walker is a record of
%   planar_walker, spatial_walker or planar_ab_walker whose parameters are finite real
%   numbers, and whose slope (and, planar, alpha) is an angle the walker
%   can walk on: at most 30 degrees (pi/6 rad) either way. Angles are in
%   radians; a slope of 2.5 is taken for degrees given by mistake, and the
%   message says so.
%   walker_check(caller, walker, 'planar', 'model') also: 'planar', the
%   function is for the planar walkers only (planar_walker, planar_ab_walker:
%   "planar only"); 'model', the walker's model can be called (the
%   tavik2/tavik3 plug-in on the path, or for planar_ab_walker, which has no
%   plug-in, the engine tavik_walk: otherwise "run make plugins and addpath
%   build/mex"); 'plugin', the function runs the walker's model plug-in
%   itself (its ode45 loop), which planar_ab_walker has not.
%   Every message starts with the caller's name.

% SPDX-License-Identifier: BSD-3-Clause

  if ~isstruct(walker) || numel(walker) ~= 1 || ~all(isfield(walker, {'kind', 'params', 'model'}))
    error(['%s: the walker must be a walker record (planar_walker, spatial_walker or ' ...
           'planar_ab_walker)'], caller);
  end
  if any(strcmp(varargin, 'plugin')) && strcmp(walker.kind, 'planar_ab')
    error(['%s: the planar_ab walker has no model plug-in for the ode45 loop: it walks on the ' ...
           'native engine only (tavik_walk)'], caller);
  end
  if any(strcmp(varargin, 'planar')) && strcmp(walker.kind, 'spatial')
    error(['%s: planar only: the %s walker has no period-one gait in the reduced post-impact ' ...
           'state (use planar_walker; walk_step and walk_steps walk the spatial walker)'], ...
          caller, walker.kind);
  end
  names = fieldnames(walker.params);
  values = struct2cell(walker.params);
  all_numbers = cellfun('isreal', values) & cellfun('prodofsize', values) == 1 & ...
                (cellfun('isclass', values, 'double') | cellfun('isclass', values, 'logical'));
  if all(all_numbers) && all(isfinite([values{:}]))
    names = {};   % every parameter a finite real number: nothing to report
  end
  for k = 1:numel(names)
    v = walker.params.(names{k});
    if ~(isnumeric(v) || islogical(v)) || ~isscalar(v) || ~isreal(v) || ~isfinite(v)
      error('%s: the walker''s parameter %s is %s; every parameter must be a finite real number', ...
            caller, names{k}, value_text(v));
    end
  end
  angles = {'slope'};
  if strcmp(walker.kind, 'planar')
    angles{end + 1} = 'alpha';
  end
  for k = 1:numel(angles)
    if isfield(walker.params, angles{k})
      a = double(walker.params.(angles{k}));
      if abs(a) > pi / 6
        error(['%s: %s = %g rad (%.1f deg) is beyond what the walker can walk on (at most ' ...
               '30 deg, 0.5236 rad); angles are in radians: %g deg is %.6g rad'], caller, ...
              angles{k}, a, a * 180 / pi, a, a * pi / 180);
      end
    end
  end
  if any(strcmp(varargin, 'model'))
    model = walker.model;
    if isa(model, 'function_handle')
      model = func2str(model);
    end
    model = strrep(model, '@', '');
    if any(strcmp(model, {'tavik2', 'tavik3', 'tavik_walk'}))
      tavik_internal.require_plugin(caller, model);
    elseif isvarname(model) && ~exist(model)
      error('%s: the walker''s model %s is not on the path', caller, model);
    end
  end
end

function s = value_text(v)
  if isnumeric(v) && isscalar(v)
    s = num2str(v);
  elseif isnumeric(v) || islogical(v)
    s = sprintf('a %s array', strjoin(arrayfun(@num2str, size(v), 'UniformOutput', false), '-by-'));
  else
    s = sprintf('a %s', class(v));
  end
end

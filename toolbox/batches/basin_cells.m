function b = basin_cells(walker, X, varargin)
% BASIN_CELLS  Where each post-impact start of the planar walker ends up.
%
%   b = basin_cells(walker, X, opts) walks the planar walker (walker.params;
%   the model must be the tavik2 plug-in, given by handle or by name) from
%   every column of the 3-by-n matrix X, reduced post-impact states
%   [stance angle; stance rate; swing rate] as step_map uses, for up to
%   opts.MaxSteps steps (512) on the native engine, on opts.Threads threads
%   (0, every core). The result is the same for any number of threads.
%
%   walker is the planar walker record (planar_walker; only kind, params
%   and model are read). opts: a walk_options record, a partial struct of
%   its fields, or name/value pairs (a name walk_options does not know is
%   an error), all optional: MaxSteps, Threads, RelTol and AbsTol (the
%   engine's and walk_options' defaults: 1e-11, 1e-12; the same basin
%   cell for cell as tavik.basin in Python with its defaults), SettleTol
%   (a start within this of the gait has reached it, 1e-8), Gait (a guess
%   of the period-one gait, refined by Newton's method; [] by default: the
%   walker's own gait, followed from the default walker's, as
%   tavik_walk('fixedpoint', kind, params, []) finds it), Progress
%   (progress lines, false).
%
%   Fields of b, 1-by-n rows:
%     outcome  0 falls, 1 reaches the period-one gait, 2 another attractor,
%              3 undecided within MaxSteps
%     steps    the step at which it fell, or the steps taken to settle
%     period   the attractor's period (1 for the gait), NaN if none
%     grazing  true where some swing of the start's walk grazed: its swing
%              foot went below the ramp at least MinAhead ahead of the
%              stance foot, or touched down and would have left again (see
%              help tavik_walk, Grazing contacts): an outcome that hangs on
%              a near-tangential contact
%   and gait, the fixed point the starts were judged against, and grazed,
%   the number of starts with grazing set.
%
%   A run stopped by Ctrl-C with opts.SaveTo = file saves there, as the
%   variable result, the record so far: the fields above (NaN outcome and
%   steps for the starts not walked), X, walked (how many were), settings
%   (the engine's settings of the run: MaxSteps, RelTol, AbsTol, Gait, ...)
%   and stats (with the tolerances used).

% SPDX-License-Identifier: BSD-3-Clause

  % the integration's defaults are walk_options' (the engine's own), one set everywhere
  base = walk_options();
  defaults = struct('MaxSteps', 512, 'Threads', 0, 'RelTol', base.RelTol, 'AbsTol', base.AbsTol, ...
                    'Gait', [], 'Progress', false);
  opts = tavik_internal.read_options('basin_cells', defaults, varargin);
  if isstruct(walker) && isfield(walker, 'kind') && ~any(strcmp(walker.kind, {'planar', 'planar_ab'}))
    error('basin_cells: basins are drawn for the planar walkers only');
  end
  if isstruct(walker) && all(isfield(walker, {'kind', 'params'})) && ~isfield(walker, 'model')
    walker.model = @tavik2;   % only kind and params are read
  end
  tavik_internal.walker_check('basin_cells', walker, 'planar');
  tavik_internal.require_plugin('basin_cells', 'tavik_walk');
  if size(X, 1) ~= 3
    error('basin_cells: X must be 3-by-n, one reduced post-impact start per column');
  end
  if isfield(walker, 'model') && ~use_engine(walker.model, struct('Loop', 'engine'))
    error('basin_cells: the native engine is needed');
  end
  settings = engine_options(opts, 'Progress', opts.Progress);
  % Ctrl-C with SaveTo: the cells walked so far, with the starts and the settings they were
  % walked with
  used = rmfield_if(settings, {'Progress', 'ProgressInterval', 'SaveTo'});
  used.Gait = opts.Gait(:);
  [settings, saving] = tavik_internal.save_partial_result(settings, @(r) partial_cells(r, X, used));
  r = tavik_internal.call_engine('basin_cells', 'basin', walker.kind, walker.params, X, opts.Gait(:), settings);
  b = struct('outcome', r.outcome, 'steps', r.steps, 'period', r.period, 'gait', r.gait, ...
             'grazing', r.grazing, 'grazed', r.grazed);
end

function b = partial_cells(r, X, settings)
  b = struct('outcome', r.outcome, 'steps', r.steps, 'period', r.period, 'gait', r.gait, ...
             'X', X, 'walked', sum(isfinite(r.outcome)), 'settings', settings, 'stats', r.stats);
  if isfield(r, 'grazing')
    b.grazing = r.grazing;
  end
end

function s = rmfield_if(s, names)
  s = rmfield(s, names(isfield(s, names)));
end

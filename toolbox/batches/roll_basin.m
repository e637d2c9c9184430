function map = roll_basin(walker, rolls, rates, varargin)
% ROLL_BASIN  Where the spatial walker's starts of each roll and roll rate end: on its gait, or over.
%
%   map = roll_basin(walker, rolls, rates)
%   map = roll_basin(walker, rolls, rates, controller)
%   map = roll_basin(..., opts)   or (..., name, value, ...)
%
%   Walks every start of the grid rolls x rates, up to MaxSteps steps, on
%   every core (the native engine, tavik_walk 'basin'). The plane goes
%   through the gait x* of spatial_gait: a start is the gait's post-impact
%   state with its roll from `rolls` (rad) and its roll rate from `rates`
%   (rad/s). Without a controller the walks are passive, and the default
%   walker's roll mode, unstable, takes nearly every start over within a
%   few steps; with one (spatial_controller's result, or a struct with x,
%   w and K) every step's width is chosen by its feedback and the starts
%   are judged against controller.x.
%
%   walker  the spatial walker record (spatial_walker) on a ramp
%   opts    a walk_options record, a partial struct of its fields, or
%           name/value pairs: MaxSteps (512), Threads (0, every core),
%           SettleTol, RollLimit, tolerances, Gait (a guess of the gait for
%           passive walks; spatial_gait's from the planar gait by default),
%           Progress (progress lines, true), SaveTo (where Ctrl-C saves the
%           map so far)
%
%   The same cells, bit for bit, as tavik.roll_basin in Python.
%
%   Fields of map: rolls, rates (the axes, as given), X (5-by-n starts, n =
%   numel(rolls) * numel(rates), rates varying fastest), outcome (0 rolled
%   over or fell, 1 reached the gait, 2 another attractor, 3 undecided
%   within MaxSteps), steps (the step of the roll-over or fall, or the
%   steps taken to settle), rolled (true where the walk ended by rolling
%   over), grazing (numel(rates)-by-numel(rolls), one row per roll rate, as
%   plot_basin draws them), grazed, gait (x*), w, controlled, plane ('roll',
%   for plot_basin), seconds (wall time), stats.
%   A run stopped by Ctrl-C with SaveTo saves there, as the variable
%   result, the map so far (NaN outcome where no start was walked).
%   Needs the native engine (make plugins).
%
%   Example: walker = spatial_walker('slope', 3 * pi / 180);
%            map = roll_basin(walker, linspace(-0.1, 0.1, 41), linspace(-0.6, 0.6, 41), ...
%                             spatial_controller(walker));
%            plot_basin(map, 'roll_basin.png')

% SPDX-License-Identifier: BSD-3-Clause

  controller = [];
  if ~isempty(varargin) && isstruct(varargin{1}) && isfield(varargin{1}, 'K')
    controller = varargin{1};
    varargin = varargin(2:end);
  end
  [opts, given] = tavik_internal.read_options('roll_basin', struct('Progress', true, 'Gait', []), varargin);
  tavik_internal.spatial_check('roll_basin', walker);
  rolls = rolls(:)';
  rates = rates(:)';
  if isempty(rolls) || isempty(rates) || ~isnumeric([rolls, rates]) || ~isreal([rolls, rates]) || ...
     any(~isfinite([rolls, rates]))
    error('roll_basin: the axes must be non-empty vectors of finite values');
  end
  if isempty(controller)
    g = spatial_gait(walker, opts.Gait, opts, 'Progress', false);
    if ~g.converged
      error('roll_basin: the gait was not found (%s)', g.reason);
    end
    gait = g.x;
    judge = g.x;
  else
    if numel(controller) ~= 1 || ~all(isfield(controller, {'x', 'w', 'K'}))
      error(['roll_basin: the controller must be a result of spatial_controller, or a struct ' ...
             'with fields x, w and K']);
    end
    gait = controller.x(:);
    judge = struct('x', controller.x, 'w', controller.w, 'K', controller.K);
  end
  [R, V] = meshgrid(rolls, rates);
  X = repmat(gait, 1, numel(R));
  X(1, :) = R(:)';
  X(3, :) = V(:)';
  e = engine_options(tavik_internal.with_defaults(given, struct('Progress', opts.Progress)));
  clock = tic;
  [e, saving] = tavik_internal.save_partial_result(e, @(b) map_of(b, rolls, rates, X, toc(clock))); %#ok<ASGLU>
  b = tavik_internal.call_engine('roll_basin', 'basin', 'spatial', walker.params, X, judge, e);
  map = map_of(b, rolls, rates, X, toc(clock));
end

function map = map_of(b, rolls, rates, X, seconds)
  shape = [numel(rates), numel(rolls)];
  map = struct('plane', 'roll', 'rolls', rolls, 'rates', rates, 'X', X, ...
               'outcome', reshape(b.outcome, shape), 'steps', reshape(b.steps, shape), ...
               'rolled', reshape(b.rolled, shape), 'gait', b.gait, 'seconds', seconds);
  for name = {'grazing', 'w', 'controlled', 'grazed', 'stats'}
    if isfield(b, name{1})
      map.(name{1}) = b.(name{1});
    end
  end
  if isfield(map, 'grazing')
    map.grazing = reshape(map.grazing, shape);
  end
end

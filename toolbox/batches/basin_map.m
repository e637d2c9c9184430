function map = basin_map(walker, angles, rates, varargin)
% BASIN_MAP  Basin of attraction of the planar walker's gait on a plane of starts.
%
%   map = basin_map(walker, angles, rates, opts) walks every start of the
%   grid angles x rates with basin_cells. The plane goes through the
%   period-one gait x* = [a*; r*; s*] (stance angle, stance rate, swing
%   rate just after heel strike): a start has the stance angle a from
%   `angles` (rad), the stance rate r from `rates` (rad/s) and the swing
%   rate s = s* r / r*, the gait's own ratio of swing to stance rate, so
%   that slower and faster starts keep the gait's proportions of the two
%   legs' motion. walker is the planar walker record (planar_walker).
%   opts as basin_cells (a walk_options record, a partial struct of its
%   fields, or name/value pairs; a misspelt name is an error); opts.Gait
%   is the guess of the gait ([]: the walker's own gait, as basin_cells).
%
%   Fields of map: angles, rates (the axes, as given), swing (the swing
%   rates, numel(rates)-by-numel(angles)), X (3-by-n starts, n =
%   numel(angles) * numel(rates), rates varying fastest), outcome, steps,
%   period, grazing (numel(rates)-by-numel(angles), one row per stance
%   rate, as imagesc draws them; grazing as basin_cells), grazed (starts
%   whose walk grazed), gait (the fixed point), seconds (wall time).
%   The defaults (RelTol 1e-11, AbsTol 1e-12, MaxSteps 512) are the
%   engine's and Python's: tavik.basin_grid gives the same cells.
%
%   A run stopped by Ctrl-C with opts.SaveTo = file saves there, as the
%   variable result, the map so far: the fields above, on the whole grid
%   (NaN outcome and steps where no start was walked), and walked (the
%   starts walked), settings (MaxSteps, RelTol, AbsTol, Gait, ... of the
%   run) and stats (with the tolerances used), as basin_cells saves them.

% SPDX-License-Identifier: BSD-3-Clause

  [opts, given] = tavik_internal.read_options('basin_map', struct('Gait', []), varargin);
  if isstruct(walker) && all(isfield(walker, {'kind', 'params'})) && ~isfield(walker, 'model')
    walker.model = @tavik2;   % only kind and params are read
  end
  tavik_internal.walker_check('basin_map', walker, 'planar');
  tavik_internal.require_plugin('basin_map', 'tavik_walk');
  angles = angles(:)';
  rates = rates(:)';
  if isempty(angles) || isempty(rates) || any(~isfinite([angles, rates]))
    error('basin_map: the axes must be non-empty vectors of finite values');
  end
  % the gait itself first: it fixes the plane
  fp = tavik_internal.call_engine('basin_map', 'fixedpoint', walker.kind, walker.params, opts.Gait(:), engine_options(given));
  if ~fp.converged
    error('basin_map: the period-one gait was not found (%s%s)', fp.reason, ...
          regexprep(fp.detail, '^(.)', ': $1'));
  end
  given.Gait = fp.x;
  [A, R] = meshgrid(angles, rates);
  S = fp.x(3) * R / fp.x(2);
  X = [A(:)'; R(:)'; S(:)'];
  clock = tic;
  % Ctrl-C with SaveTo: basin_cells' record of the cells walked so far, as a map of this grid
  [given, saving] = tavik_internal.save_partial_result(given, @(b) partial_map(b, angles, rates, S, toc(clock)));
  b = basin_cells(walker, X, given);   % with basin_cells' own defaults
  b.X = X;
  map = map_of(b, angles, rates, S, toc(clock));
end

function map = map_of(b, angles, rates, S, seconds)
  shape = size(S);
  map = struct('angles', angles, 'rates', rates, 'swing', S, 'X', b.X, ...
               'outcome', reshape(b.outcome, shape), 'steps', reshape(b.steps, shape), ...
               'period', reshape(b.period, shape), 'gait', b.gait, 'seconds', seconds);
  if isfield(b, 'grazing')   % a partial record may have been saved before any start was flagged
    map.grazing = reshape(b.grazing, shape);
  end
  if isfield(b, 'grazed')
    map.grazed = b.grazed;
  end
end

function map = partial_map(b, angles, rates, S, seconds)
  map = map_of(b, angles, rates, S, seconds);
  map.walked = b.walked;
  map.settings = b.settings;
  map.stats = b.stats;
end

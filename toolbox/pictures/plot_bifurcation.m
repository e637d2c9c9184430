function fig = plot_bifurcation(results, file, varargin)
% PLOT_BIFURCATION  Half inter-leg angle at heel strike against slope, from walk_sweep.
%
%   plot_bifurcation(results, file, doubling_deg) draws the last block of
%   half-angles of every slope as dots; doubling_deg, when given, marks
%   the slope where the period-one gait loses stability.
%   plot_bifurcation(results, file, doubling_deg, [width, height]) in pixels (1000 x 560).
%   plot_bifurcation(results, file, ..., 'Title', text, 'Size', size) as
%   name/value pairs: a title of your own ('' for none), Size 'column' (a
%   journal column, 3.5 in wide, its text 8 pt), 'page' (7 in) or
%   [width, height] in inches (see plot_options).
%
%   The file's extension chooses the format: .png, .pdf, .svg or .eps (see
%   save_figure); the page is the picture's size. fig = ... returns the
%   figure, left open (hidden) to restyle and print again with
%   save_figure(fig, file); without an output it is closed once written.
%   An empty file writes nothing and leaves the figure open.
%
%   plot_bifurcation(..., 'Branches', c) draws over the points the
%   branches of gaits that gait_cascade followed (c, its result), or the
%   one branch of continue_gait or spatial_continue: each step's half
%   angle along each branch, solid where the gait is stable, dashed where
%   it is unstable (what a walk cannot show). The axis is the parameter
%   the branches follow, under its own name and unit (the walkers'
%   parameter tables): slope and other angles in degrees, L and w in m,
%   Mp/M and a/L as ratios; doubling_deg is then in that unit. The sweep's
%   points (results) lie along the slope: give [] for results to draw
%   branches along another parameter.
%   plot_bifurcation(..., 'Lyapunov', l) adds a panel below with the
%   largest Lyapunov exponent per step against the slope: l a struct with
%   slope (rad), exponent and, optionally, error (e.g. from a sweep with
%   LyapunovSteps: its values, lyapunov and lyapunov_error).

% SPDX-License-Identifier: BSD-3-Clause

  [branches, lyapunov, args] = cascade_layers(varargin);
  column = [3.5, 2.4];
  if ~isempty(lyapunov)
    column = [3.5, 3.6];   % room for the exponent's panel and its label under the points
  end
  [opts, given] = tavik_internal.plot_options('plot_bifurcation', args, {'doubling', 'pixels'}, ...
      struct('Title', 'planar compass-gait walker: period-doubling route to chaos', ...
             'Size', [1000, 560], 'ColumnSize', column));
  doubling_deg = given{1};
  parameter = 'slope';
  if ~isempty(branches)
    parameter = branches.parameter;
  end
  if ~strcmp(parameter, 'slope') && ~isempty(results)
    error('plot_bifurcation: the sweep''s points lie along the slope, the branches along %s: give [] for the points', ...
          parameter);
  end
  [label, scale, unit] = tavik_internal.parameter_axis(parameter);
  fig = hidden_figure(opts.Size(1), opts.Size(2), opts.FontSize);
  if ~isempty(lyapunov)
    subplot(3, 1, [1, 2]);
  end
  hold on;
  for k = 1:numel(results)
    a = results(k).angles;
    a = a(~isnan(a));
    if ~isempty(a)
      plot(results(k).slope * scale * ones(size(a)), a, 'k.', 'markersize', 4);
    end
  end
  if ~isempty(doubling_deg)
    yl = ylim();
    plot([doubling_deg, doubling_deg], yl, 'r--');
    % left of the line near the bottom, below the period-one branch, clear of the
    % doubled and chaotic bands to its right
    marker = text(doubling_deg, yl(1) + 0.04 * diff(yl), ...
         [strtrim(sprintf('period doubling %.3f %s', doubling_deg, unit)), ' '], ...
         'color', 'r', 'horizontalalignment', 'right', 'verticalalignment', 'bottom');
  end
  draw_branches(branches, scale);
  hold off;
  grid on;
  xlabel(label);
  ylabel('half inter-leg angle at heel strike (rad)');
  title(opts.Title);
  if ~isempty(lyapunov)
    limits = xlim();
    subplot(3, 1, 3);
    draw_lyapunov(lyapunov);
    xlim(limits);
  end
  if ~isempty(opts.FontSize)
    tavik_internal.narrow_layout(fig);
  end
  if ~isempty(doubling_deg)
    keep_inside(marker);
  end
  save_figure(fig, file, nargout > 0);
end

function keep_inside(marker)
  % the doubling's words stand left of its line; where they would pass the axes' left edge
  % (a character taken as 0.55 em) they stand right of it
  ax = get(marker, 'parent');
  box = get(ax, 'position') .* repmat(get(get(ax, 'parent'), 'position')(3:4), 1, 2) / 100;
  limits = get(ax, 'xlim');
  words_in = numel(get(marker, 'string')) * 0.55 * get(marker, 'fontsize') / 72;
  at = get(marker, 'position')(1);
  if (at - limits(1)) / diff(limits) * box(3) < words_in
    set(marker, 'horizontalalignment', 'left', 'string', [' ', strtrim(get(marker, 'string'))]);
  end
end

function [branches, lyapunov, rest] = cascade_layers(args)
  % the 'Branches' and 'Lyapunov' pairs, wherever they stand among the trailing arguments
  branches = [];
  lyapunov = [];
  rest = {};
  k = 1;
  while k <= numel(args)
    if ischar(args{k}) && any(strcmpi(args{k}, {'Branches', 'Lyapunov'})) && k < numel(args)
      if strcmpi(args{k}, 'Branches')
        branches = args{k + 1};
      else
        lyapunov = args{k + 1};
      end
      k = k + 2;
    else
      rest{end + 1} = args{k}; %#ok<AGROW>
      k = k + 1;
    end
  end
  if ~isempty(branches) && isstruct(branches) && ~isfield(branches, 'branches') && ...
     all(isfield(branches, {'parameter', 'values', 'half_angle', 'stable'}))
    % a continuation's one branch, as a cascade holds its branches
    branches = struct('parameter', branches.parameter, 'doublings', [], 'gaits', [], ...
                      'branches', struct('values', branches.values, 'half_angle', ...
                                         branches.half_angle, 'stable', branches.stable));
  end
  if ~isempty(branches) && ~(isstruct(branches) && isfield(branches, 'branches'))
    error('plot_bifurcation: ''Branches'' takes the result of gait_cascade, continue_gait or spatial_continue');
  end
  if ~isempty(lyapunov) && ~(isstruct(lyapunov) && isfield(lyapunov, 'slope') && ...
                             isfield(lyapunov, 'exponent'))
    error('plot_bifurcation: ''Lyapunov'' takes a struct with the fields slope and exponent');
  end
end

function draw_branches(c, scale)
  % each step's half angle along each branch: stable solid, unstable dashed; the parameter
  % times scale (its axis' unit)
  if isempty(c)
    return;
  end
  colours = lines(max(numel(c.branches), 1));
  for b = 1:numel(c.branches)
    branch = c.branches(b);
    if isempty(branch.values)
      continue;
    end
    x = branch.values * scale;
    stable = logical(branch.stable);
    % the unstable stretches reach to their stable neighbours, so that the line is unbroken
    unstable = ~stable | [false, ~stable(1:end - 1)] | [~stable(2:end), false];
    for i = 1:size(branch.half_angle, 1)
      y = branch.half_angle(i, :);
      solid = y;
      solid(~stable) = NaN;
      dashed = y;
      dashed(~unstable) = NaN;
      plot(x, solid, '-', 'color', colours(b, :), 'linewidth', 1.2);
      plot(x, dashed, '--', 'color', colours(b, :), 'linewidth', 0.8);
    end
  end
  for d = 1:numel(c.doublings)
    plot(c.doublings(d) * scale, c.gaits(d).half_angle, 'o', 'color', [0.8, 0, 0], ...
         'markersize', 4);
  end
end

function draw_lyapunov(l)
  % the largest exponent per step; chaos above the zero line
  deg = l.slope * 180 / pi;
  hold on;
  plot(deg, zeros(size(deg)), 'k-', 'linewidth', 0.5);
  if isfield(l, 'error') && ~isempty(l.error)
    plot(deg, l.exponent + l.error, '-', 'color', [0.7, 0.7, 0.9]);
    plot(deg, l.exponent - l.error, '-', 'color', [0.7, 0.7, 0.9]);
  end
  plot(deg, l.exponent, 'b.-', 'markersize', 4);
  hold off;
  grid on;
  xlabel('slope (deg)');
  ylabel('largest Lyapunov exponent (per step)');
end

function fig = plot_limit_cycle(gait, walk, file, varargin)
% PLOT_LIMIT_CYCLE  Planar walker's limit cycle in the phase planes of both legs.
%
%   plot_limit_cycle(gait, walk, file)
%   plot_limit_cycle(gait, walk, file, [width, height])   in pixels (1000 x 450)
%   plot_limit_cycle(gait, walk, file, ..., 'Title', titles, 'Size', size)
%   gait  step record of the period-one gait (walk_step with KeepTrajectory),
%         or the planar walker record (planar_walker): its gait is then found
%         from [-0.27; 1.09; 0.38] (find_fixed_point) and walked
%   walk  step records of a walk approaching it (may be empty), drawn faint
%   file  picture file to write
%   Title a cell of two titles, one a panel, or one text for the left panel
%         ('' for none); Size 'column' (a journal column, 3.5 in wide, its
%         text 8 pt), 'page' (7 in) or [width, height] in inches (see
%         plot_options)
%
%   Left: stance leg (angle q0, rate q2); right: swing leg (q1, q3). The
%   heel strike jumps from the end of a swing to the start of the next,
%   with the legs' roles exchanged, are drawn dashed.
%
%   The file's extension chooses the format: .png, .pdf, .svg or .eps (see
%   save_figure); the page is the picture's size. fig = ... returns the
%   figure, left open (hidden) to restyle and print again with
%   save_figure(fig, file); without an output it is closed once written.
%   An empty file writes nothing and leaves the figure open.

% SPDX-License-Identifier: BSD-3-Clause

  titles = {'stance leg: limit cycle (blue), heel strike (red dashed)', ...
            'swing leg: limit cycle (blue), heel strike (red dashed)'};
  opts = tavik_internal.plot_options('plot_limit_cycle', varargin, {'pixels'}, ...
                      struct('Title', {titles}, 'Size', [1000, 450], 'ColumnSize', [3.5, 2]));
  if ischar(opts.Title)
    opts.Title = {opts.Title, ''};
  end
  if numel(opts.Title) ~= 2
    error('plot_limit_cycle: Title must be a text, or a cell of two texts, one a panel');
  end
  gait = gait_record(gait);
  walk = walk_records(walk);
  fig = hidden_figure(opts.Size(1), opts.Size(2), opts.FontSize);
  pairs = {[1, 3], [2, 4]};
  labels = {{'stance angle q0 (rad)', 'stance rate dq0/dt (rad/s)'}, ...
            {'swing angle q1 (rad)', 'swing rate dq1/dt (rad/s)'}};
  for k = 1:2
    subplot(1, 2, k);
    hold on;
    ix = pairs{k};
    for s = 1:numel(walk)
      if walk(s).ok && ~isempty(walk(s).y)
        plot(walk(s).y(:, ix(1)), walk(s).y(:, ix(2)), '-', 'color', [0.65, 0.75, 0.9]);
      end
    end
    y = gait.y;
    plot(y(:, ix(1)), y(:, ix(2)), 'b-', 'linewidth', 2);
    % the impact: end of this swing to the start of the same curve
    plot([y(end, ix(1)), y(1, ix(1))], [y(end, ix(2)), y(1, ix(2))], 'r--', 'linewidth', 1.5);
    plot(y(1, ix(1)), y(1, ix(2)), 'ko', 'markerfacecolor', 'k');
    plot(y(end, ix(1)), y(end, ix(2)), 'rs', 'markerfacecolor', 'r');
    hold off;
    grid on;
    xlabel(labels{k}{1});
    ylabel(labels{k}{2});
    title(opts.Title{k});
  end
  if ~isempty(opts.FontSize)
    tavik_internal.narrow_layout(fig);
  end
  save_figure(fig, file, nargout > 0);
end

function gait = gait_record(gait)
  % a step record with its trajectory, or the planar walker whose gait it is
  if isstruct(gait) && isscalar(gait) && all(isfield(gait, {'kind', 'params', 'model'}))
    walker = gait;
    tavik_internal.walker_check('plot_limit_cycle', walker, 'planar', 'model');
    guess = [-0.27; 1.09; 0.38];
    state = warning('off', 'find_fixed_point:notConverged');
    restore = onCleanup(@() warning(state));
    try
      fp = find_fixed_point(walker, guess);
      found = fp.converged;
      why = fp.reason;
    catch err
      found = false;
      why = err.message;
    end
    if ~found
      error(['plot_limit_cycle: the period-one gait of this walker was not found from ' ...
             '[-0.27; 1.09; 0.38] (%s); give the gait''s step record instead: ' ...
             'walk_step(walker, fp.q, walk_options(''KeepTrajectory'', true)), with fp = ' ...
             'find_fixed_point(walker, x0) from a guess x0 of your own'], why);
    end
    gait = walk_step(walker, fp.q, walk_options('KeepTrajectory', true));
  end
  if ~isstruct(gait) || ~isscalar(gait) || ~all(isfield(gait, {'ok', 'y'}))
    error(['plot_limit_cycle: gait must be the step record of the period-one gait (walk_step ' ...
           'with KeepTrajectory) or the planar walker record (planar_walker)']);
  end
  if isempty(gait.y)
    error(['plot_limit_cycle: the gait''s step record has no trajectory: walk it with ' ...
           'walk_options(''KeepTrajectory'', true)']);
  end
end

function walk = walk_records(walk)
  if isempty(walk)
    return;
  end
  if ~isstruct(walk) || ~all(isfield(walk, {'ok', 'y'}))
    error(['plot_limit_cycle: walk must be the step records of a walk (walk_steps with ' ...
           'KeepTrajectory), or empty']);
  end
end

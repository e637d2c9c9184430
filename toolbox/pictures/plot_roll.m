function fig = plot_roll(steps, file, varargin)
% PLOT_ROLL  Roll of the spatial walker over time, across its steps.
%
%   plot_roll(steps, file, roll_limit) with the step records of walk_steps
%   (KeepTrajectory on); heel strikes are marked, the roll limit dashed.
%   plot_roll(gait, file, ...) draws the two steps of a gait of
%   spatial_gait (its field records), and plot_roll(walk, file, ...) a walk
%   of controlled_walk (with KeepTrajectory), under a third panel: the hip
%   width the controller chose for each step, against the gait's own
%   (dashed). A roll_limit left out or [] is not drawn.
%   plot_roll(steps, file, roll_limit, [width, height]) in pixels (1000 x 420).
%   plot_roll(steps, file, ..., 'Title', text, 'Size', size) as name/value
%   pairs: a title of your own over the upper panel ('' for none), Size
%   'column' (a journal column, 3.5 in wide, its text 8 pt), 'page' (7 in)
%   or [width, height] in inches (see plot_options).
%
%   The file's extension chooses the format: .png, .pdf, .svg or .eps (see
%   save_figure); the page is the picture's size. fig = ... returns the
%   figure, left open (hidden) to restyle and print again with
%   save_figure(fig, file); without an output it is closed once written.
%   An empty file writes nothing and leaves the figure open.

% SPDX-License-Identifier: BSD-3-Clause

  [opts, given] = tavik_internal.plot_options('plot_roll', varargin, {'roll_limit', 'pixels'}, ...
      struct('Title', 'spatial walker: roll over time, heel strikes (red), roll limit (dashed)', ...
             'Size', [1000, 420], 'ColumnSize', [3.5, 2.8]));
  roll_limit = given{1};
  walk = [];
  if isstruct(steps) && isfield(steps, 'records')
    % a gait of spatial_gait or a walk of controlled_walk: its step records
    walk = steps;
    steps = walk.records;
    if ~isfield(walk, 'widths')
      walk = [];   % a gait: its width is its own on every step
    end
  end
  if isempty(steps) || ~isfield(steps, 't') || all(arrayfun(@(s) isempty(s.t), steps))
    error(['plot_roll: the steps carry no trajectory: walk with walk_options(''KeepTrajectory'', ' ...
           'true)']);
  end
  panels = 2 + ~isempty(walk);
  if panels == 3 && isequal(opts.Size, [1000, 420])
    opts.Size(2) = 630;   % the default size, with room for the widths' panel
  end
  fig = hidden_figure(opts.Size(1), opts.Size(2), opts.FontSize);
  subplot(panels, 1, 1);
  hold on;
  t0 = 0;
  for k = 1:numel(steps)
    s = steps(k);
    if isempty(s.t), continue; end
    plot(t0 + s.t, s.y(:, 1), 'b-', 'linewidth', 1.5);
    if s.ok
      plot(t0 + s.t(end), s.y(end, 1), 'ro', 'markerfacecolor', 'r');
    end
    t0 = t0 + s.t(end);
  end
  if ~isempty(roll_limit)
    plot([0, t0], [roll_limit, roll_limit], 'k--', [0, t0], -[roll_limit, roll_limit], 'k--');
  end
  hold off; grid on;
  ylabel('roll q0 (rad)');
  title(opts.Title);
  subplot(panels, 1, 2);
  hold on;
  t0 = 0;
  for k = 1:numel(steps)
    s = steps(k);
    if isempty(s.t), continue; end
    plot(t0 + s.t, s.y(:, 4), 'm-', 'linewidth', 1.5);
    t0 = t0 + s.t(end);
  end
  hold off; grid on;
  xlabel('time (s)'); ylabel('roll rate dq0/dt (rad/s)');
  if panels == 3
    subplot(3, 1, 3);
    k = 1:numel(walk.widths);
    plot(k, abs(walk.widths), 'ko-', 'markerfacecolor', 'k', ...
         [0.5, numel(k) + 0.5], abs(walk.w) * [1, 1], 'k--');
    grid on;
    xlim([0.5, max(numel(k), 1) + 0.5]);
    xlabel('step'); ylabel('hip width |w| (m)');
  end
  if ~isempty(opts.FontSize)
    tavik_internal.narrow_layout(fig);
  end
  save_figure(fig, file, nargout > 0);
end

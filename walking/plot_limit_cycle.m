function fig = plot_limit_cycle(gait, walk, file, size_px)
% PLOT_LIMIT_CYCLE  Planar walker's limit cycle in the phase planes of both legs.
%
%   plot_limit_cycle(gait, walk, file)
%   plot_limit_cycle(gait, walk, file, [width, height])   in pixels (1000 x 450)
%   gait  step record of the period-one gait (walk_step with KeepTrajectory)
%   walk  step records of a walk approaching it (may be empty), drawn faint
%   file  picture file to write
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

  if nargin < 4, size_px = [1000, 450]; end
  fig = hidden_figure(size_px(1), size_px(2));
  pairs = {[1, 3], [2, 4]};
  titles = {'stance leg', 'swing leg'};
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
    title(sprintf('%s: limit cycle (blue), heel strike (red dashed)', titles{k}));
  end
  save_figure(fig, file, nargout > 0);
end

function fig = plot_roll(steps, file, roll_limit, size_px)
% PLOT_ROLL  Roll of the spatial walker over time, across its steps.
%
%   plot_roll(steps, file, roll_limit) with the step records of walk_steps
%   (KeepTrajectory on); heel strikes are marked, the roll limit dashed.
%   plot_roll(steps, file, roll_limit, [width, height]) in pixels (1000 x 420).
%
%   The file's extension chooses the format: .png, .pdf, .svg or .eps (see
%   save_figure); the page is the picture's size. fig = ... returns the
%   figure, left open (hidden) to restyle and print again with
%   save_figure(fig, file); without an output it is closed once written.
%   An empty file writes nothing and leaves the figure open.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 4, size_px = [1000, 420]; end
  fig = hidden_figure(size_px(1), size_px(2));
  subplot(2, 1, 1);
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
  if nargin > 2
    plot([0, t0], [roll_limit, roll_limit], 'k--', [0, t0], -[roll_limit, roll_limit], 'k--');
  end
  hold off; grid on;
  ylabel('roll q0 (rad)');
  title('spatial walker: roll over time, heel strikes (red), roll limit (dashed)');
  subplot(2, 1, 2);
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
  save_figure(fig, file, nargout > 0);
end

function fig = plot_bifurcation(results, file, doubling_deg, size_px)
% PLOT_BIFURCATION  Half inter-leg angle at heel strike against slope, from walk_sweep.
%
%   plot_bifurcation(results, file, doubling_deg) draws the last block of
%   half-angles of every slope as dots; doubling_deg, when given, marks
%   the slope where the period-one gait loses stability.
%   plot_bifurcation(results, file, doubling_deg, [width, height]) in pixels (1000 x 560).
%
%   The file's extension chooses the format: .png, .pdf, .svg or .eps (see
%   save_figure); the page is the picture's size. fig = ... returns the
%   figure, left open (hidden) to restyle and print again with
%   save_figure(fig, file); without an output it is closed once written.
%   An empty file writes nothing and leaves the figure open.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 4, size_px = [1000, 560]; end
  fig = hidden_figure(size_px(1), size_px(2));
  hold on;
  for k = 1:numel(results)
    a = results(k).angles;
    a = a(~isnan(a));
    if ~isempty(a)
      plot(results(k).slope * 180 / pi * ones(size(a)), a, 'k.', 'markersize', 4);
    end
  end
  if nargin > 2 && ~isempty(doubling_deg)
    yl = ylim();
    plot([doubling_deg, doubling_deg], yl, 'r--');
    % left of the line near the bottom, below the period-one branch, clear of the
    % doubled and chaotic bands to its right
    text(doubling_deg, yl(1) + 0.04 * diff(yl), sprintf('period doubling %.3f deg ', doubling_deg), ...
         'color', 'r', 'horizontalalignment', 'right', 'verticalalignment', 'bottom');
  end
  hold off;
  grid on;
  xlabel('slope (deg)');
  ylabel('half inter-leg angle at heel strike (rad)');
  title('planar compass-gait walker: period-doubling route to chaos');
  save_figure(fig, file, nargout > 0);
end

function fig = plot_stick_strip(walker, st, file, varargin)
% PLOT_STICK_STRIP  Stick figures of the planar walker through one step, on its ramp.
%
%   plot_stick_strip(walker, st, file, nframes)
%   walker  the planar walker record (planar_walker, planar_ab_walker): its
%           leg length L and its ramp's slope
%   st      step record with its trajectory (walk_step, KeepTrajectory)
%   file    the picture
%   nframes number of figures along the step (8)
%   size_px [width, height] of the picture in pixels (1100 x 360), after nframes
%   plot_stick_strip(walker, st, file, ..., 'Title', text, 'Size', size)
%   as name/value pairs: a title of your own ('' for none), Size 'column'
%   (a journal column, 3.5 in wide, its text 8 pt), 'page' (7 in) or
%   [width, height] in inches (see plot_options).
%   plot_stick_strip(st, L, slope, file, ...), the leg length and the slope
%   (rad) given in place of the walker, draws the same (the form of old,
%   kept for the scripts that call it so).
%
%   Each figure is drawn at the same stance foot, shifted right by time so
%   the sequence reads as a strip; the ramp is drawn at its true angle
%   (world frame: the ramp normal is tilted by slope from the vertical).
%
%   The file's extension chooses the format: .png, .pdf, .svg or .eps (see
%   save_figure); the page is the picture's size. fig = ... returns the
%   figure, left open (hidden) to restyle and print again with
%   save_figure(fig, file); without an output it is closed once written.
%   An empty file writes nothing and leaves the figure open.

% SPDX-License-Identifier: BSD-3-Clause

  if isstruct(walker) && isfield(walker, 'kind')
    tavik_internal.walker_check('plot_stick_strip', walker, 'planar');
    L = walker.params.L;
    slope = walker.params.slope;
  else
    % the form of old: (st, L, slope, file, ...)
    if isempty(varargin)
      error('plot_stick_strip: give the walker, the step and the file: plot_stick_strip(walker, st, file)');
    end
    [st, L, slope, file, varargin] = deal(walker, st, file, varargin{1}, varargin(2:end));
  end
  [opts, given] = tavik_internal.plot_options('plot_stick_strip', varargin, {'nframes', 'pixels'}, ...
      struct('Title', sprintf(['one step of the planar walker on a %.1f deg ramp: stance leg ', ...
                               'blue, swing leg red'], slope * 180 / pi), ...
             'Size', [1100, 360], 'ColumnSize', [3.5, 1.4]));
  nframes = given{1};
  if isempty(nframes), nframes = 8; end
  fig = hidden_figure(opts.Size(1), opts.Size(2), opts.FontSize);
  hold on;
  t = st.t; y = st.y;
  tf = linspace(t(1), t(end), nframes);
  gap = 1.25 * L;
  % rotation from ramp coordinates (x along the ramp, z its normal) to the
  % world frame, where the ramp descends to the right
  R = [cos(slope), sin(slope); -sin(slope), cos(slope)];
  for k = 1:nframes
    q = interp1(t, y, tf(k))';
    hip = L * [sin(q(1)); cos(q(1))];
    foot2 = hip - L * [sin(q(2)); cos(q(2))];
    off = [(k - 1) * gap; 0];
    P = R * [[0; 0], hip, foot2] + off;
    seg = [-0.62, 0.62] * L;
    G = R * [seg; 0, 0] + off;
    plot(G(1, :), G(2, :), '-', 'color', [0.5, 0.5, 0.5], 'linewidth', 1);
    plot(P(1, 1:2), P(2, 1:2), 'b-', 'linewidth', 2.5);   % stance leg
    plot(P(1, 2:3), P(2, 2:3), 'r-', 'linewidth', 2.5);   % swing leg
    plot(P(1, 2), P(2, 2), 'ko', 'markersize', 9, 'markerfacecolor', 'k');
    text(off(1), -0.35 * L, sprintf('t = %.2f s', tf(k)), 'horizontalalignment', 'center');
  end
  hold off;
  axis equal;
  axis off;
  title(opts.Title);
  if ~isempty(opts.FontSize)
    tavik_internal.narrow_layout(fig);
  end
  save_figure(fig, file, nargout > 0);
end

function fig = hidden_figure(width, height, font_points)
% HIDDEN_FIGURE  An invisible figure for drawing pictures without a display.
%
%   fig = hidden_figure(width, height) in pixels. In Octave the gnuplot
%   toolkit is selected, which draws off screen in octave-cli. The page is
%   the figure's size at 100 pixels per inch (see save_figure); show the
%   figure with set(fig, 'visible', 'on').
%   fig = hidden_figure(width, height, font_points) draws its text at that
%   size (titles and labels a tenth larger); empty: Octave's own (10).

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 1, width = 900; end
  if nargin < 2, height = 450; end
  if exist('OCTAVE_VERSION', 'builtin') && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
  end
  fig = figure('visible', 'off', 'position', [0, 0, width, height], ...
               'paperunits', 'inches', 'papersize', [width, height] / 100, ...
               'paperposition', [0, 0, width, height] / 100);
  if nargin > 2 && ~isempty(font_points)
    set(fig, 'defaultaxesfontsize', font_points, 'defaulttextfontsize', font_points);
  end
end

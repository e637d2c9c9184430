function fig = hidden_figure(width, height)
% HIDDEN_FIGURE  An invisible figure for drawing PNG files without a display.
%
%   fig = hidden_figure(width, height) in pixels. In Octave the gnuplot
%   toolkit is selected, which draws off screen in octave-cli.

  if nargin < 1, width = 900; end
  if nargin < 2, height = 450; end
  if exist('OCTAVE_VERSION', 'builtin') && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');
  end
  fig = figure('visible', 'off', 'position', [0, 0, width, height], ...
               'paperunits', 'inches', 'paperposition', [0, 0, width, height] / 100);
end

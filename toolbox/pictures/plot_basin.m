function fig = plot_basin(map, file, varargin)
% PLOT_BASIN  The basin map of basin_map, coloured by outcome, the gait marked.
%
%   plot_basin(map, file) draws the stance angle across and the stance rate
%   up; each start is coloured by what it does: falls (grey), reaches the
%   period-one gait (blue), another attractor (orange), undecided within
%   the steps allowed (yellow). The period-one gait is the white-and-black
%   cross.
%   plot_basin(map, file) with a roll basin of roll_basin draws the roll
%   across and the roll rate up, the gait's roll and roll rate marked; its
%   grey starts roll over or fall.
%   plot_basin(map, file, title_text) with a title of your own ('' for
%   none; the default names the picture), and
%   plot_basin(map, file, title_text, [width, height]) in pixels (900 x 760).
%   plot_basin(map, file, ..., 'Title', text, 'Size', size) as name/value
%   pairs: Size 'column' (a journal column, 3.5 in wide, its text 8 pt),
%   'page' (7 in) or [width, height] in inches (see plot_options), and
%   'Grazing', true or false: a black dot on every start some swing of whose
%   walk grazed (map.grazing: the swing foot dipped below the ground well
%   ahead of the stance foot and rose again before its heel strike, a
%   contact the walk passed through; such a start's outcome hangs on that
%   near touch). Not given: the dots are drawn when any start grazed.
%
%   The file's extension chooses the format: .png, .pdf, .svg or .eps (see
%   save_figure); the page is the picture's size. fig = ... returns the
%   figure, left open (hidden) to restyle and print again with
%   save_figure(fig, file); without an output it is closed once written.
%   An empty file writes nothing and leaves the figure open.

% SPDX-License-Identifier: BSD-3-Clause

  roll = isfield(map, 'plane') && strcmp(map.plane, 'roll');
  heading = 'planar walker: basin of attraction of the period-one gait';
  if roll
    % the roll plane of roll_basin: the roll across, the roll rate up
    heading = 'spatial walker: roll basin of the gait';
    if isfield(map, 'controlled') && map.controlled
      heading = 'spatial walker: roll basin of the gait under foot-placement control';
    end
    map.angles = map.rolls;
    map.gait = map.gait([1, 3]);
  end
  opts = tavik_internal.plot_options('plot_basin', varargin, {'title', 'pixels'}, ...
                      struct('Title', heading, 'Size', [900, 760], 'ColumnSize', [3.5, 3], ...
                             'Grazing', []));
  grazing = [];
  if isfield(map, 'grazing')
    grazing = logical(map.grazing);
  end
  marks = opts.Grazing;
  if isempty(marks)
    marks = any(grazing(:));
  elseif ~(isscalar(marks) && (islogical(marks) || isnumeric(marks)))
    error('plot_basin: Grazing must be true or false');
  end
  fig = hidden_figure(opts.Size(1), opts.Size(2), opts.FontSize);
  colours = [0.80, 0.80, 0.80;    % 0 falls
             0.15, 0.35, 0.80;    % 1 reaches the gait
             0.95, 0.55, 0.10;    % 2 another attractor
             0.95, 0.90, 0.20];   % 3 undecided
  image(map.angles, map.rates, map.outcome + 1);
  colormap(colours);
  set(gca, 'ydir', 'normal');
  hold on;
  plot(map.gait(1), map.gait(2), 'w+', 'markersize', 22, 'linewidth', 4);
  plot(map.gait(1), map.gait(2), 'k+', 'markersize', 16, 'linewidth', 2);
  if marks && any(grazing(:))
    [row, column] = find(grazing);
    % a dot well inside its cell, so that a fine grid shows its cells' colours between the dots
    box = get(gca, 'position') .* [opts.Size, opts.Size];
    cell_px = min(box(3) / numel(map.angles), box(4) / numel(map.rates));
    dots = plot(map.angles(column), map.rates(row), 'k.', 'tag', 'grazing', ...
                'markersize', max(1, min(6, 0.4 * cell_px)));
    legend(dots, 'a swing grazed', 'location', 'southoutside');
  end
  hold off;
  % the colour key: one band of the colour bar per outcome
  names = {'falls', 'reaches the gait', 'other attractor', 'undecided'};
  if roll
    names{1} = 'rolls over or falls';
  end
  caxis([0.5, 4.5]);
  colorbar('ytick', 1:4, 'yticklabel', names);
  if roll
    xlabel('roll just after heel strike (rad)');
    ylabel('roll rate just after heel strike (rad/s)');
  else
    xlabel('stance angle just after heel strike (rad)');
    ylabel('stance rate just after heel strike (rad/s)');
  end
  title(opts.Title);
  if ~isempty(opts.FontSize)
    tavik_internal.narrow_layout(fig);
  end
  save_figure(fig, file, nargout > 0);
end

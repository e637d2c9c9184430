function narrow_layout(fig)
% NARROW_LAYOUT  Margins and ticks of a picture a journal column wide, so that its text fits.
%
%   narrow_layout(fig) sets each axes of the figure within its own cell (its outer position)
%   with margins in inches for its labels and title, beside it the room for a colour bar's
%   labels, below it the room for a legend placed 'southoutside' (a key of one line, set in that
%   strip), and tick labels that stand apart (at most five an axis). Octave's own layout takes its margins as
%   shares of the picture, too small for text of 8 points on a picture 3.5 in wide. Margins are
%   for text of 8 points, larger text has them in proportion. A label or title longer than the
%   room it has is broken into lines, its margin widened for them (fit_label).

% SPDX-License-Identifier: BSD-3-Clause

  inches = get(fig, 'position')(3:4) / 100;
  grow = max(1, get(fig, 'defaultaxesfontsize') / 8);
  bars = findall(fig, 'tag', 'colorbar');
  legends = findall(fig, 'type', 'axes', 'tag', 'legend');
  below = legends(strcmpi(get(legends, 'location'), 'southoutside'));
  for ax = findall(fig, 'type', 'axes')'
    if any(ax == bars) || strcmp(get(ax, 'tag'), 'legend')
      continue;
    end
    shown = strcmp(get(ax, 'visible'), 'on');
    margin = [0.1, 0.1, 0.1, 0.08];   % left, bottom, right, top (in)
    if shown
      margin(1:2) = [0.42, 0.3];      % the tick labels
    end
    if shown && ~isempty(get(get(ax, 'ylabel'), 'string'))
      margin(1) = 0.58;
    end
    if shown && ~isempty(get(get(ax, 'xlabel'), 'string'))
      margin(2) = 0.45;
    end
    if ~isempty(get(get(ax, 'title'), 'string'))
      margin(4) = 0.3;
    end
    bar = [];
    if isprop(ax, '__colorbar_handle__')   % Octave's link from an axes to its colour bar
      bar = get(ax, '__colorbar_handle__');
    end
    if ~isempty(bar)
      margin(3) = 1.3;                % the bar and its labels
    end
    if ~isempty(below)
      margin(2) = margin(2) + 0.22;   % the legend's line under the x-label
    end
    margin = margin * grow;
    cell = get(ax, 'outerposition');
    % a label longer than its side of the axes is broken into lines, each line widening its margin
    % (a y-label, centred on the axes at their left, may reach over the margins above and below
    % them, as far as the page's nearer edge)
    middle = (cell(2) * inches(2) + margin(2) + (cell(2) + cell(4)) * inches(2) - margin(4)) / 2;
    span = [cell(3) * inches(1) - margin(1) - margin(3), 2 * min(middle, inches(2) - middle) - 0.1];
    extra = [fit_label(get(ax, 'xlabel'), span(1)), fit_label(get(ax, 'ylabel'), span(2))];
    % a title, centred on the axes, as wide as the page's nearer edge allows
    centre = (cell(1) * inches(1) + margin(1) + (cell(1) + cell(3)) * inches(1) - margin(3)) / 2;
    extra(3) = fit_label(get(ax, 'title'), 2 * min(centre, inches(1) - centre) - 0.1);
    margin(1) = margin(1) + extra(2);
    margin(2) = margin(2) + extra(1);
    margin(4) = margin(4) + extra(3);
    at = [cell(1) + margin(1) / inches(1), cell(2) + margin(2) / inches(2), ...
          cell(3) - (margin(1) + margin(3)) / inches(1), cell(4) - (margin(2) + margin(4)) / inches(2)];
    set(ax, 'position', at);
    if ~isempty(bar)
      set(bar, 'position', [at(1) + at(3) + 0.12 / inches(1), at(2), 0.12 / inches(1), at(4)]);
    end
    for key = below(:)'
      box = get(key, 'position');
      set(key, 'position', [at(1) + (at(3) - box(3)) / 2, cell(2) + 0.03 / inches(2), box(3:4)]);
    end
    % a tick label about every 0.4 in across, 0.3 in up
    most = max(3, min(5, floor([at(3) * inches(1), at(4) * inches(2)] ./ ([0.4, 0.3] * grow))));
    names = {'xtick', 'ytick'};
    for k = 1:2
      ticks = get(ax, names{k});
      if numel(ticks) > most(k)
        set(ax, names{k}, ticks(1:ceil(numel(ticks) / most(k)):end));
      end
    end
  end
end

function extra = fit_label(label, length_in)
  % Breaks the label's text at spaces into the fewest lines each no longer than length_in (a
  % character taken as 0.5 em, Helvetica's mean), and returns the room in inches its added lines
  % take (1.2 em a line). A label of lines is set at most at 0.85 of its size, and where two
  % lines do not hold it smaller still until they do (to 6 points at the least): gnuplot sets the
  % block of a y-label's lines from where one line would stand towards the axes, by 1.5 line
  % spacings for the second line, so that a third, or a second at full size, meets the tick labels.
  words = get(label, 'string');
  extra = 0;
  if ~ischar(words) || isempty(words)
    return;
  end
  points = get(label, 'fontsize');
  lines = broken(words, length_in, points);
  if numel(lines) == 1
    return;
  end
  points = 0.85 * points;
  lines = broken(words, length_in, points);
  while numel(lines) > 2 && points > 6
    points = max(6, points - 0.5);
    lines = broken(words, length_in, points);
  end
  set(label, 'fontsize', points);
  extra = (numel(lines) - 1) * 1.2 * points / 72;
  if strcmp(get(ancestor(label, 'figure'), '__graphics_toolkit__'), 'gnuplot')
    % gnuplot breaks its own strings at the two characters \n; a cell of lines it cannot take
    joined = lines{1};
    for k = 2:numel(lines)
      joined = [joined, '\n', lines{k}]; %#ok<AGROW>
    end
    lines = joined;
  end
  set(label, 'string', lines);
end

function lines = broken(words, length_in, points)
  % the words in lines of at most length_in, at 0.5 em a character
  most = max(1, floor(length_in / (0.5 * points / 72)));
  lines = {};
  line = '';
  for word = strsplit(words, ' ')
    if ~isempty(line) && numel(line) + 1 + numel(word{1}) > most
      lines{end + 1} = line; %#ok<AGROW>
      line = word{1};
    elseif isempty(line)
      line = word{1};
    else
      line = [line, ' ', word{1}]; %#ok<AGROW>
    end
  end
  lines{end + 1} = line;
end

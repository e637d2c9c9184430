function narrow_layout(fig)
% NARROW_LAYOUT  Margins and ticks of a picture a journal column wide, so that its text fits.
%
%   narrow_layout(fig) sets each axes of the figure within its own cell (its outer position)
%   with margins in inches for its labels and title, beside it the room for a colour bar's
%   labels, below it the room for a legend placed 'southoutside' (a key of one line, set in that
%   strip), and tick labels that stand apart (at most five an axis). Octave's own layout takes its margins as
%   shares of the picture, too small for text of 8 points on a picture 3.5 in wide.

% SPDX-License-Identifier: BSD-3-Clause

  inches = get(fig, 'position')(3:4) / 100;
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
    cell = get(ax, 'outerposition');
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
    most = max(3, min(5, floor([at(3) * inches(1) / 0.4, at(4) * inches(2) / 0.3])));
    names = {'xtick', 'ytick'};
    for k = 1:2
      ticks = get(ax, names{k});
      if numel(ticks) > most(k)
        set(ax, names{k}, ticks(1:ceil(numel(ticks) / most(k)):end));
      end
    end
  end
end

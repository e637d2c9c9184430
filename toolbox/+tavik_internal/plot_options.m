function [opts, positional] = plot_options(caller, args, slots, defaults)
% PLOT_OPTIONS  The title and size of a plot function's picture, from the arguments after its file.
%
%   [opts, positional] = plot_options(caller, args, slots, defaults) reads args, a plot
%   function's arguments after its data and file: first the positional ones of old, one per
%   entry of slots ('title' a title text, 'pixels' a size [width, height] in pixels, any other
%   name a value of the function's own, returned in positional in that order, [] when not
%   given), then name/value pairs, the names in any case:
%     'Title'  the title ('' for none); a picture of two panels takes a cell of two, one a panel
%     'Size'   'column', a journal column, 3.5 in wide (defaults.ColumnSize, [width, height]
%              in inches, where given, else the default's proportions); 'page', a two-column
%              page's full width, 7 in, in the default's proportions; or [width, height] in
%              inches
%   and any other field of defaults (besides Title, Size and ColumnSize) is a further option of
%   the function's own of that name, its value given as is.
%   defaults.Title and defaults.Size (in pixels, 100 an inch: the picture on a screen) stand
%   for what is not given. opts.Size is in pixels, for hidden_figure. A picture a column wide
%   or narrower, asked for by Size, has its text at 8 points (opts.FontSize), so that it reads at
%   the size it is printed, and no title unless one is given (its caption names it); a wider one
%   asked for by Size at 10 points; either is then laid out for its text by narrow_layout. At
%   the default size in pixels opts.FontSize is [] (Octave's own 10 and layout).

% SPDX-License-Identifier: BSD-3-Clause

  own = setdiff(fieldnames(defaults)', {'Title', 'Size', 'ColumnSize'}, 'stable');
  names = [{'Title', 'Size'}, own];
  listed = sprintf('''%s'', ', names{1:end - 1});
  listed = sprintf('%s and ''%s''', listed(1:end - 2), names{end});
  first = numel(args) + 1;   % the first name of the trailing pairs
  while first > 2 && ischar(args{first - 2}) && any(strcmpi(args{first - 2}, names))
    first = first - 2;
  end
  if first - 1 > numel(slots)
    error('%s: too many arguments: the options after the file are name/value pairs, %s', caller, ...
          listed);
  end
  opts = defaults;
  opts.FontSize = [];
  positional = cell(1, numel(slots));
  for k = 1:first - 1
    value = args{k};
    switch slots{k}
      case 'title'
        opts.Title = title_text(caller, value);
      case 'pixels'
        if ~isempty(value)
          if ~isnumeric(value) || numel(value) ~= 2 || any(~isfinite(value)) || any(value < 50)
            error('%s: the size in pixels must be [width, height], each at least 50', caller);
          end
          opts.Size = round(value(:)');
        end
      otherwise
        if ischar(value)
          error('%s: unknown option ''%s'' (the options are %s)', caller, value, listed);
        end
        positional{k} = value;
    end
  end
  title_given = first > 1 && strcmp(slots{1}, 'title');
  for k = first:2:numel(args)
    value = args{k + 1};
    mine = strcmpi(args{k}, own);
    if strcmpi(args{k}, 'Title')
      opts.Title = title_text(caller, value);
      title_given = true;
    elseif any(mine)
      opts.(own{mine}) = value;
    else
      column_in = [];
      if isfield(defaults, 'ColumnSize')
        column_in = defaults.ColumnSize;
      end
      opts.Size = size_in_pixels(caller, value, defaults.Size, column_in);
      opts.FontSize = 10;   % a picture for paper: laid out for its text (narrow_layout)
      if opts.Size(1) <= 100 * 3.5
        opts.FontSize = 8;
        if ~title_given
          opts.Title = '';   % a picture for a journal column: its caption names it
        end
      end
    end
  end
end

function t = title_text(caller, value)
  if ~(ischar(value) || iscellstr(value))
    error('%s: Title must be a text, or a cell of texts one a panel', caller);
  end
  t = value;
end

function px = size_in_pixels(caller, value, default_px, column_in)
  widths = struct('column', 3.5, 'page', 7);
  if ischar(value) && isfield(widths, lower(value))
    inches = widths.(lower(value));
    px = round(100 * inches * [1, default_px(2) / default_px(1)]);
    if strcmpi(value, 'column') && ~isempty(column_in)
      px = round(100 * column_in);
    end
  elseif isnumeric(value) && numel(value) == 2 && all(isfinite(value)) && all(value >= 0.5) && ...
         all(value <= 50)
    px = round(100 * value(:)');
  else
    error(['%s: Size must be ''column'' (3.5 in wide), ''page'' (7 in wide) or [width, height] ', ...
           'in inches, each from 0.5 to 50'], caller);
  end
end

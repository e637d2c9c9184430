function save_figure(fig, file, keep_open)
% SAVE_FIGURE  Print a figure in the format its file name asks for, on a page the figure's size.
%
%   save_figure(fig, file) writes file and closes the figure; the extension chooses the format:
%     .png   raster, one pixel per pixel of the figure (100 dpi)
%     .pdf   vector, for papers (pdflatex)
%     .svg   vector, for the web and for editing; its text is text (under gnuplot drawn from
%            the PDF by mutool, mupdf-tools), its markers' dots one circle used at each place
%     .eps   vector, colour Encapsulated PostScript (latex with dvips)
%   Any other extension is an error naming these. The page is the figure's own size (its
%   position in pixels at 100 per inch), not a Letter or A4 sheet. The file's folder is created.
%   save_figure(fig, file, true) leaves the figure open, e.g. to restyle and print it again.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3, keep_open = false; end
  if isempty(file)
    return;   % nothing to write: the figure stays open for the caller
  end
  try
    device = picture_device(file);
  catch err
    if ~keep_open, close(fig); end
    rethrow(err);
  end
  folder = fileparts(file);
  if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
  end
  % the page fitted to the figure: Octave's default paper is a Letter sheet with the picture
  % placed on it
  position = get(fig, 'position');
  inches = position(3:4) / 100;
  set(fig, 'paperunits', 'inches', 'papersize', inches, 'paperposition', [0, 0, inches]);
  % Octave prints through gnuplot, Ghostscript or a shell pipeline, which read the name of the
  % file they are given as part of a command: they are given one of ours, and the picture is then
  % copied to the caller's file, whose name no program reads
  stem = tempname();
  if strcmp(device{1}, '-dsvg') && svg_through_pdf(fig)
    % gnuplot's own SVG clips or drops the titles and labels of figures with several axes (a
    % colour bar, subplots); the PDF has them all, and mutool turns it into SVG as it stands,
    % its text as text (editable, and a small file: outlines of every glyph are 30 times the PDF)
    pdf = [stem, '.pdf'];
    page = [stem, '1.svg'];   % mutool numbers the pages of its output
    remove = onCleanup(@() delete_files({pdf, page}));
    print(fig, pdf, '-dpdf');
    [status, out] = tavik_internal.run_program('mutool', {'convert', '-F', 'svg', '-O', 'text=text', '-o', ...
                                           [stem, '%d.svg'], pdf});
    if status ~= 0 || ~exist(page, 'file')
      error('save_figure: mutool could not write %s: %s', file, out);
    end
    write_svg(page, file);
  else
    [~, ~, ext] = fileparts(file);
    printed = [stem, lower(ext)];
    remove = onCleanup(@() delete_files({printed}));
    print(fig, printed, device{:});
    bytes = read_bytes(printed, file);
    if strcmp(device{1}, '-depsc')
      bytes = eps_titled(bytes, printed, file);
    end
    write_bytes(file, bytes);
  end
  if ~keep_open
    close(fig);
  end
end

function write_svg(page, file)
  % mutool names a bold face by the font name Octave gives it, 'Helvetica:Bold', which no SVG
  % reader knows: the family, with the bold weight the text already carries
  text = fileread(page);
  text = regexprep(text, 'font-family="([^":]*):[^"]*"', 'font-family="$1"');
  write_bytes(file, merged_dots(text));
end

function text = merged_dots(text)
  % mutool writes every filled dot of a plot's markers as a path of its own, four curves of some
  % 250 bytes, where the PDF draws one marker many times: each such dot becomes a use of one
  % circle a size and colour (some 50 bytes), and a dot drawn again straight after itself, at the
  % same place in the same colour and size, is left out (the sweep's period-one points repeat)
  number = '(-?[\d.]+)';
  pattern = ['<path transform="matrix\(([^)]*)\)"((?: fill="[^"]*")?) d="M', number, ' ', number, ...
             'C((?:-?[\d.]+ ){23}-?[\d.]+)"/>\n?'];
  [dots, paths, between] = regexp(text, pattern, 'tokens', 'match', 'split');
  n = numel(dots);
  if n == 0
    return;
  end
  field = @(k) cellfun(@(d) d{k}, dots, 'UniformOutput', false);
  numbers = @(parts, count) reshape(sscanf(strrep(strjoin(parts, ' '), ',', ' '), '%f'), count, n);
  m = numbers(field(1), 6);
  a = numbers(field(3), 1);
  b = numbers(field(4), 1);
  c = numbers(field(5), 24);
  fills = field(2);
  % a circle: its four curves end a quarter turn apart about the centre, the last at the start
  centre = [(a + c(11, :)) / 2; (c(6, :) + c(18, :)) / 2];
  r = (a - c(11, :)) / 2;
  circle = m(2, :) == 0 & m(3, :) == 0 & abs(abs(m(1, :)) - abs(m(4, :))) < 1e-12 & r > 0 & ...
           abs(c(23, :) - a) < 1e-3 & abs(c(24, :) - b) < 1e-3 & abs(b - centre(2, :)) < 1e-3 & ...
           abs(c(5, :) - centre(1, :)) < 1e-3 & abs(c(17, :) - centre(1, :)) < 1e-3;
  radius = cellfun(@(x) sprintf('%.3g', x), num2cell(abs(m(1, :)) .* r), 'UniformOutput', false);
  [kinds, ~, id] = unique(strcat(fills(circle), '|', radius(circle)));
  uses = paths;
  at = [m(1, circle) .* centre(1, circle) + m(5, circle); m(4, circle) .* centre(2, circle) + m(6, circle)];
  written = strsplit(sprintf('<use xlink:href="#tavik-dot-%d" x="%.2f" y="%.2f"/>\n\1', ...
                             [id(:)'; at]), char(1));
  uses(circle) = written(1:end - 1);
  again = [false, circle(2:end) & circle(1:end - 1) & cellfun(@isempty, between(2:n)) & ...
                  strcmp(uses(2:end), uses(1:end - 1))];
  uses(again) = {''};
  pieces = [between; [uses, {''}]];
  text = [pieces{:}];
  defs = '<defs>';
  for k = 1:numel(kinds)
    kind = strsplit(kinds{k}, '|');
    defs = [defs, sprintf('<circle id="tavik-dot-%d" r="%s"%s/>', k, kind{2}, kind{1})]; %#ok<AGROW>
  end
  opening = regexp(text, '<svg[^>]*>\n?', 'end', 'once');
  text = [text(1:opening), defs, '</defs>', char(10), text(opening + 1:end)];
end

function bytes = eps_titled(bytes, printed, file)
  % gnuplot titles an EPS by the name of the file it wrote: the caller's, as when it wrote that
  % (in the PostScript string, \, ( and ) escaped)
  text = char(bytes);
  escaped = regexprep(file, '([\\()])', '\\$1');
  text = strrep(text, ['%%Title: ', printed], ['%%Title: ', file]);
  text = strrep(text, ['/Title (', printed, ')'], ['/Title (', escaped, ')']);
  bytes = uint8(text);
end

function bytes = read_bytes(printed, file)
  fid = fopen(printed, 'r');
  if fid < 0
    error('save_figure: cannot write %s', file);
  end
  bytes = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
end

function write_bytes(file, bytes)
  fid = fopen(file, 'w');
  if fid < 0
    error('save_figure: cannot write %s', file);
  end
  fwrite(fid, bytes);
  fclose(fid);
end

function delete_files(files)
  for k = 1:numel(files)
    if exist(files{k}, 'file')
      delete(files{k});
    end
  end
end

function yes = svg_through_pdf(fig)
  % Octave drawing with gnuplot, and mutool (mupdf-tools) at hand
  persistent have_mutool
  yes = false;
  if ~exist('OCTAVE_VERSION', 'builtin') || ~strcmp(get(fig, '__graphics_toolkit__'), 'gnuplot')
    return;
  end
  if isempty(have_mutool)
    [status, ~] = system('command -v mutool');
    have_mutool = status == 0;
    if ~have_mutool
      warning('tavik:svg', ['save_figure: mutool (mupdf-tools) not found: SVG by gnuplot, ', ...
              'which may drop the titles and labels of figures with several axes']);
    end
  end
  yes = have_mutool;
end

function device = picture_device(file)
  [~, ~, ext] = fileparts(file);
  switch lower(ext)
    case '.png'
      device = {'-dpng', '-r100'};
    case '.pdf'
      device = {'-dpdf'};
    case '.svg'
      device = {'-dsvg'};
    case '.eps'
      % -loose keeps the bounding box of the page, and needs no epstool to compute a tight one
      device = {'-depsc', '-loose'};
    otherwise
      error('save_figure: cannot write ''%s'': the picture formats are .png, .pdf, .svg and .eps', file);
  end
end

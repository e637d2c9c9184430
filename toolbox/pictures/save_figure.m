function save_figure(fig, file, keep_open)
% SAVE_FIGURE  Print a figure in the format its file name asks for, on a page the figure's size.
%
%   save_figure(fig, file) writes file and closes the figure; the extension chooses the format:
%     .png   raster, one pixel per pixel of the figure (100 dpi)
%     .pdf   vector, for papers (pdflatex)
%     .svg   vector, for the web and for editing; its text is text (under gnuplot drawn from
%            the PDF by mutool, mupdf-tools)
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
  write_bytes(file, text);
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

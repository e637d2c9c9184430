function [cases, slow] = test_pictures()
% Every kind of picture that make walk, make sweep and make basin write, drawn small, into every
% format: each file is what its name says (by its own signature), on a page the picture's size,
% and a PNG is not blank. Drawing needs gnuplot, a font for the text and Ghostscript to print.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {'every plot function into .png, .pdf, .svg and .eps: signature, page size, content', @pictures
           'a plot function returns its figure, left open to restyle and print again', @figure_handle
           'an unknown extension is an error naming the formats, and leaves no figure open', @unknown_format
           'walk_main writes its pictures and animations where it is told, and nowhere else', @walk_main_folder
           'titles optional and settable, a journal column''s size, a walker record for the limit cycle', @titles_and_sizes
           'the basin marks the starts whose walk grazed, on by default where any did', @grazed_cells
           'the stick strip takes the walker, or its leg length and slope as of old: the same strip', @stick_strip_forms
           'the text of a picture at its screen size: no two labels overlap, none leaves the page or hides under a panel', @text_laid_out
           'the text check finds a label off the page and one under a later panel', @text_check_finds_faults
           'every picture a column, a page and 3.5 x 2.4 in: no text overlaps, leaves the page or hides', @paper_sizes
           'a dense sweep''s dots: an SVG within twice the PDF, each distinct dot once, none moved', @dense_dots};
  % the slow cases, left out of make check
  slow = {@pictures, @walk_main_folder};
end

function drawings = fixtures()
  % {name, [width, height], @(file, size_px) plot_...(..., file, size_px)}; sizes in multiples
  % of 25 pixels, whole points at 100 dpi: Ghostscript renders the page in whole points, so
  % other sizes may come out a pixel short
  [model2, model3] = walking_models();
  planar = planar_walker('Model', model2);
  spatial = spatial_walker('Model', model3);
  opts = walk_options('RelTol', 1e-8, 'AbsTol', 1e-9, 'KeepTrajectory', true);
  x = [-0.271028680498838; 1.092383589884313; 0.377373948908730];
  [walk2, reason] = walk_steps(planar, planar.expand(x) + [0.005; -0.005; 0; 0; 0], 2, opts);
  assert(strcmp(reason, 'completed'));
  gait = walk_step(planar, planar.expand(x), opts);
  walk3 = walk_steps(spatial, [-0.05; -0.15; 0.30; 0; 0.80; -1.00], 3, opts);
  sweep = quietly(@() walk_sweep([3, 4.6] * pi / 180, [x, [-0.313; 1.159; 0.115]], ...
                     struct('Model', 'tavik2', 'Block', 4, 'MaxSteps', 8, 'Workers', 1, ...
                            'Progress', 'lines')));
  basin = basin_map(planar, linspace(-0.35, -0.2, 6), linspace(0.9, 1.3, 5), ...
                    struct('MaxSteps', 20));
  % a doubling near the axis' left end, its words (left of the line) clear of that edge; a
  % made-up exponent along the sweep's slopes, for the panel below the points
  lyapunov = struct('slope', linspace(3, 4.6, 9) * pi / 180, 'exponent', linspace(-0.6, 0.15, 9));
  drawings = {
    'planar_limit_cycle', [400, 175], @(f, varargin) plot_limit_cycle(gait, walk2, f, varargin{:})
    'planar_step_strip',  [450, 150], @(f, varargin) plot_stick_strip(planar, gait, f, 4, varargin{:})
    'spatial_roll',       [400, 175], @(f, varargin) plot_roll(walk3, f, 0.5, varargin{:})
    'bifurcation',        [400, 225], @(f, varargin) plot_bifurcation(sweep, f, 4.391, varargin{:})
    'basin',              [400, 325], @(f, varargin) plot_basin(basin, f, 'basin', varargin{:})
    'bifurcation_doubling_left', [400, 225], @(f, varargin) plot_bifurcation(sweep, f, 3.1, varargin{:})
    'bifurcation_lyapunov', [400, 300], ...
        @(f, varargin) plot_bifurcation(sweep, f, 4.391, varargin{:}, 'Lyapunov', lyapunov)
  };
end

function pictures()
  drawings = fixtures();
  open_before = findall(0, 'type', 'figure');
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  for k = 1:size(drawings, 1)
    size_px = drawings{k, 2};
    for ext = {'.png', '.pdf', '.svg', '.eps'}
      name = [drawings{k, 1}, ext{1}];
      file = fullfile(folder, 'sub', name);   % the folder is created
      evalc('drawings{k, 3}(file, size_px)');
      assert(exist(file, 'file') == 2, '%s not written', name);
      check_picture(file, size_px);
    end
  end
  assert(isequal(findall(0, 'type', 'figure'), open_before), 'a plot function left a figure open');
end

function check_picture(file, size_px)
  % the format by the file's own signature, and the page: width x height pixels at 100 dpi,
  % which is 0.72 points a pixel
  [~, name, ext] = fileparts(file);
  head = read_head(file);
  points = size_px * 0.72;
  switch ext
    case '.png'
      assert(strncmp(head(2:8), sprintf('PNG\r\n\032\n'), 7), '%s: not a PNG', name);
      img = imread(file);
      assert(size(img, 1) == size_px(2) && size(img, 2) == size_px(1), '%s.png is %dx%d, not %dx%d', ...
             name, size(img, 2), size(img, 1), size_px(1), size_px(2));
      % not blank: a share of the pixels differs from the background, in more than one colour
      pixels = reshape(double(img), [], size(img, 3));
      background = mode(pixels, 1);
      drawn = any(pixels ~= background, 2);
      assert(mean(drawn) > 0.01, '%s.png is blank (%.2f%% drawn)', name, 100 * mean(drawn));
      colours = size(unique(pixels(drawn, :), 'rows'), 1);
      assert(colours >= 3, '%s.png has %d colours', name, colours);
    case '.pdf'
      assert(strncmp(head, '%PDF-', 5), '%s.pdf: not a PDF', name);
      box = sscanf(regexp(head, 'MediaBox\s*\[([^\]]*)\]', 'tokens', 'once'){1}, '%f')';
      expect_near(box, [0, 0, points], sprintf('%s.pdf page (points)', name));
    case '.svg'
      assert(strncmp(head, '<?xml', 5) || strncmp(head, '<svg', 4), '%s.svg: not SVG', name);
      assert(~isempty(strfind(head, '<svg')), '%s.svg: no <svg element', name);
      % its text as text, every label of the picture among it, not outlines of the glyphs
      assert(~isempty(regexp(head, '<tspan[^>]*>[^<]*(\(rad|\(deg|time \(s\)|t = )', 'once')), ...
             '%s.svg: no label as text', name);
      box = sscanf(regexp(head, 'viewBox="([^"]*)"', 'tokens', 'once'){1}, '%f')';
      expect_near(box, [0, 0, points], sprintf('%s.svg view box (points)', name));
    case '.eps'
      assert(strncmp(head, '%!PS-Adobe', 10) && ~isempty(strfind(head(1:40), 'EPSF')), ...
             '%s.eps: not Encapsulated PostScript', name);
      box = sscanf(regexp(head, '%%BoundingBox:([^\n]*)', 'tokens', 'once'){1}, '%f')';
      expect_near(box(3:4) - box(1:2), points, sprintf('%s.eps bounding box (points)', name));
  end
end

function figure_handle()
  drawings = fixtures();
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  file = fullfile(folder, 'basin.pdf');
  evalc('fig = drawings{end, 3}(file, drawings{end, 2});');
  closing = onCleanup(@() close(fig));
  assert(ishghandle(fig) && strcmp(get(fig, 'type'), 'figure'), 'no figure returned');
  check_picture(file, drawings{end, 2});
  % restyled and printed again, at another size
  title(get(fig, 'currentaxes'), 'restyled');
  set(fig, 'position', [0, 0, 300, 250]);
  again = fullfile(folder, 'restyled.svg');
  save_figure(fig, again, true);
  check_picture(again, [300, 250]);
  assert(ishghandle(fig), 'save_figure(..., true) closed the figure');
end

function unknown_format()
  drawings = fixtures();
  open_before = findall(0, 'type', 'figure');
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  for bad = {'basin.jpg', 'basin', 'basin.pdf.txt'}
    file = fullfile(folder, bad{1});
    expect_error(@() drawings{end, 3}(file, drawings{end, 2}), sprintf(['save_figure: cannot write ''%s'': ', ...
                 'the picture formats are .png, .pdf, .svg and .eps'], file));
    assert(exist(file, 'file') == 0, '%s written', bad{1});
  end
  assert(isequal(findall(0, 'type', 'figure'), open_before), 'a figure left open after the error');
end

function titles_and_sizes()
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  map = basin_for_titles();
  planar = planar_walker();
  % {call writing file f, page [width, height] in pixels at 100 an inch, title expected ('' none)}
  cases = {
    @(f) plot_basin(map, f), [900, 760], 'planar walker: basin of attraction of the period-one gait'
    @(f) plot_basin(map, f, 'my basin', [500, 400]), [500, 400], 'my basin'
    @(f) plot_basin(map, f, 'Size', 'column'), [350, 300], ''
    @(f) plot_basin(map, f, 'Size', 'column', 'Title', 'at 3 deg'), [350, 300], 'at 3 deg'
    @(f) plot_basin(map, f, 'Title', '', 'size', [4, 3]), [400, 300], ''
    @(f) plot_bifurcation(struct('slope', {0.05}, 'angles', {[0.27, 0.28]}), f, 4.39, 'Title', 'route'), [1000, 560], 'route'
    @(f) plot_limit_cycle(planar, [], f, 'Size', 'page'), [700, 315], 'stance leg: limit cycle (blue), heel strike (red dashed)'
  };
  for k = 1:size(cases, 1)
    file = fullfile(folder, sprintf('case%d.pdf', k));
    evalc('fig = cases{k, 1}(file);');
    check_picture(file, cases{k, 2});
    titles = arrayfun(@(a) get(get(a, 'title'), 'string'), findall(fig, 'type', 'axes'), ...
                      'UniformOutput', false);
    close(fig);
    % a title longer than the page allows is broken into lines (gnuplot's \n): the same words
    titles = strrep(titles(~cellfun(@isempty, titles)), '\n', ' ');
    assert((isempty(titles) && isempty(cases{k, 3})) || any(strcmp(titles, cases{k, 3})), ...
           'case %d: titles %s', k, strjoin(titles, ' | '));
  end
  % what cannot be drawn says why
  expect_error(@() plot_limit_cycle(spatial_walker(), [], ''), ...
               'plot_limit_cycle: planar only: the spatial walker has no period-one gait in the reduced post-impact state (use planar_walker; walk_step and walk_steps walk the spatial walker)');
  expect_error(@() plot_limit_cycle(struct('t', 1), [], ''), ...
               'plot_limit_cycle: gait must be the step record of the period-one gait (walk_step with KeepTrajectory) or the planar walker record (planar_walker)');
  expect_error(@() plot_basin(map, '', 'Size', 'huge'), ...
               'plot_basin: Size must be ''column'' (3.5 in wide), ''page'' (7 in wide) or [width, height] in inches, each from 0.5 to 50');
  expect_error(@() plot_bifurcation([], '', 'Titel', 'x'), ...
               'plot_bifurcation: unknown option ''Titel'' (the options are ''Title'' and ''Size'')');
end

function grazed_cells()
  % the lighter-legged walker, whose plane near its gait holds starts whose swings graze
  w = planar_walker('M', 4, 'Mp', 12, 'L', 0.9, 'slope', 2.5 * pi / 180);
  map = basin_map(w, linspace(-0.33, -0.21, 21), linspace(0.85, 1.25, 21));
  assert(map.grazed > 0 && map.grazed < numel(map.grazing), 'grazed %d', map.grazed);
  [rates, angles] = ndgrid(map.rates, map.angles);
  % {options, marks expected: true at the grazed starts, false none}
  cases = {{}, true; {'Grazing', true}, true; {'Grazing', false}, false; {'Title', 'x', 'grazing', 0}, false};
  for k = 1:size(cases, 1)
    fig = plot_basin(map, '', cases{k, 1}{:});
    dots = findobj(fig, 'tag', 'grazing');
    if cases{k, 2}
      assert(numel(dots) == 1, 'case %d: %d sets of marks', k, numel(dots));
      drawn = sortrows([get(dots, 'xdata')(:), get(dots, 'ydata')(:)]);
      want = sortrows([angles(map.grazing), rates(map.grazing)]);
      assert(isequal(drawn, want), 'case %d: the marks are not the grazed starts', k);
    else
      assert(isempty(dots), 'case %d: marks drawn', k);
    end
    close(fig);
  end
  % a map with no start grazed, or none flagged at all, draws no marks by default
  map.grazing(:) = false;
  fig = plot_basin(map, '');
  assert(isempty(findobj(fig, 'tag', 'grazing')), 'marks with no start grazed');
  close(fig);
  fig = plot_basin(basin_for_titles(), '');
  assert(isempty(findobj(fig, 'tag', 'grazing')), 'marks on a map without grazing');
  close(fig);
  expect_error(@() plot_basin(map, '', 'Grazing', 'yes'), 'plot_basin: Grazing must be true or false');
end

function stick_strip_forms()
  w = planar_walker('L', 0.9, 'slope', 2.5 * pi / 180);
  fp = find_fixed_point(w, [-0.27; 1.09; 0.38]);
  st = walk_step(w, w.expand(fp.x), walk_options('KeepTrajectory', true));
  lines = @(fig) get(findobj(fig, 'type', 'line'), {'xdata', 'ydata'});
  fig = plot_stick_strip(w, st, '', 5);
  now_form = lines(fig);
  close(fig);
  fig = plot_stick_strip(st, 0.9, 2.5 * pi / 180, '', 5);
  old_form = lines(fig);
  close(fig);
  assert(numel(now_form) == 2 * 5 * 4 && isequal(now_form, old_form), 'the two forms differ');
  expect_error(@() plot_stick_strip(spatial_walker('slope', 0.05), st, ''), ...
               'plot_stick_strip: planar only: the spatial walker has no period-one gait in the reduced post-impact state (use planar_walker; walk_step and walk_steps walk the spatial walker)');
end

function map = basin_for_titles()
  map = struct('angles', [-0.3, -0.25], 'rates', [1, 1.1], 'outcome', [0, 1; 1, 3], ...
               'gait', [-0.271; 1.092; 0.377]);
end

function expect_near(got, want, what)
  % within a point: the page is laid out in whole points
  assert(isequal(size(got), size(want)) && all(abs(got - want) <= 1), '%s: got [%s], want [%s]', ...
         what, num2str(got), num2str(want));
end

function walk_main_folder()
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  outdir = fullfile(folder, 'out');
  here = pwd();
  back = onCleanup(@() cd(here));
  cd(folder);   % where the default build/walk would appear
  evalc('walk_main(outdir)');
  want = {'planar_limit_cycle.png', 'planar_step_strip.png', 'spatial_roll.png', ...
          'planar_gait.gif', 'spatial_roll.gif'};
  got = dir(outdir);
  assert(isempty(setxor({got(~[got.isdir]).name}, want)), 'written: %s', strjoin({got.name}, ', '));
  assert(~exist(fullfile(folder, 'build'), 'dir'), 'walk_main also wrote into build/');
end

function head = read_head(file)
  % the whole file as text (pictures of a few tens of kilobytes)
  fid = fopen(file, 'r');
  head = fread(fid, Inf, 'uint8=>char')';
  fclose(fid);
  head(head > 127 | head == 0) = ' ';   % binary streams; the signatures are text
end

function folder = temp_folder()
  folder = tempname();
  mkdir(folder);
end

function remove_folder(folder)
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

function out = quietly(f)
  % the result of f(), without what it prints
  evalc('out = f();');
end

function text_laid_out()
  % a sweep's dots and a basin drawn from made-up records, so that no walk is needed
  slopes = linspace(3, 4.6, 40) * pi / 180;
  sweep = struct('slope', num2cell(slopes), ...
                 'angles', num2cell(repmat(linspace(0.3, 0.4, 8)', 1, 40), 1));
  map = struct('angles', linspace(-0.35, -0.2, 11), 'rates', linspace(0.9, 1.3, 11), ...
               'outcome', mod(reshape(1:121, 11, 11), 4), 'gait', [-0.27, 1.09]);
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  drawings = {'bifurcation', @(f) plot_bifurcation(sweep, f, 4.391)
              'basin', @(f) plot_basin(map, f)};
  for k = 1:size(drawings, 1)
    file = fullfile(folder, [drawings{k, 1}, '.svg']);
    evalc('drawings{k, 2}(file)');
    faults = svg_layout_faults(file);
    assert(isempty(faults), '%s: %s', drawings{k, 1}, strjoin(faults, '; '));
  end
end

function paper_sizes()
  drawings = fixtures();
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  found = {};
  for k = 1:size(drawings, 1)
    for size_in = {'column', 'page', [3.5, 2.4]}
      file = fullfile(folder, [drawings{k, 1}, '.svg']);
      evalc('drawings{k, 3}(file, ''Size'', size_in{1})');
      for fault = svg_layout_faults(file)
        found{end + 1} = sprintf('%s at %s: %s', drawings{k, 1}, strtrim(disp(size_in{1})), fault{1}); %#ok<AGROW>
      end
    end
  end
  assert(isempty(found), '%s', strjoin(found, '; '));
end

function dense_dots()
  % 120 slopes of 48 angles each, the first half of the slopes on one angle (a period-one gait,
  % its points drawn on one another), the rest spread over 48 (a chaotic band)
  slopes = linspace(3, 4.6, 120) * pi / 180;
  angles = repmat(0.3 + 0.001 * (1:120), 48, 1);
  angles(:, 61:end) = 0.3 + 0.1 * mod((1:48)' * 0.618 + (61:120) * 0.1234, 1);
  sweep = struct('slope', num2cell(slopes), 'angles', num2cell(angles, 1));
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  bytes = zeros(1, 2);
  formats = {'.pdf', '.svg'};
  for k = 1:2
    file = fullfile(folder, ['sweep', formats{k}]);
    evalc('plot_bifurcation(sweep, file, 4.391)');
    listing = dir(file);
    bytes(k) = listing.bytes;
  end
  assert(bytes(2) < 2 * bytes(1), 'the SVG is %d B, the PDF %d B', bytes(2), bytes(1));
  svg = fileread(file);
  at = reshape(str2double([regexp(svg, '<use xlink:href="#tavik-dot-\d+" x="([^"]+)" y="([^"]+)"/>', ...
                                  'tokens'){:}]), 2, [])';
  % 60 slopes of one point and 60 of 48 distinct points, each drawn once
  assert(size(at, 1) == 60 + 60 * 48, '%d dots written', size(at, 1));
  assert(size(unique(round(at * 100), 'rows'), 1) == size(at, 1), 'a dot written twice');
  % the dots where the axes put them: the slopes' columns, 120 of them evenly spaced (to the
  % PDF's 0.05 pt steps; a dot is 1.4 pt across)
  columns = unique(round(at(:, 1) * 100) / 100);
  assert(numel(columns) == 120 && max(abs(diff(columns, 2))) <= 0.1, ...
         'the dots'' columns moved: %d columns, spacing uneven by %g pt', numel(columns), ...
         max(abs(diff(columns, 2))));
end

function text_check_finds_faults()
  % a second panel drawn over the first, the first's x-label under it, and a label past the
  % right edge
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  file = fullfile(folder, 'planted.svg');
  fig = hidden_figure(350, 240, 8);
  axes('position', [0.2, 0.5, 0.7, 0.4]);
  plot(1:3);
  xlabel('upper x-label');
  text(3.3, 2.5, 'past the edge of the page');
  axes('position', [0.2, 0.1, 0.7, 0.45]);
  plot(1:3);
  save_figure(fig, file);
  faults = svg_layout_faults(file);
  for want = {'"past the edge of the page" leaves the page', ...
              '"upper x-label" is hidden under a panel drawn after it'}
    assert(any(strcmp(faults, want{1})), 'not found: %s (found: %s)', want{1}, strjoin(faults, '; '));
  end
end

function faults = svg_layout_faults(file)
  % The text of an SVG drawn by mutool, each string a box in points on the page: from its first
  % glyph's x (mutool writes every glyph's x) to the last glyph's x plus 0.6 em (Helvetica's
  % widest digits and most letters are 0.56 em or less), from 0.7 em above its baseline (the
  % capitals, 0.72 em) to 0.2 em below (the descenders), turned by its text's matrix; the lines
  % of one label stand 0.91 em apart. A fault is two boxes
  % that overlap, a box that leaves the page, or a box under a white area drawn after it (an
  % axes' background, a legend's box) which hides it.
  svg = fileread(file);
  page = str2double(regexp(svg, '<svg[^>]*viewBox="0 0 ([\d.]+) ([\d.]+)"', 'tokens', 'once'));
  boxes = zeros(0, 4);
  names = {};
  at = [];
  [texts, starts] = regexp(svg, '<text([^>]*)>(.*?)</text>', 'tokens', 'start');
  for k = 1:numel(texts)
    m = str2double(strsplit(regexp(texts{k}{1}, 'transform="matrix\(([^)]*)\)"', 'tokens', 'once'){1}));
    em = str2double(regexp(texts{k}{1}, 'font-size="([\d.]+)"', 'tokens', 'once'){1});
    for span = regexp(texts{k}{2}, '<tspan([^>]*)>([^<]*)</tspan>', 'tokens')
      y = str2double(regexp(span{1}{1}, '\sy="([^"]*)"', 'tokens', 'once'){1});
      x = str2double(strsplit(strtrim(regexp(span{1}{1}, '\sx="([^"]*)"', 'tokens', 'once'){1})));
      if isempty(strtrim(span{1}{2}))
        continue;
      end
      corners = [x(1), x(1), x(end) + 0.6 * em, x(end) + 0.6 * em; ...
                 y - 0.7 * em, y + 0.2 * em, y - 0.7 * em, y + 0.2 * em];
      onpage = [m(1), m(3); m(2), m(4)] * corners + [m(5); m(6)];
      boxes(end + 1, :) = [min(onpage, [], 2)', max(onpage, [], 2)'];
      names{end + 1} = regexprep(span{1}{2}, '&#x2212;', '-');
      at(end + 1) = starts(k);
    end
  end
  faults = {};
  slack = 0.3;   % points: glyph boxes of one line may touch
  for i = 1:numel(names)
    b = boxes(i, :);
    if b(1) < -slack || b(2) < -slack || b(3) > page(1) + slack || b(4) > page(2) + slack
      faults{end + 1} = sprintf('"%s" leaves the page', names{i});
    end
    for j = i + 1:numel(names)
      c = boxes(j, :);
      if min(b(3), c(3)) - max(b(1), c(1)) > slack && min(b(4), c(4)) - max(b(2), c(2)) > slack
        faults{end + 1} = sprintf('"%s" overlaps "%s"', names{i}, names{j});
      end
    end
  end
  % white areas as mutool writes them: a rectangle path in tenths of a point, y up
  [white, wstart] = regexp(svg, ['<path transform="matrix\(\.1,0,0,-\.1,0,([\d.]+)\)" d="M([\d.]+) ([\d.]+)H([\d.]+)', ...
                                 'V([\d.]+)H[\d.]+Z" fill="#ffffff"/>'], 'tokens', 'start');
  for w = 1:numel(white)
    v = str2double(white{w});
    area = [min(v(2), v(4)) / 10, v(1) - max(v(3), v(5)) / 10, max(v(2), v(4)) / 10, v(1) - min(v(3), v(5)) / 10];
    if area(3) - area(1) >= page(1) - 1 && area(4) - area(2) >= page(2) - 1
      continue;   % the page's own background
    end
    for i = find(at < wstart(w))
      b = boxes(i, :);
      if min(b(3), area(3)) - max(b(1), area(1)) > slack && min(b(4), area(4)) - max(b(2), area(2)) > slack
        faults{end + 1} = sprintf('"%s" is hidden under a panel drawn after it', names{i});
      end
    end
  end
end

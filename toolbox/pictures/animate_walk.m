function anim = animate_walk(walker, steps, file, varargin)
% ANIMATE_WALK  The walker in motion over the steps of a walk: an animated GIF, numbered frames.
%
%   anim = animate_walk(walker, steps, file) draws the step records of walk_steps (walked
%   with walk_options('KeepTrajectory', true)) at even times, the time in each frame, and
%   writes them to file as an animated GIF that plays in a loop, in real time.
%     planar walker   from the side, on its ramp at its true angle, the stance foot moving
%                     on at each heel strike; one leg blue, the other red (planar_ab too)
%     spatial walker  from the side (left) and from the front (right), same scale, so that
%                     the roll shows as the walker tips toward its swing leg or rolls over
%   A fall is drawn as far as the walk went.
%
%   Name/value options:
%     'Frames'       number of frames (36)
%     'Size'         [width, height] in pixels (320 x 240 planar, 480 x 240 spatial)
%     'FrameFolder'  also write each frame there as frame_0001.png, frame_0002.png, ...
%     'Speed'        playback against real time (1)
%     'View'         the spatial walker: 'both' (side and front, the default) or 'front' (the
%                    front view alone, the whole picture: the roll and the step widths large)
%   An empty file writes only the frames.
%
%   anim describes what was drawn: file, frames, size, times (s), hip_px (the hip's pixel,
%   [column, row] from the top left, in each frame; for the spatial walker in the front view)
%   and hip (the hip's place in metres: planar [along, up], spatial [forward, lateral, up]).
%
%   The frames are drawn into images directly (no figure, no printing: milliseconds a
%   frame). The GIF is compressed by gifsicle when it is installed (GraphicsMagick, with
%   which Octave writes GIF, stores the pixels uncompressed: ten times the size).
%
%   Example: [steps, reason] = walk_steps(planar_walker(), q, 4, walk_options('KeepTrajectory', true));
%            animate_walk(planar_walker(), steps, 'gait.gif');

% SPDX-License-Identifier: BSD-3-Clause

  o = struct('Frames', 36, 'Size', [], 'FrameFolder', '', 'Speed', 1, 'View', 'both');
  o = options_of(o, varargin);
  if ~ischar(o.View) || ~any(strcmp(o.View, {'both', 'front'}))
    error('animate_walk: View must be ''both'' or ''front''');
  end
  front_only = strcmp(walker.kind, 'spatial') && strcmp(o.View, 'front');
  if ~any(strcmp(walker.kind, {'planar', 'planar_ab', 'spatial'}))
    error('animate_walk: unknown walker kind ''%s''', walker.kind);
  end
  if isempty(o.Size)
    o.Size = [320, 240];
    if strcmp(walker.kind, 'spatial') && ~front_only, o.Size = [480, 240]; end
  end
  if ~isempty(file)
    [~, ~, ext] = fileparts(file);
    if ~strcmpi(ext, '.gif')
      error('animate_walk: cannot write ''%s'': an animation is written as .gif', file);
    end
  end
  if isempty(steps) || all(arrayfun(@(s) isempty(s.t), steps))
    error('animate_walk: the steps carry no trajectory: walk with walk_options(''KeepTrajectory'', true)');
  end
  steps = steps(arrayfun(@(s) ~isempty(s.t), steps));

  % every frame's time and pose, from which the view is fitted to all of them
  starts = cumsum([0, arrayfun(@(s) s.t(end), steps)]);
  times = linspace(0, starts(end), o.Frames);
  poses = arrayfun(@(t) pose_at(walker, steps, starts, t), times, 'UniformOutput', false);
  poses = [poses{:}];
  view = fit_view(walker, poses, o.Size, front_only);

  if ~isempty(o.FrameFolder) && ~exist(o.FrameFolder, 'dir')
    mkdir(o.FrameFolder);
  end
  if ~isempty(file)
    folder = fileparts(file);
    if ~isempty(folder) && ~exist(folder, 'dir'), mkdir(folder); end
  end
  delay = starts(end) / max(o.Frames - 1, 1) / o.Speed;
  palette = gif_palette();
  hip_px = zeros(o.Frames, 2);
  frames = zeros(o.Size(2), o.Size(1), 1, o.Frames, 'uint8');
  for k = 1:o.Frames
    img = draw_pose(walker, view, poses(k), times(k));
    if ~isempty(o.FrameFolder)
      imwrite(img, fullfile(o.FrameFolder, sprintf('frame_%04d.png', k)));
    end
    if ~isempty(file)
      frames(:, :, 1, k) = nearest_colours(img, palette);
    end
    hip_px(k, :) = to_pixel(view, numel(view.limits), poses(k).hip_view);
  end
  if ~isempty(file)
    write_gif(file, frames, palette, delay);
  end
  anim = struct('file', file, 'frames', o.Frames, 'size', o.Size, 'times', times, ...
                'hip_px', hip_px, 'hip', vertcat(poses.hip));
end

function o = options_of(o, pairs)
  if mod(numel(pairs), 2) ~= 0
    error('animate_walk: expected name/value pairs');
  end
  names = fieldnames(o);
  for k = 1:2:numel(pairs)
    hit = strcmpi(names, pairs{k});
    if ~any(hit)
      error('animate_walk: unknown option ''%s''', pairs{k});
    end
    o.(names{hit}) = pairs{k + 1};
  end
end

function p = pose_at(walker, steps, starts, t)
  % the walker's points at time t of the walk: each step starts where the last one's swing
  % foot struck the ground
  k = find(starts(1:end - 1) <= t, 1, 'last');
  foot = zeros(1, 3);
  for j = 1:k - 1
    p = step_points(walker, steps, j, steps(j).y(end, :)', foot);
    foot = p.swing_foot;
  end
  s = steps(k);
  local = min(max(t - starts(k), s.t(1)), s.t(end));
  q = interp1(s.t, s.y, local, 'linear')';
  if numel(s.t) == 1, q = s.y(1, :)'; end
  p = step_points(walker, steps, k, q, foot);
  p.stance_leg = mod(k - 1, 2) + 1;   % which of the two legs stands: they take turns
end

function p = step_points(walker, steps, k, q, foot)
  % stance foot, hip(s) and swing foot, in the world: planar [along the ramp, normal, 0]
  % rotated onto the ramp's true angle, spatial [forward, lateral, up]
  switch walker.kind
    case {'planar', 'planar_ab'}
      L = walker.params.L;
      slope = walker.params.slope;
      hip = foot(1:2) + L * [sin(q(1)), cos(q(1))];
      swing = hip - L * [sin(q(2)), cos(q(2))];
      R = [cos(slope), -sin(slope); sin(slope), cos(slope)];   % row vectors: p * R
      p.stance_foot = [foot(1:2), 0];
      p.swing_foot = [swing, 0];
      p.hips = [hip * R; hip * R];
      p.world = [foot(1:2) * R; hip * R; swing * R];
      p.hip = hip * R;
      p.hip_view = hip * R;
    case 'spatial'
      l = walker.params.l;
      % each heel strike hands on the mirrored walker: the hip width changes sign
      w = walker.params.w * (-1)^(k - 1);
      if k > 1 && isfield(steps, 'w_next') && ~isempty(steps(k - 1).w_next)
        w = steps(k - 1).w_next;
      end
      hip1 = [l * sin(q(2)), 0, l * cos(q(2))];
      hip2 = hip1 + [0, w, 0];
      swing = hip2 - l * [sin(q(2) + q(3)), 0, cos(q(2) + q(3))];
      % the roll q0 turns the walker about the forward axis through its stance foot
      c = cos(q(1)); s = sin(q(1));
      roll = @(r) [r(1), r(2) * c + r(3) * s, -r(2) * s + r(3) * c];
      p.stance_foot = foot;
      p.swing_foot = foot + roll(swing);
      p.hips = [foot + roll(hip1); foot + roll(hip2)];
      p.world = [foot; p.hips; p.swing_foot];
      p.hip = mean(p.hips, 1);
      p.hip_view = p.hip(2:3);   % the front view: lateral across, up
  end
end

function view = fit_view(walker, poses, size_px, front_only)
  % data limits of each panel, one scale (metres a pixel) for all, the points framed with a
  % margin of a sixth of the leg
  pad = walker.leg / 6;
  all_points = vertcat(poses.world);
  switch walker.kind
    case {'planar', 'planar_ab'}
      ranges = {[min(all_points(:, 1)), max(all_points(:, 1))], ...
                [min(all_points(:, 2)), max(all_points(:, 2))]};
      panels = 1;
    case 'spatial'
      ranges = {[min(all_points(:, 1)), max(all_points(:, 1))], ...
                [min(all_points(:, 2)), max(all_points(:, 2))], ...
                [min(0, min(all_points(:, 3))), max(all_points(:, 3))]};
      panels = 2;
      if front_only
        ranges = ranges(2:3);   % lateral across, up
        panels = 1;
      end
  end
  ranges = cellfun(@(r) r + [-pad, pad], ranges, 'UniformOutput', false);
  ranges{end}(2) = ranges{end}(2) + pad;   % room above the head for the time
  width = size_px(1) / panels;
  height = size_px(2);
  if panels == 1
    scale = max(diff(ranges{1}) / width, diff(ranges{2}) / height);
    view.limits = {[centred(ranges{1}, scale * width), centred(ranges{2}, scale * height)]};
  else
    scale = max([diff(ranges{1}) / width, diff(ranges{2}) / width, diff(ranges{3}) / height]);
    up = centred(ranges{3}, scale * height);
    view.limits = {[centred(ranges{1}, scale * width), up], [centred(ranges{2}, scale * width), up]};
  end
  view.kind = walker.kind;
  view.front_only = front_only;
  view.size = size_px;
  view.panels = panels;
  % the ramp or the ground, drawn a leg beyond the walk at both ends
  view.ground = [min(all_points(:, 1)) - walker.leg, max(all_points(:, 1)) + walker.leg];
  if any(strcmp(walker.kind, {'planar', 'planar_ab'}))
    view.slope = walker.params.slope;
  end
end

function r = centred(range, span)
  r = mean(range) + [-span, span] / 2;
end

function img = draw_pose(walker, view, p, t)
  % the frame as an RGB image (uint8), drawn here rather than printed from a figure: a
  % printed frame costs a third of a second, this a few milliseconds. Each shape is a stamp
  % (pixels, coverage, colour), laid on the image here, where the image is changed in place
  img = ones(view.size(2), view.size(1), 3);
  shape = [view.size(2), view.size(1)];
  stamps = {};
  colours = {[0.15, 0.35, 0.80], [0.85, 0.15, 0.15]};
  stance = colours{p.stance_leg};
  swing = colours{3 - p.stance_leg};
  ground = [0.45, 0.45, 0.45];
  thick = max(2, round(view.size(2) / 80));
  hip_radius = 1.6 * thick;
  switch walker.kind
    case {'planar', 'planar_ab'}
      % the ramp through the first stance foot, descending to the right
      g = view.ground;
      px = @(r) to_pixel(view, 1, r);
      stamps{end + 1} = line_stamp(shape, px([g(1), -tan(view.slope) * g(1)]), px([g(2), -tan(view.slope) * g(2)]), ...
                      thick * 0.75, ground);
      P = p.world(:, 1:2);
      stamps{end + 1} = line_stamp(shape, px(P(3, :)), px(P(2, :)), thick, swing);
      stamps{end + 1} = line_stamp(shape, px(P(1, :)), px(P(2, :)), thick, stance);
      stamps{end + 1} = disc_stamp(shape, px(P(2, :)), hip_radius, [0, 0, 0]);
    case 'spatial'
      % rows of P: stance foot, stance hip, swing hip, swing foot
      views = {'side', 'front'};
      if view.front_only
        views = {'front'};
      end
      for panel = 1:numel(views)
        px = @(r) to_pixel(view, panel, r);
        lim = view.limits{panel};
        if strcmp(views{panel}, 'side')
          P = p.world(:, [1, 3]);   % from the side: forward across, up
        else
          P = p.world(:, [2, 3]);   % from the front: lateral across, up
        end
        stamps{end + 1} = line_stamp(shape, px([lim(1), 0]), px([lim(2), 0]), thick * 0.75, ground);
        stamps{end + 1} = line_stamp(shape, px(P(3, :)), px(P(4, :)), thick, swing);
        stamps{end + 1} = line_stamp(shape, px(P(2, :)), px(P(3, :)), thick, [0, 0, 0]);
        stamps{end + 1} = line_stamp(shape, px(P(1, :)), px(P(2, :)), thick, stance);
        stamps{end + 1} = disc_stamp(shape, px(mean(P(2:3, :), 1)), hip_radius, [0, 0, 0]);
      end
      % the panels' names and the line between them
      width = view.size(1) / view.panels;
      scale = text_scale(view);
      if ~view.front_only
        stamps{end + 1} = line_stamp(shape, [width, 0], [width, view.size(2)], 1, [0.8, 0.8, 0.8]);
        stamps = [stamps, text_stamps(shape, 'side', [width - 6 * scale * 6, 4 * scale], scale, [0.3, 0.3, 0.3])];
      end
      stamps = [stamps, text_stamps(shape, 'front', [view.panels * width - 6 * scale * 7, 4 * scale], scale, [0.3, 0.3, 0.3])];
  end
  scale = text_scale(view);
  stamps = [stamps, text_stamps(shape, sprintf('t = %.2f s', t), [4 * scale, 4 * scale], scale, [0, 0, 0])];
  for k = 1:numel(stamps)
    st = stamps{k};
    if isempty(st.rows) || isempty(st.cols), continue; end
    for c = 1:3
      img(st.rows, st.cols, c) = img(st.rows, st.cols, c) .* (1 - st.alpha) + st.colour(c) * st.alpha;
    end
  end
  img = uint8(round(255 * img));
end

function px = to_pixel(view, panel, point)
  % [column, row] of a point of a panel, continuous, from the top left corner of the picture:
  % the pixel (i, j) spans columns j - 1 to j and rows i - 1 to i
  lim = view.limits{panel};
  width = view.size(1) / view.panels;
  px = [(panel - 1) * width + (point(1) - lim(1)) / diff(lim(1:2)) * width, ...
        (lim(4) - point(2)) / diff(lim(3:4)) * view.size(2)];
end

function st = line_stamp(shape, a, b, thickness, colour)
  % a segment from pixel a to pixel b, its edges smoothed over a pixel
  reach = thickness / 2 + 1;
  [cols, rows, x, y] = box_of(shape, [a; b], reach);
  d = b - a;
  along = ((x - a(1)) * d(1) + (y - a(2)) * d(2)) / max(d * d', eps);
  along = min(max(along, 0), 1);
  distance = hypot(x - a(1) - along * d(1), y - a(2) - along * d(2));
  st = stamp(rows, cols, min(max(thickness / 2 + 0.5 - distance, 0), 1), colour);
end

function st = disc_stamp(shape, centre, radius, colour)
  [cols, rows, x, y] = box_of(shape, centre, radius + 1);
  distance = hypot(x - centre(1), y - centre(2));
  st = stamp(rows, cols, min(max(radius + 0.5 - distance, 0), 1), colour);
end

function [cols, rows, x, y] = box_of(shape, points, reach)
  % the pixels within reach of the points, and their centres
  cols = max(1, floor(min(points(:, 1)) - reach)):min(shape(2), ceil(max(points(:, 1)) + reach));
  rows = max(1, floor(min(points(:, 2)) - reach)):min(shape(1), ceil(max(points(:, 2)) + reach));
  [x, y] = meshgrid(cols - 0.5, rows - 0.5);
end

function st = stamp(rows, cols, alpha, colour)
  st = struct('rows', rows, 'cols', cols, 'alpha', alpha, 'colour', colour);
end

function scale = text_scale(view)
  scale = max(1, round(view.size(2) / 120));
end

function stamps = text_stamps(shape, str, corner, scale, colour)
  % str in a 5 x 7 pixel font, each font pixel scale x scale, from the top left corner given
  glyphs = font_5x7();
  x = corner(1);
  stamps = {};
  for ch = str
    if isfield(glyphs, glyph_name(ch))
      mask = kron(double(glyphs.(glyph_name(ch))), ones(scale));
      rows = round(corner(2)) + (1:size(mask, 1));
      cols = round(x) + (1:size(mask, 2));
      keep = rows >= 1 & rows <= shape(1);
      fit = cols >= 1 & cols <= shape(2);
      stamps{end + 1} = stamp(rows(keep), cols(fit), mask(keep, fit), colour); %#ok<AGROW>
    end
    x = x + 6 * scale;
  end
end

function name = glyph_name(ch)
  name = sprintf('c%d', double(ch));
end

function glyphs = font_5x7()
  % the characters of the frames' texts: the time and the panels' names
  persistent cache
  if ~isempty(cache), glyphs = cache; return; end
  rows = {
    '0', {'01110', '10001', '10011', '10101', '11001', '10001', '01110'}
    '1', {'00100', '01100', '00100', '00100', '00100', '00100', '01110'}
    '2', {'01110', '10001', '00001', '00010', '00100', '01000', '11111'}
    '3', {'11110', '00001', '00001', '01110', '00001', '00001', '11110'}
    '4', {'00010', '00110', '01010', '10010', '11111', '00010', '00010'}
    '5', {'11111', '10000', '11110', '00001', '00001', '10001', '01110'}
    '6', {'00110', '01000', '10000', '11110', '10001', '10001', '01110'}
    '7', {'11111', '00001', '00010', '00100', '01000', '01000', '01000'}
    '8', {'01110', '10001', '10001', '01110', '10001', '10001', '01110'}
    '9', {'01110', '10001', '10001', '01111', '00001', '00010', '01100'}
    '.', {'00000', '00000', '00000', '00000', '00000', '01100', '01100'}
    '=', {'00000', '00000', '11111', '00000', '11111', '00000', '00000'}
    '-', {'00000', '00000', '00000', '11111', '00000', '00000', '00000'}
    't', {'01000', '01000', '11100', '01000', '01000', '01001', '00110'}
    's', {'00000', '00000', '01111', '10000', '01110', '00001', '11110'}
    'i', {'00100', '00000', '01100', '00100', '00100', '00100', '01110'}
    'd', {'00001', '00001', '01101', '10011', '10001', '10011', '01101'}
    'e', {'00000', '00000', '01110', '10001', '11111', '10000', '01110'}
    'f', {'00110', '01001', '01000', '11100', '01000', '01000', '01000'}
    'r', {'00000', '00000', '10110', '11001', '10000', '10000', '10000'}
    'o', {'00000', '00000', '01110', '10001', '10001', '10001', '01110'}
    'n', {'00000', '00000', '10110', '11001', '10001', '10001', '10001'}
  };
  glyphs = struct();
  for k = 1:size(rows, 1)
    glyphs.(glyph_name(rows{k, 1})) = vertcat(rows{k, 2}{:}) == '1';
  end
  cache = glyphs;
end

function map = gif_palette()
  % a GIF holds 256 colours: a 6 x 6 x 6 colour cube and 40 greys for the smoothed edges
  cube = linspace(0, 1, 6);
  [r, g, b] = ndgrid(cube, cube, cube);
  grey = linspace(0, 1, 40)';
  map = [r(:), g(:), b(:); grey, grey, grey];
end

function index = nearest_colours(img, map)
  % the palette index of each pixel: the nearer of its cube colour and its grey
  v = reshape(double(img) / 255, [], 3);
  ic = round(v * 5);
  cube = ic(:, 1) + 6 * ic(:, 2) + 36 * ic(:, 3);
  cube_error = sum((v - ic / 5) .^ 2, 2);
  ig = round(mean(v, 2) * 39);
  grey_error = sum((v - ig / 39) .^ 2, 2);
  index = cube;
  use_grey = grey_error < cube_error;
  index(use_grey) = 216 + ig(use_grey);
  index = uint8(reshape(index, size(img, 1), size(img, 2)));
  assert(size(map, 1) == 256);
end

function write_gif(file, frames, palette, delay)
  % A looping GIF89a written here: Octave's imwrite (GraphicsMagick) takes a tenth of a second
  % a frame, stores the pixels uncompressed, and of a 4-D indexed array writes the first frame
  % over and over. The pixels go out as 9-bit literal codes, with a clear code every 254
  % (before the decoder's table would need 10 bits), which any GIF reader takes; gifsicle,
  % when installed, then compresses the file tenfold.
  [height, width, ~, count] = size(frames);
  u16 = @(v) [mod(v, 256), floor(v / 256)];
  centiseconds = round(100 * delay);
  colours = uint8(round(255 * palette'));
  out = {uint8([double('GIF89a'), u16(width), u16(height), 247, 0, 0]), ...   % 256 colours, global
         colours(:)', ...
         uint8([33, 255, 11, double('NETSCAPE2.0'), 3, 1, 0, 0, 0])};       % loop for ever
  for k = 1:count
    pixels = double(reshape(frames(:, :, 1, k)', 1, []));   % row by row
    out{end + 1} = uint8([33, 249, 4, 4, u16(centiseconds), 0, 0, ...   % delay, keep the frame
                          44, 0, 0, 0, 0, u16(width), u16(height), 0, 8]);
    out{end + 1} = sub_blocks(literal_codes(pixels));
  end
  out{end + 1} = uint8(59);
  fid = fopen(file, 'w');
  if fid < 0
    error('animate_walk: cannot write %s', file);
  end
  fwrite(fid, [out{:}], 'uint8');
  fclose(fid);
  persistent have_gifsicle
  if isempty(have_gifsicle)
    [status, ~] = system('command -v gifsicle');
    have_gifsicle = status == 0;
  end
  if have_gifsicle
    % the file fopen wrote (Octave's expands ~), one argument of gifsicle's own, read by no
    % shell; ./ before a relative name, so that no name is read as an option (-...) or a frame
    % (#...)
    target = file;
    if exist('OCTAVE_VERSION', 'builtin')
      target = tilde_expand(file);
    end
    if target(1) ~= '/'
      target = ['./', target];
    end
    [status, text] = tavik_internal.run_program('gifsicle', {'--no-warnings', '-b', target});
    if status ~= 0
      warning('tavik:gif', 'animate_walk: gifsicle could not compress %s: %s', file, strtrim(text));
    end
  end
end

function bytes = literal_codes(pixels)
  % the LZW stream of 8-bit pixels as literals: clear, up to 254 pixels, clear, ..., end
  run = 254;
  n = numel(pixels);
  runs = ceil(n / run);
  codes = 256 * ones(1, n + runs + 1);   % 256 clear, 257 end of information
  at = (1:n) + ceil((1:n) / run);        % each pixel after the clears before it
  codes(at) = pixels;
  codes(end) = 257;
  % 9 bits a code, least significant first, packed into bytes: eight codes make nine bytes,
  % byte b of which holds the high bits of one code and the low bits of the next
  total = ceil(9 * numel(codes) / 8);
  C = reshape([codes, zeros(1, mod(-numel(codes), 8))], 8, []);
  B = zeros(9, size(C, 2));
  for b = 0:8
    i = floor(8 * b / 9) + 1;
    shift = 8 * b - 9 * (i - 1);
    v = floor(C(i, :) / 2 ^ shift);
    if i < 8
      v = v + C(i + 1, :) * 2 ^ (9 - shift);
    end
    B(b + 1, :) = mod(v, 256);
  end
  bytes = B(1:total);
end

function data = sub_blocks(bytes)
  % the image data in blocks of at most 255 bytes, each after its length; 0 ends them
  n = numel(bytes);
  full = floor(n / 255);
  blocks = [255 * ones(1, full); reshape(bytes(1:255 * full), 255, [])];
  rest = bytes(255 * full + 1:end);
  tail = [];
  if ~isempty(rest), tail = [numel(rest), rest]; end
  data = uint8([blocks(:)', tail, 0]);
end

function cases = test_animation()
% The walker in motion: animate_walk's GIF and numbered frames show the states of the walk
% they are made of, for both walkers.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {'a planar gait into GIF and frames: count, size, the hip where the states put it', @planar_gait
           'the spatial walker rolling over: the hip in the front view, first frame to last', @spatial_roll
           'the hip moves on smoothly across heel strikes: each step starts where the last one ended', @hip_continuous
           'a file that is not .gif, or steps with no trajectory, are errors', @errors};
end

function [planar, steps] = planar_walk(nsteps)
  [model2] = walking_models();
  planar = planar_walker('Model', model2);
  x = [-0.271028680498838; 1.092383589884313; 0.377373948908730];
  [steps, reason] = walk_steps(planar, planar.expand(x), nsteps, walk_options('KeepTrajectory', true));
  assert(strcmp(reason, 'completed'));
end

function [spatial, steps] = spatial_walk()
  [~, model3] = walking_models();
  spatial = spatial_walker('Model', model3);
  [steps, reason] = walk_steps(spatial, [-0.05; -0.15; 0.30; 0; 0.80; -1.00], 50, ...
                               walk_options('KeepTrajectory', true));
  assert(strcmp(reason, 'rolled over'), 'the spatial walker %s', reason);
end

function planar_gait()
  [planar, steps] = planar_walk(3);
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  file = fullfile(folder, 'gait.gif');
  frames_folder = fullfile(folder, 'frames');
  anim = animate_walk(planar, steps, file, 'Frames', 12, 'Size', [200, 150], 'FrameFolder', frames_folder);
  gif = check_gif(file, 12, [200, 150]);
  pngs = dir(fullfile(frames_folder, 'frame_*.png'));
  assert(numel(pngs) == 12 && strcmp(pngs(end).name, 'frame_0012.png'), '%d numbered frames', numel(pngs));
  % the GIF's frames are the numbered ones, to the palette's rounding
  for k = [1, 12]
    png = double(imread(fullfile(frames_folder, pngs(k).name)));
    assert(max(abs(png(:) - gif{k}(:))) <= 30, 'GIF frame %d differs from its PNG', k);
  end
  % the walk's time: from the start to the last heel strike
  expect_close(anim.times([1, end]), [0, sum(arrayfun(@(s) s.t(end), steps))], 'frame times');
  check_hip(gif, anim);
  % down the ramp: three steps on, the hip is ahead, and lower by the ramp's drop
  moved = anim.hip(end, :) - anim.hip(1, :);
  assert(moved(1) > 2 * 0.3, 'the hip went %.3f m forward in three steps', moved(1));
  assert(moved(2) < 0, 'the hip did not go down the ramp');
end

function spatial_roll()
  [spatial, steps] = spatial_walk();
  folder = temp_folder();
  remove = onCleanup(@() remove_folder(folder));
  file = fullfile(folder, 'roll.gif');
  anim = animate_walk(spatial, steps, file, 'Frames', 10, 'Size', [300, 150]);
  gif = check_gif(file, 10, [300, 150]);
  check_hip(gif, anim);
  % rolling over: the hip ends far to one side of where it stood, and lower
  moved = anim.hip(end, :) - anim.hip(1, :);
  assert(abs(moved(2)) > 0.2 && moved(3) < -0.05, 'the hip moved [%s] m', num2str(moved));
end

function hip_continuous()
  % at a heel strike the hip does not move: from frame to frame it goes no further than its
  % speed allows, also where the stance foot changes
  [planar, steps2] = planar_walk(3);
  [spatial, steps3] = spatial_walk();
  for run = {{planar, steps2}, {spatial, steps3}}
    [walker, steps] = run{1}{:};
    anim = animate_walk(walker, steps, '', 'Frames', 150, 'Size', [40, 30]);
    jumps = sqrt(sum(diff(anim.hip) .^ 2, 2));
    dt = anim.times(2) - anim.times(1);
    % the hip's fastest speed along the walk, from the legs' rates (|hip velocity| <= leg x rate)
    states = vertcat(steps.y);
    rates = states(:, 3:4);                               % stance and swing rates
    if strcmp(walker.kind, 'spatial'), rates = states(:, 4:6); end   % roll, stance, inter-leg
    top = walker.leg * max(sqrt(sum(rates .^ 2, 2)));
    assert(max(jumps) <= 1.5 * top * dt, '%s: the hip jumps %.3f m between frames (at most %.3f)', ...
           walker.kind, max(jumps), top * dt);
  end
end

function errors()
  [planar, steps] = planar_walk(1);
  expect_error(@() animate_walk(planar, steps, 'gait.png'), ...
               'animate_walk: cannot write ''gait.png'': an animation is written as .gif');
  bare = walk_steps(planar, steps(1).qend, 1, walk_options());
  expect_error(@() animate_walk(planar, bare, 'gait.gif'), ...
               'animate_walk: the steps carry no trajectory: walk with walk_options(''KeepTrajectory'', true)');
  expect_error(@() animate_walk(planar, steps, 'gait.gif', 'Frame', 3), ...
               'animate_walk: unknown option ''Frame''');
end

function frames = check_gif(file, count, size_px)
  % a GIF89a that loops, count frames of the size asked for; its frames as RGB in 0..255
  fid = fopen(file, 'r');
  head = fread(fid, Inf, 'uint8=>char')';
  fclose(fid);
  assert(strncmp(head, 'GIF89a', 6), 'not a GIF');
  assert(~isempty(strfind(head, 'NETSCAPE2.0')), 'the GIF does not loop');
  info = imfinfo(file);
  assert(numel(info) == count, '%d frames, not %d', numel(info), count);
  assert(info(1).Width == size_px(1) && info(1).Height == size_px(2), 'frames %dx%d, not %dx%d', ...
         info(1).Width, info(1).Height, size_px(1), size_px(2));
  % every frame at once: reading one frame by its index crashes GraphicsMagick here now and then
  [index, map] = imread(file, 'Index', 'all');
  frames = cell(1, count);
  for k = 1:count
    frames{k} = 255 * ind2rgb(index(:, :, 1, k), map);
  end
end

function check_hip(frames, anim)
  % the hip's disc is black at the pixel the state puts it on, in the first and the last frame,
  % and the first frame is not black where the last one has the hip: it moved
  dark = @(img, px) min(sum(patch_of(img, px), 3)) < 3 * 60;
  assert(dark(frames{1}, anim.hip_px(1, :)), 'no hip at its place in the first frame');
  assert(dark(frames{end}, anim.hip_px(end, :)), 'no hip at its place in the last frame');
  assert(~dark(frames{1}, anim.hip_px(end, :)), 'the first frame has the last one''s hip');
end

function p = patch_of(img, px)
  % the 3 x 3 pixels around a continuous pixel position, as a list of RGB rows
  col = min(max(floor(px(1)) + (0:2), 1), size(img, 2));
  row = min(max(floor(px(2)) + (0:2), 1), size(img, 1));
  p = reshape(img(row, col, :), [], 3);
end

function expect_close(got, want, what)
  assert(all(abs(got - want) <= 1e-9 * max(1, abs(want))), '%s: got [%s], want [%s]', what, ...
         num2str(got), num2str(want));
end

function folder = temp_folder()
  folder = tempname();
  mkdir(folder);
end

function remove_folder(folder)
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

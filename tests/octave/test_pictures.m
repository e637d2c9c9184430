function cases = test_pictures()
% Every kind of picture that make walk, make sweep and make basin write, drawn small: each PNG has the size
% asked for and is not blank. Drawing needs gnuplot, a font for the text and Ghostscript to print.
  cases = {'limit cycle, step strip, roll, bifurcation and basin pictures: size and content', @pictures};
end

function pictures()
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
  folder = tempname();
  mkdir(folder);
  remove = onCleanup(@() remove_folder(folder));
  % sizes in multiples of 25 pixels, whole points at 100 dpi: Ghostscript renders the page in
  % whole points, so other sizes may come out a pixel short
  drawings = {
    'planar_limit_cycle.png', [400, 175], @(f, s) plot_limit_cycle(gait, walk2, f, s)
    'planar_step_strip.png',  [450, 150], @(f, s) plot_stick_strip(gait, 1, 3 * pi / 180, f, 4, s)
    'spatial_roll.png',       [400, 175], @(f, s) plot_roll(walk3, f, 0.5, s)
    'bifurcation.png',        [400, 225], @(f, s) plot_bifurcation(sweep, f, 4.39, s)
    'basin.png',              [400, 325], @(f, s) plot_basin(basin, f, 'basin', s)
  };
  for k = 1:size(drawings, 1)
    file = fullfile(folder, drawings{k, 1});
    size_px = drawings{k, 2};
    evalc('drawings{k, 3}(file, size_px)');
    assert(exist(file, 'file') == 2, '%s not written', drawings{k, 1});
    img = imread(file);
    assert(size(img, 1) == size_px(2) && size(img, 2) == size_px(1), '%s is %dx%d, not %dx%d', ...
           drawings{k, 1}, size(img, 2), size(img, 1), size_px(1), size_px(2));
    % not blank: a share of the pixels differs from the background, in more than one colour
    pixels = reshape(double(img), [], size(img, 3));
    background = mode(pixels, 1);
    drawn = any(pixels ~= background, 2);
    assert(mean(drawn) > 0.01, '%s is blank (%.2f%% drawn)', drawings{k, 1}, 100 * mean(drawn));
    colours = size(unique(pixels(drawn, :), 'rows'), 1);
    assert(colours >= 3, '%s has %d colours', drawings{k, 1}, colours);
  end
end

function remove_folder(folder)
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

function out = quietly(f)
  % the result of f(), without what it prints
  evalc('out = f();');
end

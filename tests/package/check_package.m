% Driven by tests/package/run.sh (a temporary prefix, TAVIK_PACKAGE_PREFIX) or by
% tools/try-package.sh (Octave's own places, as a user installs), from a folder of its own
% under /tmp: installs the package TAVIK_PACKAGE, uses it as a user would, uninstalls it.
% Prints one line a check.

% SPDX-License-Identifier: BSD-3-Clause
prefix = getenv('TAVIK_PACKAGE_PREFIX');
tarball = getenv('TAVIK_PACKAGE');
assert(~isempty(tarball), 'run through tests/package/run.sh or tools/try-package.sh');
where = {};
if ~isempty(prefix)
  % the package lists and the prefix are the test's own; -local, for root too (pkg would
  % otherwise install into, and uninstall from, the global list)
  pkg('local_list', fullfile(prefix, 'octave_packages'));
  pkg('global_list', fullfile(prefix, 'global_packages'));
  pkg('prefix', fullfile(prefix, 'share'), fullfile(prefix, 'lib'));
  assert(isempty(pkg('list')), 'packages already in the test''s own list');
  where = {'-local'};
end
assert(isempty(pkg('list', 'tavik')), 'tavik is installed already');
before = path();
started = tic;
pkg('install', where{:}, tarball);
fprintf('package: installed %s in %.0f s\n', tarball, toc(started));
pkg('load', 'tavik');
fprintf('package: loaded; %s\n', strtrim(evalc('tavik_version')));

% the plug-ins and the library, called from a folder that holds neither
assert(all(cellfun(@(n) exist(n, 'file') == 3, {'tavik2', 'tavik3', 'tavik_walk', 'tavik_file'})), ...
       'the plug-ins are not on the path');
installed = pkg('list', 'tavik');
assert(numel(installed) == 1, 'tavik is listed %d times', numel(installed));
assert(strncmp(which('find_fixed_point'), installed{1}.dir, numel(installed{1}.dir)), ...
       'find_fixed_point is not the package''s: %s', which('find_fixed_point'));
assert(strncmp(which('tavik_walk'), installed{1}.archprefix, numel(installed{1}.archprefix)), ...
       'tavik_walk is not the package''s: %s', which('tavik_walk'));
% every function the package's INDEX lists is callable: .m files and plug-ins alike
index = strsplit(fileread(fullfile(installed{1}.dir, 'packinfo', 'INDEX')), "\n");
names = strsplit(strtrim(strjoin(index(strncmp(index, ' ', 1)), ' ')));
missing = names(cellfun(@(n) ~any(exist(n, 'file') == [2, 3]), names));
assert(numel(names) > 40 && isempty(missing), 'not callable: %s', strjoin(missing, ', '));
text = evalc('help tavik');
for name = {'find_fixed_point', 'plot_basin', 'animate_walk', 'tavik_walk', 'tavik_version'}
  assert(~isempty(strfind(text, name{1})), 'help tavik does not list %s', name{1});
end
assert(~isempty(strfind(evalc('help tavik2'), 'tavik2')), 'no help for tavik2');
[fd, why] = tavik_file('open', pwd());
assert(fd >= 0, 'tavik_file cannot open %s: %s', pwd(), why);
tavik_file('close', fd);
fprintf('package: all %d functions of its INDEX callable; help tavik lists them by task\n', numel(names));

% the 3 degree gait
planar = planar_walker('slope', 3 * pi / 180);
fp = find_fixed_point(planar, [-0.25; 1.0; 0.4]);
assert(fp.residual < 1e-9 && abs(fp.half_angle / 0.271 - 1) < 0.02, 'the 3 degree gait: %g rad', fp.half_angle);
fprintf('package: 3 degree gait, half inter-leg angle %.6f rad, residual %.1e\n', fp.half_angle, fp.residual);

% a basin picture for a paper, in PDF and SVG, and an animation
map = basin_map(planar, linspace(-0.35, -0.2, 5), linspace(0.9, 1.3, 4), struct('MaxSteps', 15));
% (an SVG drawn from the PDF by mutool begins with its <svg element, gnuplot's own with <?xml)
signatures = {'basin.pdf', {'%PDF-'}; 'basin.svg', {'<?xml', '<svg'}};
for k = 1:2
  plot_basin(map, signatures{k, 1}, 'basin', [300, 250]);
  fid = fopen(signatures{k, 1}, 'r');
  head = fread(fid, 5, 'uint8=>char')';
  fclose(fid);
  assert(any(cellfun(@(s) strncmp(head, s, numel(s)), signatures{k, 2})), ...
         '%s begins with %s', signatures{k, 1}, head);
end
steps = walk_steps(planar, fp.q, 2, walk_options('KeepTrajectory', true));
anim = animate_walk(planar, steps, 'gait.gif', 'Frames', 8, 'Size', [160, 120]);
info = imfinfo('gait.gif');
assert(numel(info) == 8, 'the animation has %d frames', numel(info));
fprintf('package: basin.pdf, basin.svg and gait.gif (%d frames) written in %s\n', numel(info), pwd());

% uninstalled: nothing of the package left on the path, in the prefix or in the list
dirs = {installed{1}.dir, installed{1}.archprefix};
pkg('unload', 'tavik');
pkg('uninstall', where{:}, 'tavik');
assert(isempty(pkg('list', 'tavik')), 'tavik still listed');
for k = 1:numel(dirs)
  assert(~exist(dirs{k}, 'dir'), '%s left behind', dirs{k});
end
if ~isempty(prefix)
  left = [dir(fullfile(prefix, 'share')); dir(fullfile(prefix, 'lib'))];
  left = left(~ismember({left.name}, {'.', '..'}));
  assert(isempty(left), 'left in the prefix: %s', strjoin({left.name}, ', '));
end
assert(strcmp(path(), before), 'the path differs from before the install');
assert(isempty(which('find_fixed_point')) && exist('tavik2', 'file') == 0, 'functions still callable');
fprintf('package: uninstalled; nothing left\n');

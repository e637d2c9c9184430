function cases = test_build_script()
% The build script in the MATLAB language builds plug-ins that answer as the make-built ones do,
% with their help beside them.
  cases = {'build_plugins builds the three plug-ins from within the host', @builds_both};
end

function builds_both()
  planar_globals();
  global l w
  l = 1;
  w = 0.1;
  q5 = [0.2; -0.3; -1.1; 0.4; 0.25];
  q6 = [0.03; 0.05; -0.1; -0.1; 0.6; -1.5];
  want = {tavik2(q5), tavik3(q6), tavik3(q6, 'i')};
  walker = planar_walker();
  step = tavik_walk('step', 'planar', walker.params, [-0.25; 0.25; 1.0; 0.45; 0.2]);
  outdir = tempname();
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  evalc('build_plugins(outdir)');
  assert(exist(fullfile(outdir, 'tavik2.mex'), 'file') > 0, 'tavik2.mex not built');
  assert(exist(fullfile(outdir, 'tavik3.mex'), 'file') > 0, 'tavik3.mex not built');
  assert(exist(fullfile(outdir, 'tavik_walk.mex'), 'file') > 0, 'tavik_walk.mex not built');
  assert(exist(fullfile(outdir, 'tavik_walk.m'), 'file') > 0, 'tavik_walk help not copied');
  assert(exist(fullfile(outdir, 'tavik2.m'), 'file') > 0, 'tavik2.m help not copied');
  assert(exist(fullfile(outdir, 'tavik3.m'), 'file') > 0, 'tavik3.m help not copied');
  addpath(outdir);
  clear tavik2 tavik3 tavik_walk
  unwind = onCleanup(@() restore(outdir));
  assert(strcmp(fileparts(which('tavik2')), outdir), 'the fresh build is not the one called');
  expect_equal(tavik2(q5), want{1}, 'tavik2 from build_plugins');
  expect_equal(tavik3(q6), want{2}, 'tavik3 from build_plugins');
  expect_equal(tavik3(q6, 'i'), want{3}, 'tavik3 impact from build_plugins');
  assert(strcmp(fileparts(which('tavik_walk')), outdir));
  again = tavik_walk('step', 'planar', walker.params, [-0.25; 0.25; 1.0; 0.45; 0.2]);
  expect_equal(again.qplus, step.qplus, 'tavik_walk from build_plugins');
  assert(~isempty(strfind(evalc('help tavik3'), 'MIRRORED walker')), 'no help from the build');
  assert(~isempty(root));
end

function restore(outdir)
  rmpath(outdir);
  clear tavik2 tavik3 tavik_walk
  confirm_recursive_rmdir(false, 'local');
  rmdir(outdir, 's');
end

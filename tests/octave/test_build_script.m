function [cases, slow] = test_build_script()
% The build script in the MATLAB language builds plug-ins that answer as the make-built ones do,
% with their help beside them.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {'build_plugins builds the four plug-ins from within the host', @builds_both
           'the engine''s headers: found where the variables point, else in the system''s places, else a message', ...
           @finds_headers};
  % the slow cases, left out of make check
  slow = {@builds_both};
end

function finds_headers()
  names = {'EIGEN3_INCLUDE_DIR', 'BOOST_ROOT', 'BOOST_INCLUDEDIR', 'SPECTRA_INCLUDE_DIR', ...
           'RANDOM123_INCLUDE_DIR', 'CONDA_PREFIX', 'VCPKG_ROOT'};
  saved = cellfun(@getenv, names, 'UniformOutput', false);
  restoring = onCleanup(@() cellfun(@setenv, names, saved));
  cellfun(@(n) setenv(n, ''), names);
  tmp = tempname();
  removing = onCleanup(@() remove_tree(tmp));
  % fake headers: Eigen/Core in eigen/, boost under boost/include as an unpacked Boost has it
  touch(fullfile(tmp, 'eigen', 'Eigen', 'Core'));
  touch(fullfile(tmp, 'boost', 'include', 'boost', 'numeric', 'odeint.hpp'));
  touch(fullfile(tmp, 'brew', 'include', 'eigen3', 'Eigen', 'Core'));
  touch(fullfile(tmp, 'brew', 'include', 'boost', 'numeric', 'odeint.hpp'));
  touch(fullfile(tmp, 'brew', 'include', 'Spectra', 'GenEigsSolver.h'));
  touch(fullfile(tmp, 'brew', 'include', 'Random123', 'philox.h'));
  touch(fullfile(tmp, 'random123', 'include', 'Random123', 'philox.h'));
  empty = fullfile(tmp, 'empty');
  mkdir(empty);
  libraries = {'eigen', 'boost', 'spectra', 'random123'};
  in = @(dirs) cell2struct(repmat({dirs}, 1, 4), libraries, 2);
  nowhere = in({empty});

  % this machine (Debian): Eigen in /usr/include/eigen3, the others in /usr/include (no flag)
  [flags, found] = find_engine_headers();
  assert(isequal(flags, {'-I/usr/include/eigen3'}) && strcmp(found.boost, '/usr/include') ...
         && strcmp(found.spectra, '/usr/include') && strcmp(found.random123, '/usr/include'), ...
         'on Debian: [%s]', strjoin(flags, ' '));
  % a system place of the Homebrew kind: eigen3/ under include/, the others in include/ itself
  brew = fullfile(tmp, 'brew', 'include');
  flags = find_engine_headers(in({empty, brew}));
  assert(isequal(flags, {['-I' fullfile(brew, 'eigen3')], ['-I' brew]}), 'Homebrew: [%s]', strjoin(flags, ' '));
  % the variables come first, and win over the places
  setenv('EIGEN3_INCLUDE_DIR', fullfile(tmp, 'eigen'));
  setenv('BOOST_ROOT', fullfile(tmp, 'boost'));
  setenv('RANDOM123_INCLUDE_DIR', fullfile(tmp, 'random123', 'include'));
  flags = find_engine_headers(in({brew}));
  assert(isequal(flags, {['-I' fullfile(tmp, 'eigen')], ['-I' fullfile(tmp, 'boost', 'include')], ...
                         ['-I' brew], ['-I' fullfile(tmp, 'random123', 'include')]}), ...
         'from the variables: [%s]', strjoin(flags, ' '));
  % a variable that points where the headers are not is an error naming it
  setenv('EIGEN3_INCLUDE_DIR', empty);
  message = error_of(@() find_engine_headers(nowhere));
  assert(~isempty(strfind(message, 'EIGEN3_INCLUDE_DIR is')), 'unchecked variable: %s', message);
  % only the library that is missing is named
  setenv('EIGEN3_INCLUDE_DIR', '');
  message = error_of(@() find_engine_headers(setfield(in({brew}), 'spectra', {empty})));
  assert(~isempty(strfind(message, 'headers of Spectra (Spectra/GenEigsSolver.h), found')), ...
         'one missing: %s', message);
  % nothing anywhere: the message names the four libraries, what to install and what to set
  cellfun(@(n) setenv(n, ''), names);
  message = error_of(@() find_engine_headers(nowhere));
  for part = {'Eigen 3 (Eigen/Core), Boost (boost/numeric/odeint.hpp), Spectra (Spectra/GenEigsSolver.h) and Random123 (Random123/philox.h)', ...
              'apt-get install libeigen3-dev libboost-dev libspectra-dev librandom123-dev', ...
              'brew install eigen boost spectra', 'vcpkg install', 'EIGEN3_INCLUDE_DIR', 'BOOST_ROOT', ...
              'SPECTRA_INCLUDE_DIR', 'RANDOM123_INCLUDE_DIR', empty}
    assert(~isempty(strfind(message, part{1})), 'the message lacks ''%s'':\n%s', part{1}, message);
  end
end

function touch(file)
  folder = fileparts(file);
  if ~exist(folder, 'dir'), mkdir(folder); end
  fclose(fopen(file, 'w'));
end

function message = error_of(call)
  message = '';
  try
    call();
  catch err
    message = err.message;
    return;
  end
  error('expected an error, but the call returned');
end

function remove_tree(folder)
  if exist(folder, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(folder, 's');
  end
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
  assert(exist(fullfile(outdir, 'tavik_file.mex'), 'file') > 0, 'tavik_file.mex not built');
  assert(exist(fullfile(outdir, 'tavik_file.m'), 'file') > 0, 'tavik_file help not copied');
  assert(exist(fullfile(outdir, 'tavik_walk.m'), 'file') > 0, 'tavik_walk help not copied');
  assert(exist(fullfile(outdir, 'tavik2.m'), 'file') > 0, 'tavik2.m help not copied');
  assert(exist(fullfile(outdir, 'tavik3.m'), 'file') > 0, 'tavik3.m help not copied');
  addpath(outdir);
  clear tavik2 tavik3 tavik_walk tavik_file
  unwind = onCleanup(@() restore(outdir));
  assert(strcmp(fileparts(which('tavik2')), outdir), 'the fresh build is not the one called');
  expect_equal(tavik2(q5), want{1}, 'tavik2 from build_plugins');
  expect_equal(tavik3(q6), want{2}, 'tavik3 from build_plugins');
  expect_equal(tavik3(q6, 'i'), want{3}, 'tavik3 impact from build_plugins');
  assert(strcmp(fileparts(which('tavik_walk')), outdir));
  again = tavik_walk('step', 'planar', walker.params, [-0.25; 0.25; 1.0; 0.45; 0.2]);
  expect_equal(again.qplus, step.qplus, 'tavik_walk from build_plugins');
  assert(strcmp(fileparts(which('tavik_file')), outdir));
  [fd, why] = tavik_file('open', outdir);
  assert(fd >= 0, 'tavik_file from build_plugins: %s', why);
  names = tavik_file('list', fd);
  tavik_file('close', fd);
  assert(any(strcmp(names, 'tavik_file.mex')), 'tavik_file from build_plugins lists no tavik_file.mex');
  assert(~isempty(strfind(evalc('help tavik3'), 'MIRRORED walker')), 'no help from the build');
  assert(~isempty(root));
end

function restore(outdir)
  rmpath(outdir);
  clear tavik2 tavik3 tavik_walk tavik_file
  confirm_recursive_rmdir(false, 'local');
  rmdir(outdir, 's');
end

function build_plugins(outdir)
% BUILD_PLUGINS  Builds the tavik2, tavik3 and tavik_walk plug-ins with the host's own mex command.
%
%   build_plugins            builds into build/mex under the repository root
%   build_plugins(outdir)    builds into outdir
%
% Runs in GNU Octave (mex calls mkoctfile --mex) and in MATLAB (mex with a C++17 compiler).
% Each plug-in's help (a comment-only .m file of the same name) is copied beside it, where both
% hosts' help command finds it while the call still runs the plug-in. tavik_walk, the native
% walking engine, compiles both models and the engine, which needs the headers of Boost (odeint)
% and Eigen: find_engine_headers looks for them where Debian, Homebrew, MacPorts, conda, vcpkg
% and Windows keep them, and first where EIGEN3_INCLUDE_DIR and BOOST_ROOT point; when they are
% nowhere, the error says what to install. Add outdir to the path afterwards: addpath(outdir).

% SPDX-License-Identifier: BSD-3-Clause
  root = fileparts(mfilename('fullpath'));
  if nargin < 1
    outdir = fullfile(root, 'build', 'mex');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  host = ['-I' fullfile(root, 'host')];
  plugins = {
    'tavik2', 'planar',  {'tavik2.cpp', 'planar_model.cpp'}
    'tavik3', 'spatial', {'tavik3.cpp', 'spatial_dynamics.cpp', 'spatial_impact.cpp', ...
                          'spatial_guard.cpp'}
    'tavik_walk', 'engine', engine_sources(root)
  };
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  % the engine's headers, looked for where each system keeps them (find_engine_headers); when
  % they are missing the two model plug-ins are built all the same, and the error follows
  headers_missing = [];
  try
    libraries = find_engine_headers();
  catch headers_missing
    libraries = {};
  end
  if in_octave
    libraries{end + 1} = '-pthread';
  else
    % the engine asks MATLAB's libut whether Ctrl-C is pending
    libraries{end + 1} = '-lut';
  end
  for k = 1:size(plugins, 1)
    [name, folder, files] = plugins{k, :};
    sources = cellfun(@(f) fullfile(root, f), files, 'UniformOutput', false);
    if ~strcmp(folder, 'engine')
      sources = cellfun(@(f) fullfile(root, folder, f), files, 'UniformOutput', false);
    end
    if strcmp(folder, 'engine') && ~isempty(headers_missing)
      error('build_plugins: tavik2 and tavik3 are built in %s; tavik_walk is not: %s', outdir, ...
            regexprep(headers_missing.message, '^find_engine_headers: ', ''));
    end
    include = {['-I' fullfile(root, folder)]};
    extra = {};
    if strcmp(folder, 'engine')
      include = cellfun(@(d) ['-I' fullfile(root, d)], {'engine', 'planar', 'spatial'}, ...
                        'UniformOutput', false);
      extra = libraries;
    end
    if in_octave
      target = fullfile(outdir, [name '.mex']);
      mex(host, include{:}, sources{:}, extra{:}, '-o', target);
    else
      mex(host, include{:}, 'CXXFLAGS=$CXXFLAGS -std=c++17', sources{:}, extra{:}, ...
          '-outdir', outdir, '-output', name);
    end
    help_file = fullfile(root, folder, [name '.m']);
    if exist(help_file, 'file')
      copyfile(help_file, outdir);
    end
    if strcmp(name, 'tavik_walk')
      % what an interrupted run calls to save its partial result (opts.SaveTo)
      copyfile(fullfile(root, 'engine', 'tavik_walk_save.m'), outdir);
    end
    fprintf('built %s in %s\n', name, outdir);
  end
end

function files = engine_sources(root)
  % the gateway, the engine and both models, relative to the root
  listing = dir(fullfile(root, 'engine', '*.cpp'));
  files = strcat('engine/', {listing.name});
  files = [files, {'planar/planar_model.cpp', 'spatial/spatial_dynamics.cpp', ...
                   'spatial/spatial_impact.cpp', 'spatial/spatial_guard.cpp'}];
end

function build_plugins(outdir)
% BUILD_PLUGINS  Builds the tavik2, tavik3 and tavik_walk plug-ins with the host's own mex command.
%
%   build_plugins            builds into build/mex under the repository root
%   build_plugins(outdir)    builds into outdir
%
% Runs in GNU Octave (mex calls mkoctfile --mex) and in MATLAB (mex with a C++17 compiler).
% Each plug-in's help (a comment-only .m file of the same name) is copied beside it, where both
% hosts' help command finds it while the call still runs the plug-in. The sources of each
% plug-in are sources.mk's lists, which every build reads. tavik_walk, the native walking
% engine, compiles both models and the engine, which needs the headers of Eigen, Boost (odeint),
% Spectra and Random123: find_engine_headers looks for them where Debian, Homebrew, MacPorts,
% conda, vcpkg and Windows keep them, and first where EIGEN3_INCLUDE_DIR, BOOST_ROOT,
% SPECTRA_INCLUDE_DIR and RANDOM123_INCLUDE_DIR point; when they are nowhere, the error says
% what to install. Add outdir to the path afterwards: addpath(outdir).

% SPDX-License-Identifier: BSD-3-Clause
  root = fileparts(mfilename('fullpath'));
  if nargin < 1
    outdir = fullfile(root, 'build', 'mex');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  host = ['-I' fullfile(root, 'host')];
  lists = source_lists(fullfile(root, 'sources.mk'));
  models = [lists.PLANAR_MODEL_SOURCES, lists.SPATIAL_MODEL_SOURCES];
  plugins = {
    'tavik2', 'planar',  [lists.TAVIK2_SOURCES, lists.PLANAR_MODEL_SOURCES]
    'tavik3', 'spatial', [lists.TAVIK3_SOURCES, lists.SPATIAL_MODEL_SOURCES]
    'tavik_walk', 'engine', [lists.TAVIK_WALK_SOURCES, lists.ENGINE_SOURCES, models]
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

function lists = source_lists(file)
  % sources.mk's lists by name (NAME := files, NAME += more files), paths from the root
  lists = struct();
  lines = regexp(fileread(file), '^([A-Z0-9_]+_SOURCES)\s*([:+])=([^\n]*)$', 'tokens', ...
                 'lineanchors');
  for k = 1:numel(lines)
    [name, how, files] = lines{k}{:};
    files = strsplit(strtrim(files));
    if how == '+'
      files = [lists.(name), files];
    end
    lists.(name) = files;
  end
end

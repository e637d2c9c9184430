function build_plugins(outdir)
% BUILD_PLUGINS  Builds tavik2, tavik3, tavik_walk and tavik_file with the host's own mex command.
%
%   build_plugins            builds into build/mex under the repository root
%   build_plugins(outdir)    builds into outdir
%
% Runs in GNU Octave (mex calls mkoctfile --mex) and in MATLAB (mex with a C++17 compiler).
% Each plug-in's help (a comment-only .m file of the same name) is copied beside it, where both
% hosts' help command finds it while the call still runs the plug-in. The sources of each
% plug-in, the folders of their headers and the help files are sources.mk's lists, which every
% build reads. tavik_walk, the native walking
% engine, compiles both models and the engine, which needs the headers of Eigen, Boost (odeint),
% Spectra and Random123: find_engine_headers looks for them where Debian, Homebrew, MacPorts,
% conda, vcpkg and Windows keep them, and first where EIGEN3_INCLUDE_DIR, BOOST_ROOT,
% SPECTRA_INCLUDE_DIR and RANDOM123_INCLUDE_DIR point; when they are nowhere, the other three
% are built all the same and the error says what to install. tavik_file, the cluster runs'
% results files (Linux and other POSIX systems), needs no library. Add outdir to the path
% afterwards: addpath(outdir).

% SPDX-License-Identifier: BSD-3-Clause
  root = fileparts(mfilename('fullpath'));
  if nargin < 1
    outdir = fullfile(root, 'build', 'mex');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  lists = source_lists(fullfile(root, 'sources.mk'));
  models = [lists.PLANAR_MODEL_SOURCES, lists.SPATIAL_MODEL_SOURCES];
  %  name          its sources                                                 its header folders
  plugins = {
    'tavik2',     [lists.TAVIK2_SOURCES, lists.PLANAR_MODEL_SOURCES],          lists.PLANAR_MODEL_INCLUDES
    'tavik3',     [lists.TAVIK3_SOURCES, lists.SPATIAL_MODEL_SOURCES],         lists.SPATIAL_MODEL_INCLUDES
    'tavik_walk', [lists.TAVIK_WALK_SOURCES, lists.ENGINE_SOURCES, models],    lists.ENGINE_INCLUDES
    'tavik_file', lists.TAVIK_FILE_SOURCES,                                    lists.FILES_INCLUDES
  };
  from_root = @(files) cellfun(@(f) fullfile(root, f), files, 'UniformOutput', false);
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  % the engine's headers, looked for where each system keeps them (find_engine_headers); when
  % they are missing the other plug-ins are built all the same, and the error follows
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
    [name, files, folders] = plugins{k, :};
    sources = from_root(files);
    is_engine = strcmp(name, 'tavik_walk');
    if is_engine && ~isempty(headers_missing)
      continue;
    end
    include = strcat('-I', from_root([lists.HOST_INCLUDES, folders]));
    extra = {};
    if is_engine
      extra = libraries;
    end
    if in_octave
      target = fullfile(outdir, [name '.mex']);
      mex(include{:}, sources{:}, extra{:}, '-o', target);
    else
      mex(include{:}, ['CXXFLAGS=$CXXFLAGS ' strjoin(lists.CXX_STANDARD, ' ')], sources{:}, extra{:}, ...
          '-outdir', outdir, '-output', name);
    end
    % its help, and for tavik_walk what an interrupted run calls to save its partial result
    % (opts.SaveTo): the files of PLUGIN_HELP named after it
    for help_file = from_root(lists.PLUGIN_HELP)
      [~, help_name] = fileparts(help_file{1});
      if strcmp(help_name, name) || strncmp(help_name, [name '_'], numel(name) + 1)
        copyfile(help_file{1}, outdir);
      end
    end
    fprintf('built %s in %s\n', name, outdir);
  end
  if ~isempty(headers_missing)
    error('build_plugins: tavik2, tavik3 and tavik_file are built in %s; tavik_walk is not: %s', ...
          outdir, regexprep(headers_missing.message, '^find_engine_headers: ', ''));
  end
end

function lists = source_lists(file)
  % sources.mk's lists by name (NAME := words, NAME += more words), paths from the root
  lists = struct();
  lines = regexp(fileread(file), '^([A-Z0-9_]+)\s*([:+])=([^\n]*)$', 'tokens', ...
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

function build_plugins(outdir)
% BUILD_PLUGINS  Builds tavik2, tavik3, tavik_walk and tavik_file with the host's own mex command.
%
%   build_plugins            builds into build/mex under the repository root
%   build_plugins(outdir)    builds into outdir
%
% Runs in GNU Octave (mex calls mkoctfile --mex) and in MATLAB (mex with a C++17 compiler).
% Each plug-in's help (a comment-only .m file of the same name) is copied beside it, where both
% hosts' help command finds it while the call still runs the plug-in. The plug-ins, the parts
% each is made of (their sources and the folders of their headers) and the help files are
% sources.mk's lists, which every build reads. tavik_walk, the native walking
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
  built = {};
  not_built = {};
  for k = 1:numel(lists.PLUGINS)
    name = lists.PLUGINS{k};
    % its parts' sources, and the host's header folders and its parts' (each folder once)
    parts = lists.([name '_PARTS']);
    sources = from_root(of_parts(lists, parts, '_SOURCES'));
    folders = [lists.HOST_INCLUDES, of_parts(lists, parts, '_INCLUDES')];
    [~, first] = unique(folders, 'first');
    folders = folders(sort(first));
    is_engine = any(strcmp(parts, 'ENGINE'));
    if is_engine && ~isempty(headers_missing)
      not_built{end + 1} = name;
      continue;
    end
    include = strcat('-I', from_root(folders));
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
    built{end + 1} = name;
  end
  if ~isempty(headers_missing)
    error('build_plugins: %s not built (%s built in %s): %s', strjoin(not_built, ', '), ...
          strjoin(built, ', '), outdir, ...
          regexprep(headers_missing.message, '^find_engine_headers: ', ''));
  end
end

function words = of_parts(lists, parts, kind)
  % the words of the parts' lists of a kind ('_SOURCES', '_INCLUDES'), in order; a part may have
  % none of a kind (the host seam no sources, a gateway no header folder of its own)
  words = {};
  for part = parts
    if isfield(lists, [part{1} kind])
      words = [words, lists.([part{1} kind])];
    end
  end
end

function lists = source_lists(file)
  % sources.mk's lists by name (NAME := words, NAME += more words), paths from the root
  lists = struct();
  lines = regexp(fileread(file), '^([A-Za-z0-9_]+)\s*([:+])=([^\n]*)$', 'tokens', ...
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

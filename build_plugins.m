function build_plugins(outdir)
% BUILD_PLUGINS  Builds the tavik2 and tavik3 plug-ins with the host's own mex command.
%
%   build_plugins            builds into build/mex under the repository root
%   build_plugins(outdir)    builds into outdir
%
% Runs in GNU Octave (mex calls mkoctfile --mex) and in MATLAB (mex with a C++17 compiler).
% Each plug-in's help (a comment-only .m file of the same name) is copied beside it, where both
% hosts' help command finds it while the call still runs the plug-in.
% Add outdir to the path afterwards: addpath(outdir).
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
  };
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  for k = 1:size(plugins, 1)
    [name, folder, files] = plugins{k, :};
    sources = cellfun(@(f) fullfile(root, folder, f), files, 'UniformOutput', false);
    include = ['-I' fullfile(root, folder)];
    if in_octave
      target = fullfile(outdir, [name '.mex']);
      mex(host, include, sources{:}, '-o', target);
    else
      mex(host, include, 'CXXFLAGS=$CXXFLAGS -std=c++17', sources{:}, ...
          '-outdir', outdir, '-output', name);
    end
    help_file = fullfile(root, folder, [name '.m']);
    if exist(help_file, 'file')
      copyfile(help_file, outdir);
    end
    fprintf('built %s in %s\n', name, outdir);
  end
end

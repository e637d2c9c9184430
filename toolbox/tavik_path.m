function folders = tavik_path(action)
% TAVIK_PATH  Puts the toolbox's functions on the path, folder by task (or takes them off).
%
%   tavik_path             after addpath('toolbox') at the repository's root: adds the folders
%                          of the functions by task (walkers, walking, gaits, batches, terrain,
%                          pictures, cluster, demos) and, in the repository, the plug-ins as
%                          make plugins builds them (build/mex), when they are there
%   tavik_path('remove')   takes those folders off the path again
%   folders = tavik_path(...) also gives the folders, in the order they were added
%
%   The toolbox's internal helpers stay off the path: they are called as tavik_internal.NAME,
%   found through the toolbox's folder itself. In Octave, addpath('toolbox') and pkg load tavik
%   run this by themselves (the folder's PKG_ADD); MATLAB needs the call.

% SPDX-License-Identifier: BSD-3-Clause
  here = fileparts(mfilename('fullpath'));
  listing = dir(here);
  names = {listing([listing.isdir]).name};
  % a task folder: neither a package (+), a class (@), private/ nor a dot folder
  names = names(cellfun(@(n) ~any(n(1) == '.+@') && ~strcmp(n, 'private'), names));
  folders = cellfun(@(n) fullfile(here, n), sort(names), 'UniformOutput', false);
  root = fileparts(here);
  plugins = fullfile(root, 'build', 'mex');
  if exist(fullfile(root, 'sources.mk'), 'file') && exist(plugins, 'dir')
    folders{end + 1} = plugins;
  end
  if nargin >= 1 && strcmp(action, 'remove')
    on_path = strsplit(path(), pathsep());
    gone = folders(ismember(folders, on_path));
    if ~isempty(gone)
      rmpath(gone{:});
    end
  elseif nargin >= 1
    error('tavik_path: use tavik_path or tavik_path(''remove''), not tavik_path(''%s'')', action);
  else
    addpath(folders{:});
  end
end

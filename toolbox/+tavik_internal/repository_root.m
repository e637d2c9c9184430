function root = repository_root()
% REPOSITORY_ROOT  The folder that holds the toolbox's folder: the repository's root (build/,
% tools/, bench/ are there), or the installed package's parent folder.

% SPDX-License-Identifier: BSD-3-Clause
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
end

function save_png(fig, file)
% SAVE_PNG  Print a figure to a file and close it (kept for callers of old; see save_figure).
%
%   save_png(fig, file) is save_figure(fig, file): the file's extension chooses the format.

% SPDX-License-Identifier: BSD-3-Clause

  save_figure(fig, file);
end

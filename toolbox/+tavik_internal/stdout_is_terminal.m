function tf = stdout_is_terminal()
% STDOUT_IS_TERMINAL  Whether printed output goes to a terminal (rather than a file or a pipe).
%
%   tf = stdout_is_terminal() is true in Octave on Linux when standard
%   output is a terminal device. Elsewhere (MATLAB, other systems) it is
%   false, so that progress is printed as whole lines, which read well
%   everywhere.

% SPDX-License-Identifier: BSD-3-Clause

  tf = false;
  if exist('OCTAVE_VERSION', 'builtin') && exist('/proc/self/fd/1', 'file')
    target = readlink('/proc/self/fd/1');
    tf = strncmp(target, '/dev/pts/', 9) || strncmp(target, '/dev/tty', 8);
  end
end

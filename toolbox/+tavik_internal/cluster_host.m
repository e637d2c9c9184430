function name = cluster_host()
% CLUSTER_HOST  This machine's name as it may stand in a file name (letters, digits, . and -).

% SPDX-License-Identifier: BSD-3-Clause

  name = regexprep(gethostname(), '[^A-Za-z0-9.-]', '_');
  if isempty(name)
    name = 'localhost';
  end
end

function q = cluster_quote(s)
% CLUSTER_QUOTE  s as one word for a POSIX shell: in single quotes, each ' written as '\''.

% SPDX-License-Identifier: BSD-3-Clause

  q = ['''', strrep(s, '''', '''\'''''), ''''];
end

function q = cluster_quote(s)
% CLUSTER_QUOTE  s as one word for a POSIX shell: in single quotes, each ' written as '\''.

  q = ['''', strrep(s, '''', '''\'''''), ''''];
end

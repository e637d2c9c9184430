function params = walker_defaults(kind)
% WALKER_DEFAULTS  The parameters of a walker with their defaults, as a params record.
%
%   params = walker_defaults(kind), kind 'planar', 'spatial' or 'planar_ab', is the 1-by-1 struct of the
%   walker's parameters (the globals its plug-in reads, in their order) holding the engine's
%   defaults: the walkers' table of option_table, which the engine's own table writes.

% SPDX-License-Identifier: BSD-3-Clause

  [~, parameters] = option_table();
  mine = parameters(strcmp({parameters.walker}, kind));
  if isempty(mine)
    error('walker_defaults: the walker is ''planar'', ''spatial'' or ''planar_ab'', not ''%s''', kind);
  end
  params = cell2struct({mine.default}, {mine.name}, 2);
end

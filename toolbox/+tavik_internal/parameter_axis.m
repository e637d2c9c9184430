function [label, scale, unit] = parameter_axis(name)
% PARAMETER_AXIS  How a figure's axis shows a walker's parameter: its label, scale and unit.
%
%   [label, scale, unit] = tavik_internal.parameter_axis(name) for a parameter
%   that a continuation, a cascade or a sweep follows ('slope', 'L', 'w',
%   'Mp/M', 'a/L', ...): the value times scale is drawn, labelled label,
%   in unit. The names and units are the walkers' parameter tables
%   (option_table, from the engine's): an angle (rad) is drawn in degrees
%   ('slope (deg)'), a length in m ('L (m)'), a ratio of two parameters of
%   one unit as the plain number it is ('Mp/M'). A name the tables do not
%   hold is drawn as it is, under its own name.

% SPDX-License-Identifier: BSD-3-Clause

  scale = 1;
  unit = '';
  label = name;
  parts = strsplit(name, '/');
  units = cellfun(@unit_of, parts, 'UniformOutput', false);
  if numel(parts) == 2
    % a ratio of two parameters of one unit is a number; of others, their units' ratio
    if ~any(cellfun(@isempty, units)) && ~strcmp(units{1}, units{2})
      unit = [units{1}, '/', units{2}];
    end
  elseif ~isempty(units{1})
    unit = units{1};
    if strcmp(unit, 'rad')
      unit = 'deg';
      scale = 180 / pi;
    end
  end
  if ~isempty(unit)
    label = sprintf('%s (%s)', name, unit);
  end
end

function unit = unit_of(name)
  % the unit of the first walker's parameter of this name: every walker's agree
  persistent parameters
  if isempty(parameters)
    [~, parameters] = option_table();
  end
  unit = '';
  k = find(strcmp({parameters.name}, name), 1);
  if ~isempty(k)
    unit = parameters(k).unit;
  end
end

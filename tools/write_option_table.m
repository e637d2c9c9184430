function [text, walk_text, engine_text] = write_option_table(out_file)
% WRITE_OPTION_TABLE  Writes toolbox/walking/option_table.m and the option lists of help texts from the engine's tables.
%
%   write_option_table(out_file) asks the built engine for its tables (tavik_walk('options') and
%   tavik_walk('parameters'), which engine/interface.h describes), writes them as the function
%   option_table to out_file and writes the option lists of the help of walk_options.m and
%   engine_options.m in the same folder again from them (make interface writes
%   toolbox/walking/option_table.m). [text, walk_text, engine_text] = write_option_table() only
%   returns the texts, option_table.m's, walk_options.m's and engine_options.m's, for the test
%   that the files in the repository are the engine's table. Run with the plug-ins (build/mex) on
%   the path.
%
%   In walk_options.m each list starts at its first line (a heading written here) and ends before
%   the next empty comment line; the help around the lists is walk_options' own.

% SPDX-License-Identifier: BSD-3-Clause
  t = tavik_walk('options');
  parameters = tavik_walk('parameters');
  lines = {
    'function [t, parameters] = option_table()'
    '% OPTION_TABLE  Every option of the walking library and of the engine, one element each.'
    '%'
    '%   t = option_table() is a struct array with the fields name, kind (''real'', ''whole'','
    '%   ''logical'', ''switch'', ''path'' or ''library'': read by the library''s own loop only),'
    '%   default (the engine''s), range (of a whole number), record (''always'': a field of every'
    '%   walk_options record, ''given'': only when given), record_default (its value in'
    '%   walk_options), to_engine (engine_options passes it on) and help (one line).'
    '%'
    '%   [t, parameters] = option_table() also gives the walkers'' parameters, one element each'
    '%   in the order of the plug-ins'' globals, with the fields walker (''planar'', ''spatial'' or'
    '%   ''planar_ab''), name, default (the engine''s), help and unit: planar_walker,'
    '%   spatial_walker and planar_ab_walker read them here, and the figures'' axes their units.'
    '%'
    '%   Written by tools/write_option_table.m (make interface) from the engine''s tables,'
    '%   engine/interface.h, which tavik_walk(''options'') and tavik_walk(''parameters'') return:'
    '%   change those tables, not this file.'
    ''
    '% SPDX-License-Identifier: BSD-3-Clause'
    '  rows = {'};
  for k = 1:numel(t)
    o = t(k);
    record_default = o.record_default;
    if isempty(record_default)
      record_default = '[]';
    end
    lines{end + 1} = sprintf('    %s, %s, %s, %s, %s, %s, %s, %s', quoted(o.name), quoted(o.kind), ...
                             literal(o.default), literal(o.range), quoted(o.record), ...
                             record_default, literal(o.to_engine), quoted(o.help));
    if k < numel(t)
      lines{end} = [lines{end}, ';'];
    end
  end
  lines = [lines; {
    '  };'
    ['  t = cell2struct(rows, {''name'', ''kind'', ''default'', ''range'', ''record'', ' ...
     '''record_default'', ...']
    '                            ''to_engine'', ''help''}, 2)'';'
    '  if nargout > 1'
    '    rows = {'}];
  for k = 1:numel(parameters)
    p = parameters(k);
    lines{end + 1} = sprintf('      %s, %s, %s, %s, %s', quoted(p.walker), quoted(p.name), ...
                             literal(p.default), quoted(p.help), quoted(p.unit));
    if k < numel(parameters)
      lines{end} = [lines{end}, ';'];
    end
  end
  lines = [lines; {
    '    };'
    ['    parameters = cell2struct(rows, {''walker'', ''name'', ''default'', ''help'', ' ...
     '''unit''}, 2)'';']
    '  end'
    'end'}];
  text = sprintf('%s\n', lines{:});
  if nargin > 0
    walk_file = fullfile(fileparts(out_file), 'walk_options.m');
  else
    walk_file = fullfile(fileparts(fileparts(mfilename('fullpath'))), 'toolbox', 'walking', ...
                         'walk_options.m');
  end
  walk_text = walk_options_help(fileread(walk_file), walk_file, t);
  engine_file = fullfile(fileparts(walk_file), 'engine_options.m');
  engine_text = engine_options_help(fileread(engine_file), engine_file, t);
  if nargin > 0
    write_text(out_file, text);
    write_text(walk_file, walk_text);
    write_text(engine_file, engine_text);
  end
end

function write_text(file, text)
  fid = fopen(file, 'w');
  if fid < 0
    error('write_option_table: cannot write %s', file);
  end
  fputs(fid, text);
  fclose(fid);
end

% walk_options.m with its two lists of options made from the table: those of every record with
% walk_options' default, those only given (each function has its own default)
function text = walk_options_help(text, file, t)
  always = strcmp({t.record}, 'always');
  indent = 4 + max(cellfun(@numel, {t.name})) + 2;   % one column of help for both lists
  text = spliced(text, file, option_list(t(always), indent, ...
                 {'The walking loop''s settings (always in the record), defaults in brackets:'}, true));
  text = spliced(text, file, option_list(t(~always), indent, ...
                 {'Settings of batches and of the engine, in the record only when given'
                  '(each function that reads one has its own default, in its help):'}, false));
end

% engine_options.m with its list of the numbers it passes on to the engine, in the table's order
function text = engine_options_help(text, file, t)
  shared = t([t.to_engine] & ismember({t.kind}, {'real', 'whole', 'logical'}));
  heading = '%   The numbers the engine reads (those option_table marks to_engine):';
  names = strcat({shared.name}, ',');
  names{end}(end) = '.';
  lines = {heading};
  line = '%  ';
  for k = 1:numel(names)
    if numel(line) + 1 + numel(names{k}) > 72
      lines{end + 1, 1} = line;
      line = '%  ';
    end
    line = [line, ' ', names{k}];
  end
  lines{end + 1, 1} = line;
  text = spliced(text, file, lines);
end

% help lines: the heading, then each option's name and help (with its default), wrapped
function lines = option_list(rows, indent, heading, with_default)
  width = 78;                                     % the longest help line
  lines = strcat({'%   '}, heading(:));
  for k = 1:numel(rows)
    words = strsplit(rows(k).help, ' ');
    if with_default
      words{end + 1} = ['[', rows(k).record_default, ']'];
    end
    line = sprintf('%%   %-*s', indent - 4, rows(k).name);
    fresh = true;                                 % nothing after the name yet
    for w = words
      if ~fresh && numel(line) + 1 + numel(w{1}) > width
        lines{end + 1, 1} = line;
        line = ['%', repmat(' ', 1, indent - 1)];
        fresh = true;
      end
      if fresh
        line = [line, w{1}];
      else
        line = [line, ' ', w{1}];
      end
      fresh = false;
    end
    lines{end + 1, 1} = line;
  end
end

% the text with the block that starts at the block's first line (up to the next empty comment
% line) replaced by the block
function text = spliced(text, file, block)
  lines = strsplit(text, "\n", 'CollapseDelimiters', false);
  first = find(strcmp(lines, block{1}), 1);
  if isempty(first)
    error('write_option_table: %s has no line "%s" to write the options after', file, block{1});
  end
  last = first + find(strcmp(lines(first + 1:end), '%'), 1) - 1;
  if isempty(last)
    error('write_option_table: %s has no empty comment line after "%s"', file, block{1});
  end
  lines = [lines(1:first - 1), block(:)', lines(last + 1:end)];
  text = strjoin(lines, "\n");
end

function s = quoted(text)
  s = ['''', strrep(text, '''', ''''''), ''''];
end

% a value as Octave reads it back: numbers exactly, logicals, text, empty
function s = literal(v)
  if ischar(v)
    s = quoted(v);
  elseif islogical(v)
    s = 'false';
    if v
      s = 'true';
    end
  elseif isempty(v)
    s = '[]';
  elseif isscalar(v)
    s = number(v);
  else
    s = ['[', strjoin(arrayfun(@number, v, 'UniformOutput', false), ' '), ']'];
  end
end

% the shortest of %.15g, %.16g, %.17g that reads back as the same double
function s = number(x)
  for digits = 15:17
    s = sprintf('%.*g', digits, x);
    if str2double(s) == x
      return;
    end
  end
end

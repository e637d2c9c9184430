function cases = test_hostile_inputs()
% Whatever a script passes, the host survives, and each call either answers exactly what it
% answers for the same values given as real doubles, or raises one clear error. States, flags
% and parameter globals of every class and shape a script can make.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'tavik2: states that do not hold five real doubles', @planar_states
    'tavik3: states that do not hold six real doubles', @spatial_states
    'tavik2: empty, non-text and non-ASCII flags', @planar_flags
    'tavik3: empty, non-text and non-ASCII flags', @spatial_flags
    'tavik2: parameter globals without a value or of other classes', @planar_parameters
    'tavik3: parameter globals without a value or of other classes', @spatial_parameters
  };
end

function q = q5()
  q = [0.2; -0.3; -1.1; 0.4; 0.25];
end

function q = q6()
  q = [0.03; 0.05; -0.1; -0.1; 0.6; -1.5];
end

function m = planar_message(text)
  m = ['tavik2: tavik2 error:' "\n" text];
end

function m = state_message(name)
  if strcmp(name, 'tavik2')
    m = planar_message(['Make sure that the input state vector has the right dimensions, is ' ...
                        'either a column or row vector, and is the first or second argument.']);
  else
    m = 'tavik3: The input state vector must be a real double array with at least six elements.';
  end
end

% Each row is {description, call, want[, printed]}: want is the result, or the error message when
% it is text; printed is what the call must print (nothing unless given). After every row the
% plug-in must still give the reference answer for a good call.
function check_rows(rows, good)
  reference = good();
  for k = 1:size(rows, 1)
    what = rows{k, 1};
    call = rows{k, 2};
    want = rows{k, 3};
    printed = '';
    if size(rows, 2) > 3 && ~isempty(rows{k, 4})
      printed = rows{k, 4};
    end
    if ischar(want)
      raised = false;
      try
        call();
      catch err
        raised = true;
        if ~strcmp(err.message, want)
          error('%s: expected error\n  <%s>\ngot\n  <%s>', what, want, err.message);
        end
      end
      if ~raised
        error('%s: expected error <%s>, but the call returned', what, want);
      end
    else
      out = [];
      text = evalc('out = call();');
      expect_equal(out, want, what);
      if ~strcmp(text, printed)
        error('%s: printed <%s> instead of <%s>', what, text, printed);
      end
    end
    expect_equal(good(), reference, [what ': a good call afterwards']);
  end
end

function rows = bad_states(name, q)
% The same values in every class and container a script can hand over, and the empty shapes
% that pass a dimension test.
  n = numel(q);
  bad = state_message(name);
  rows = {
    'int32 state',           @() feval(name, int32(q)),                  bad
    'uint8 state',           @() feval(name, uint8(abs(q) * 100)),       bad
    'single state',          @() feval(name, single(q)),                 bad
    'logical state',         @() feval(name, q ~= 0),                    bad
    'char state',            @() feval(name, char('a' + (0:n - 1))),     bad
    'cell state',            @() feval(name, num2cell(q)),               bad
    'struct array state',    @() feval(name, struct('v', num2cell(q))),  bad
    'complex state',         @() feval(name, complex(q, 1)),             bad
    'complex state, zero imaginary part', @() feval(name, complex(q, 0)), bad
    'sparse state',          @() feval(name, sparse(q)),                 bad
    'int32 state after t',   @() feval(name, 0, int32(q')),              bad
    '6x0 state',             @() feval(name, zeros(6, 0)),               state_message('tavik3')
    '0x6 state',             @() feval(name, zeros(0, 6)),               state_message('tavik3')
  };
  if strcmp(name, 'tavik2')
    % no empty array is 5x1 or 1x5: the state is simply not found
    rows(end - 1:end, 3) = {bad};
    rows(end + 1, :) = {'5x0 state', @() tavik2(zeros(5, 0)), bad};
    rows(end + 1, :) = {'0x5 state', @() tavik2(zeros(0, 5)), bad};
  end
end

function planar_states()
  planar_globals();
  q = q5();
  check_rows(bad_states('tavik2', q), @() tavik2(q));
end

function spatial_states()
  spatial_globals();
  q = q6();
  rows = bad_states('tavik3', q);
  % a 6xK double is read from its first column
  rows(end + 1, :) = {'6x3 state', @() tavik3([q, q + 1, q + 2]), tavik3(q)};
  check_rows(rows, @() tavik3(q));
end

function planar_flags()
  planar_globals();
  q = q5();
  flag = planar_message(['The flag must be ''s'' to compute dynamics, ''i'' to compute ' ...
                         'impact, or ''g'' to compute the guard function.']);
  dynamics = tavik2(q);
  rows = {
    'empty flag',                        @() tavik2(q, ''),               flag
    'empty flag after t',                @() tavik2(0, q, ''),            flag
    'numeric flag is no flag',           @() tavik2(q, 105),              dynamics
    'int8 flag is no flag',              @() tavik2(q, int8('i')),        dynamics
    'logical flag is no flag',           @() tavik2(q, true),             dynamics
    'cell flag is no flag',              @() tavik2(q, {'i'}),            dynamics
    'character above 127',               @() tavik2(q, char(128 + 'i')),  flag
    'UTF-8 text: its first byte counts', @() tavik2(q, char([196 169])),  flag
    'NUL character',                     @() tavik2(q, char(0)),          flag
    'char column: its first element',    @() tavik2(q, ['g'; 'i']),       tavik2(q, 'g')
  };
  check_rows(rows, @() tavik2(q));
end

function spatial_flags()
  spatial_globals();
  q = q6();
  notice = sprintf('\n Bad inputs! Calculating equations of state by default. \n');
  after_state = ['tavik3: If the 1st input is the state vector, the 2nd must be the flag ' ...
                 '''s'' or ''i'' or ''g''.'];
  after_time = ['tavik3: If the 1st input is time, from ode45, and the 2nd is the state ' ...
                'vector, then the 3rd must be the flag ''s'' or ''i'' or ''g''.'];
  dynamics = tavik3(q);
  rows = {
    'empty flag: the notice, then the dynamics',  @() tavik3(q, ''),              dynamics, notice
    'empty flag after t',                         @() tavik3(0, q, ''),           dynamics, notice
    'numeric flag',                               @() tavik3(q, 105),             after_state, ''
    'int8 flag',                                  @() tavik3(q, int8('i')),       after_state, ''
    'logical flag',                               @() tavik3(q, true),            after_state, ''
    'cell flag',                                  @() tavik3(q, {'i'}),           after_state, ''
    'cell flag after t',                          @() tavik3(0, q, {'g'}),        after_time, ''
    'character above 127',                        @() tavik3(q, char(128 + 'i')), dynamics, notice
    'UTF-8 text: its first byte counts',          @() tavik3(q, char([196 169])), dynamics, notice
    'NUL character',                              @() tavik3(q, char(0)),         dynamics, notice
    'char column: its first element',             @() tavik3(q, ['g'; 'i']),      tavik3(q, 'g'), ''
  };
  check_rows(rows, @() tavik3(q));
end

% Sets the named global (declared without a value when there are no values given).
function set_global(name, varargin)
  eval(sprintf('global %s', name));
  if ~isempty(varargin)
    eval(sprintf('%s = varargin{1};', name));
  end
end

% rows of {name, value, message}: an empty message means the call must answer exactly as with
% double(value) in that global.
function check_parameters(rows, define, call)
  define();
  reference = call();
  for k = 1:size(rows, 1)
    [name, value, message] = rows{k, :};
    define();
    clear('-global', name);
    if ischar(value) && strcmp(value, '<declared>')
      set_global(name);
      what = sprintf('global %s declared without a value', name);
    else
      set_global(name, value);
      what = sprintf('global %s of class %s', name, class(value));
    end
    if isempty(message)
      got = call();
      set_global(name, double(value));
      expect_equal(got, call(), [what ': same answer as the double value']);
    else
      try
        call();
        error('%s: expected error <%s>, but the call returned', what, message);
      catch err
        if ~strcmp(err.message, message)
          error('%s: expected error\n  <%s>\ngot\n  <%s>', what, message, err.message);
        end
      end
    end
    define();
    expect_equal(call(), reference, [what ': a good call afterwards']);
  end
end

function rows = other_classes(names, missing)
% For each parameter a value of another class; numeric ones carry the value, the rest none.
  rows = {
    names{1}, '<declared>',             missing
    names{1}, [],                       missing
    names{2}, int32(10),                ''
    names{3}, single(9.81),             ''
    names{3}, int32(9.81),              ''
    names{4}, uint8(1),                 ''
    names{4}, int16([1 7]),             ''
    names{5}, int8(0),                  ''
    names{2}, struct('v', 10),          missing
    names{3}, {9.81},                   missing
    names{3}, '9.81',                   missing
    names{3}, complex(9.81, 1),         missing
    names{3}, sparse(9.81),             missing
    names{1}, true,                     missing
    names{end}, '<declared>',           missing
  };
end

function planar_parameters()
  q = q5();
  missing = planar_message('Define your global variables first: try running pop.');
  rows = other_classes({'M', 'Mp', 'g', 'L', 'alpha', 'slope', 'c'}, missing);
  % the impact map reads the masses, the guard the leg length: both must see the same values
  check_parameters(rows, @() planar_globals(), @() [tavik2(q); tavik2(q, 'i'); tavik2(q, 'g')]);
end

function spatial_parameters()
  q = q6();
  missing = 'tavik3: The global workspace must contain the variables M, Mp, g, L and slope.';
  rows = other_classes({'M', 'Mp', 'g', 'l', 'w', 'slope'}, missing);
  check_parameters(rows, @() spatial_globals(), @() [tavik3(q), tavik3(q, 'i'), tavik3(q, 'g')]);
end

function cases = test_tavik2()
% tavik2 through the real host: call forms, messages, invalidResults, and a swing integrated by
% ode45 that conserves energy.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'call forms find the state and the flag', @call_forms
    'results match the reference values', @reference_values
    'every message, word for word', @messages
    'NaN and infinity set invalidResults and the call goes on', @invalid_results
    'inputs of other classes never crash the host', @hostile_inputs
    'an ode45 swing conserves T + V', @swing_conserves_energy
  };
end

function q = state1()
  q = [0.2; -0.3; -1.1; 0.4; 0.25];
end

function call_forms()
  planar_globals();
  q = state1();
  ds = tavik2(q);
  di = tavik2(q, 'i');
  dg = tavik2(q, 'g');
  expect_equal(size(ds), [5 1], 'dynamics size');
  expect_equal(size(dg), [1 1], 'guard size');
  forms = {
    'row state',            @() tavik2(q'),                ds
    '(t, q)',               @() tavik2(0.1, q),            ds
    '(t, q) with 3x4 t',    @() tavik2(zeros(3, 4), q'),   ds
    '(t, q, ''g'')',        @() tavik2(0, q, 'g'),         dg
    '(q, ''impact'')',      @() tavik2(q, 'impact'),       di
    '(q, ''guard'')',       @() tavik2(q', 'guard'),       dg
    '(q, 3)',               @() tavik2(q, 3),              ds
    '(q, t, ''i'')',        @() tavik2(q, 1, 'i'),         ds
    '(q, ''i'', ''g'')',    @() tavik2(q, 'i', 'g'),       ds
    '(a, b, q, ''g'')',     @() tavik2(1, 2, q, 'g'),      dg
    '5x5 then 1x5',         @() tavik2(ones(5), q'),       ds
    'two outputs asked',    @() tavik2(q, 's'),            ds
  };
  for k = 1:size(forms, 1)
    expect_equal(forms{k, 2}(), forms{k, 3}, forms{k, 1});
  end
  % a 5-element t is taken as the state: the first qualifying input wins
  expect_equal(tavik2(q + 1, q), tavik2(q + 1), 'first qualifying input');
end

function reference_values()
  planar_globals();
  q = state1();
  d = tavik2(q);
  i = tavik2(q, 'i');
  got = [d(3:5); i(3:4); tavik2(q, 'g')];
  want = [4.094524047; 10.88042168; -0.01035798135; -1.013510178; -0.6788777162; 0.02473008872];
  assert(max(abs(got - want) ./ abs(want)) < 5e-10);
  expect_equal(d(1:2), q(3:4), 'rates');
  expect_equal(i([1 2 5]), q([2 1 5]), 'relabelled legs');
end

function messages()
  head = 'tavik2: tavik2 error:';
  usage = [head "\nThe following calls are allowed:\nnrhs == 1:\n   tavik2(q)\nnrhs == 2:\n" ...
           "   tavik2(t, q)\n   tavik?(q, flag)\nnrhs == 3:\n   tavik2(t, q, flag)\n\n" ...
           "t = time (but only if called by ode45), q = state vector, flag = 's' or 'i' or 'g'."];
  state = [head "\nMake sure that the input state vector has the right dimensions, is " ...
           "either a column or row vector, and is the first or second argument."];
  flag = [head "\nThe flag must be 's' to compute dynamics, 'i' to compute impact, or 'g' " ...
          "to compute the guard function."];
  globals = [head "\nDefine your global variables first: try running pop."];
  q = state1();
  % no inputs: usage even with no globals; then the globals come before the flag
  expect_error(@() tavik2(), usage);
  expect_error(@() tavik2(0, q, 'x'), globals);
  planar_globals();
  global c
  clear -global c
  expect_error(@() tavik2(q), globals);
  planar_globals();
  expect_error(@() tavik2(1, ones(5)), state);
  expect_error(@() tavik2((1:6)'), state);
  expect_error(@() tavik2(0, q, 'x'), flag);
  expect_error(@() tavik2(q, 'S'), flag);
  expect_error(@() tavik2(q, ''), flag);
end

function invalid_results()
  global invalidResults slope alpha
  planar_globals();
  q = state1();
  tavik2(q);
  assert(isempty(invalidResults), 'finite call must not write invalidResults');
  qn = q;
  qn(1) = NaN;
  d = tavik2(qn);
  expect_equal(invalidResults, 1, 'invalidResults after NaN state');
  assert(all(isnan(d(3:5))), 'values are returned as computed');
  % the flag is never cleared by the plug-in
  tavik2(q);
  expect_equal(invalidResults, 1, 'invalidResults stays');
  clear -global invalidResults
  global invalidResults
  slope = Inf;
  alpha = Inf;
  g = tavik2(q, 'g');
  expect_equal(invalidResults, 1, 'invalidResults after NaN phi');
  expect_equal(g, 1 * (cos(q(1)) - cos(q(2))), 'guard does not use phi');
end

function hostile_inputs()
  planar_globals();
  q = state1();
  state = ['tavik2: tavik2 error:' "\nMake sure that the input state vector has the right " ...
           "dimensions, is either a column or row vector, and is the first or second argument."];
  globals = ['tavik2: tavik2 error:' "\nDefine your global variables first: try running pop."];
  bad_states = {int32(q), single(q), logical(q), 'abcde', num2cell(q), complex(q, 1), sparse(q)};
  for k = 1:numel(bad_states)
    expect_error(@() tavik2(bad_states{k}), state);
  end
  % a global declared without a value is empty: not defined
  global M
  M = [];
  expect_error(@() tavik2(q), globals);
  M = {5};
  expect_error(@() tavik2(q), globals);
  % an integer-class parameter supplies its value
  M = int32(5);
  want = tavik2(q);
  M = 5;
  expect_equal(want, tavik2(q), 'int32 M');
end

function swing_conserves_energy()
  global M Mp g L slope alpha
  planar_globals(3 * pi / 180);
  q0 = [-0.27; 0.27; 1.08; 0.4; 1];
  opts = odeset('RelTol', 1e-10, 'AbsTol', 1e-12);
  [~, y] = ode45(@tavik2, [0 0.3], q0, opts);
  % the library's energy of the walker these globals describe
  walker = planar_walker('M', M, 'Mp', Mp, 'g', g, 'L', L, 'alpha', alpha, 'slope', slope);
  e = zeros(rows(y), 1);
  for k = 1:rows(y)
    [T, V] = walker_energy(walker, y(k, :));
    e(k) = T + V;
  end
  assert(max(abs(e - e(1))) < 1e-8 * abs(e(1)), 'energy drift %g', max(abs(e - e(1))));
  % the auxiliary rate decays
  assert(abs(y(end, 5)) < abs(q0(5)));
end

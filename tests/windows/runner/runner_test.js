'use strict';
// How the Windows runner reads CTest's list and a test's run: every skip is
// reported as skipped with its reason, never as passed. Runs with the build
// machine's own Node.js (node --test).
const assert = require('assert');
const test = require('node:test');
const { readList } = require('./ctest_list');
const { outcome } = require('./outcome');

const linuxBin = '/src/build/win/bin';
const list = JSON.stringify({
  kind: 'ctestInfo',
  tests: [
    { name: 'plain', command: ['/src/scripts/wine-run', `${linuxBin}/plain.exe`, '--flag', `${linuxBin}/data.txt`],
      properties: [{ name: 'TIMEOUT', value: 120 }, { name: 'SKIP_RETURN_CODE', value: 77 }] },
    { name: 'script', command: ['/src/tests/tools/node_client_test.sh', `${linuxBin}/node_client_test.exe`] },
    { name: 'interpreted', command: ['/usr/bin/bash', '/src/tests/release/mitigations_test.sh'] },
    { name: 'cmake script', command: ['/usr/bin/cmake', '-DDUMPER=/usr/bin/objdump', '-P', '/src/tests/check.cmake'] },
    { name: 'pattern', command: ['/src/scripts/wine-run', `${linuxBin}/pattern.exe`],
      properties: [{ name: 'SKIP_REGULAR_EXPRESSION', value: ['^no desktop$'] }] },
  ],
});

test('CTest list: emulator command lines become native ones, other commands are skipped with their reason', () => {
  const [plain, script, interpreted, cmakeScript, pattern] = readList(list, 'C:\\bin');
  assert.deepStrictEqual(
    { program: plain.program, args: plain.args, seconds: plain.seconds, skipCode: plain.skipCode },
    { program: 'C:\\bin\\plain.exe', args: ['--flag', 'C:\\bin\\data.txt'], seconds: 120, skipCode: 77 });
  assert.match(script.skipped, /node_client_test\.sh/);
  assert.match(interpreted.skipped, /bash mitigations_test\.sh/);
  assert.match(cmakeScript.skipped, /cmake -P check\.cmake/);
  assert.strictEqual(pattern.skipPatterns[0].test('x\nno desktop\n'), true);
});

const gtest = (body, passed, skipped) => [
  '[==========] Running 2 tests from 1 test suite.', ...body,
  `[  PASSED  ] ${passed} tests.`, ...(skipped ? [`[  SKIPPED ] ${skipped} test, listed below:`, '[  SKIPPED ] S.B'] : []),
].join('\n');
const skippedB = ['[ RUN      ] S.B', 'C:\\src\\b_test.cpp(88): Skipped', 'no interactive desktop', '[  SKIPPED ] S.B (0 ms)'];
const passedA = ['[ RUN      ] S.A', '[       OK ] S.A (1 ms)'];

const cases = [
  { what: 'every case passed', run: { code: 0, output: gtest(passedA, 1, 0) }, status: 'passed', detail: /^$/ },
  { what: 'one case of two skipped', run: { code: 0, output: gtest([...passedA, ...skippedB], 1, 1) },
    status: 'passed', detail: /1 case\(s\) skipped: S\.B: no interactive desktop/ },
  { what: 'the only case skipped', run: { code: 0, output: gtest(skippedB, 0, 1) },
    status: 'skipped', detail: /every case skipped: S\.B: no interactive desktop/ },
  { what: "CTest's skip code", run: { code: 77, output: 'SKIPPED: no registry\n' },
    status: 'skipped', detail: /exit code 77: SKIPPED: no registry/ },
  { what: 'a failure', run: { code: 1, output: '' }, status: 'failed', detail: /exit code 1/ },
  { what: 'a time-out', run: { code: 1, timedOut: true, output: '' }, status: 'timed out', detail: /after 120 s/ },
];

test('outcome: skipped is never passed, and says why', () => {
  const [plain] = readList(list, 'C:\\bin');
  for (const c of cases) {
    const seen = outcome(plain, c.run);
    assert.strictEqual(seen.status, c.status, c.what);
    assert.match(seen.detail, c.detail, c.what);
  }
  const [, , , , pattern] = readList(list, 'C:\\bin');
  assert.strictEqual(outcome(pattern, { code: 0, output: 'no desktop\n' }).status, 'skipped');
});

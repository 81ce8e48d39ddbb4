'use strict';
// The tests to run natively, read from CTest's own list
// (`ctest --show-only=json-v1`, written by the Linux job beside the programs).
// Under Wine CTest starts each Windows program through the emulator
// scripts/wine-run; here the program of the same name in the programs' folder
// runs itself. A test of another kind (a script of the Linux build machine)
// is listed as skipped, with that reason.

function property(test, name) {
  const found = (test.properties || []).find((entry) => entry.name === name);
  return found ? found.value : undefined;
}

function baseName(file) {
  return file.split(/[\\/]/).pop();
}

// What a command of the build machine runs: a script by its name (after the
// shell or after cmake's -P), or the program.
function described(command) {
  if (command.length === 0) return 'no command';
  const first = baseName(command[0]);
  if (first === 'cmake' && command.includes('-P')) return `cmake -P ${baseName(command[command.indexOf('-P') + 1] || '')}`;
  if ((first === 'bash' || first === 'sh') && command.length > 1) {
    return command[1] === '-c' ? `${first} -c: ${command[2] || ''}` : `${first} ${baseName(command[1])}`;
  }
  return first;
}

// toNative(test, bin, linuxBin) -> {name, program, args, seconds, skipCode,
// skipPatterns} or {name, skipped: reason}.
function toNative(test, bin, linuxBin) {
  const command = test.command || [];
  const name = test.name;
  if (command.length < 2 || baseName(command[0]) !== 'wine-run') {
    return { name, skipped: `runs on the Linux build machine only (${described(command)}), not a Windows program` };
  }
  // Arguments that name a file of the Linux build's bin folder name the same file here.
  const args = command.slice(2).map((argument) =>
    linuxBin && argument.startsWith(linuxBin + '/') ? `${bin}\\${argument.slice(linuxBin.length + 1)}` : argument);
  const skipCode = property(test, 'SKIP_RETURN_CODE');
  const skipPattern = property(test, 'SKIP_REGULAR_EXPRESSION');
  return {
    name,
    program: `${bin}\\${baseName(command[1])}`,
    args,
    seconds: Number(property(test, 'TIMEOUT') || 1500),
    skipCode: skipCode === undefined ? undefined : Number(skipCode),
    skipPatterns: [].concat(skipPattern || []).map((pattern) => new RegExp(pattern, 'm')),
  };
}

// The tests of CTest's list, and the Linux bin folder its programs came from.
function readList(json, bin) {
  const list = JSON.parse(json);
  if (list.kind !== 'ctestInfo' || !Array.isArray(list.tests)) throw new Error('not the output of ctest --show-only=json-v1');
  const viaEmulator = list.tests.find((test) => test.command && baseName(test.command[0] || '') === 'wine-run');
  const linuxBin = viaEmulator ? viaEmulator.command[1].replace(/\/[^/]*$/, '') : undefined;
  return list.tests.map((test) => toNative(test, bin, linuxBin));
}

module.exports = { readList };

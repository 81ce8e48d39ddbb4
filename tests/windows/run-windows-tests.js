'use strict';
// The steps of CI's Windows jobs that need more than a test program: the
// release package's programs and the SDK's example, each unpacked from its
// zip. (The test programs themselves run under CTest: bin/CTestTestfile.cmake.)
// The same script runs on the build machine under Wine (./dev test), with
// Windows Node.js, on the same package.
//
//   node run-windows-tests.js package --zip PACKAGE.zip --bin BIN --logs LOGS
//   node run-windows-tests.js sdk     --zip SDK.zip --bin BIN --logs LOGS
//                                     (--compiler cl|clang-cl --runtime MultiThreaded|MultiThreadedDLL | --built FOLDER)
//
// package: the release package's programs; sdk: the SDK's example built
// against the unpacked SDK, then run. Exit code 0 when everything passed, 1
// when something failed, 2 for a wrong command line.
const fs = require('fs');
const path = require('path');
const { runPackagedPrograms } = require('./runner/packaged_programs');
const { runSdkExample } = require('./runner/sdk_example');

const usage = 'usage: run-windows-tests.js package|sdk --bin BIN --logs LOGS [options] (see the script)';

function readOptions(args) {
  const options = {};
  for (let index = 0; index < args.length; index += 2) {
    if (!args[index].startsWith('--') || index + 1 >= args.length) throw new Error(usage);
    options[args[index].slice(2)] = args[index + 1];
  }
  return options;
}

function required(options, names) {
  for (const name of names) if (!options[name]) throw new Error(`--${name} is missing; ${usage}`);
}

async function main() {
  const [command, ...rest] = process.argv.slice(2);
  let options;
  try {
    options = readOptions(rest);
    required(options, ['bin', 'logs']);
    if (command === 'package') required(options, ['zip']);
    else if (command === 'sdk') {
      required(options, ['zip']);
      if (!options.built) required(options, ['compiler', 'runtime']);
    } else throw new Error(usage);
  } catch (error) {
    console.error(error.message);
    return 2;
  }
  options.bin = path.resolve(options.bin);
  options.logs = path.resolve(options.logs);
  fs.mkdirSync(options.logs, { recursive: true });
  const say = (text) => console.log(text);
  options.zip = path.resolve(options.zip);
  if (command === 'package') return (await runPackagedPrograms(options, say)) ? 0 : 1;
  if (options.built) options.built = path.resolve(options.built);
  return (await runSdkExample(options, say)) ? 0 : 1;
}

// The last line says the run finished: a runner ended from outside (under
// Wine, its server ended) can exit with 0 without it.
main().then((code) => {
  console.log(`run-windows-tests.js: finished, exit code ${code}`);
  process.exitCode = code;
}, (error) => {
  console.error(`run-windows-tests.js: ${error.stack || error}`);
  process.exitCode = 1;
});

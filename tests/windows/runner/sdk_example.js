'use strict';
// The SDK's example as an application team builds and runs it: the SDK zip
// unpacked, its example built against it (here with cmake and the given
// compiler and C runtime; or built elsewhere against the same zip and named
// with `built`), the SDK's stand-in hook library put beside the
// helper that the example starts (the helper its build copied beside it: the
// helper looks for its hook library in its own folder only), and each of the
// example's programs run: it must end with exit code 0 within 120 s. With a
// compiler given, the client being header-only, the consumer's runtime is the
// only one: a /MT build must not import the Visual C++ runtime DLLs, a /MD
// build must (dumpbin /dependents).
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Checks } = require('./checks');
const { run } = require('./process');
const { unpack } = require('./zip');

async function buildExample(sdk, build, { compiler, runtime }, log, say) {
  for (const args of [
    ['-S', path.join(sdk, 'example'), '-B', build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release',
      `-DCMAKE_CXX_COMPILER=${compiler}`, `-DCMAKE_C_COMPILER=${compiler}`, `-DCMAKE_PREFIX_PATH=${sdk}`,
      `-DCMAKE_MSVC_RUNTIME_LIBRARY=${runtime}`],
    ['--build', build],
  ]) {
    const step = await run('cmake', args, { seconds: 600, log });
    if (step.code !== 0) {
      say(step.output);
      throw new Error(`cmake ${args[0]} failed with ${step.code}`);
    }
  }
}

async function runSdkExample(options, say) {
  const { zip, bin, logs, compiler, runtime, built } = options;
  const name = compiler ? `sdk-example-${compiler}-${runtime}` : 'sdk-example-prebuilt';
  const checks = new Checks(path.join(logs, `${name}.log`), say);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `hookhelper-${name}-`));
  unpack(zip, path.join(work, 'sdk'));
  const sdk = path.join(work, 'sdk', fs.readdirSync(path.join(work, 'sdk'))[0]);
  const build = built || path.join(work, 'build');
  if (!built) await buildExample(sdk, build, options, path.join(logs, `${name}.build.log`), say);

  const targets = [...fs.readFileSync(path.join(sdk, 'example', 'CMakeLists.txt'), 'utf8')
    .matchAll(/add_executable\(\s*([\w.-]+)/g)].map((match) => match[1]);
  if (targets.length === 0) throw new Error('example/CMakeLists.txt adds no executable');
  // The helper the example starts is the SDK's, copied beside it by its build.
  const helper = path.join(build, 'hookhelper_x64.exe');
  checks.expect("the example's build put the SDK's helper beside it", true,
    fs.existsSync(helper) && fs.readFileSync(helper).equals(fs.readFileSync(path.join(sdk, 'bin', 'hookhelper_x64.exe'))));
  // The SDK's own stand-in, as its README says, under the hook library's name
  // (an SDK without one: the test build's).
  const standIn = path.join(sdk, 'stand-in', 'hookhelper-stand-in-hook_x64.dll');
  const library = fs.existsSync(standIn) ? standIn : path.join(bin, 'vandrelhook_x64.dll');
  fs.copyFileSync(library, path.join(path.dirname(helper), 'vandrelhook_x64.dll'));
  for (const target of targets) {
    const program = path.join(build, `${target}.exe`);
    if (compiler) {
      const imports = await run('dumpbin', ['/nologo', '/dependents', program], { seconds: 60, log: path.join(work, 'dumpbin.log') });
      const dynamicRuntime = /^\s*(vcruntime140|msvcp140)\.dll/im.test(imports.output);
      checks.expect(`${target}.exe with ${runtime} imports the runtime DLLs`, runtime === 'MultiThreadedDLL', dynamicRuntime);
    }
    const ran = await run(program, [], { cwd: build, seconds: 120, log: path.join(logs, `${name}-${target}.log`) });
    checks.note(ran.output.trim());
    checks.expect(`${target}.exe (${compiler ? compiler + ', ' + runtime : 'built against the SDK'}) ends with 0`,
      0, ran.timedOut ? 'still running after 120 s' : ran.code);
  }
  fs.rmSync(work, { recursive: true, force: true });
  return checks.failures === 0;
}

module.exports = { runSdkExample };

// Runs the real-engine cases: Xvfb, WebKitGTK's WebDriver with MiniBrowser, the fake host.
// Usage: node run-engine.js <counts file> [screenshot folder]
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { FakeHost } from './fakeHost.js';
import { WebDriver, httpExchange } from './webdriver.js';
import { cases } from './cases.js';
import { emit, sleep, viewState, waitFor } from './page.js';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../..');
const [countsFile, shotDir = join(root, 'build-page', 'screenshots')] = process.argv.slice(2);
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const children = [];
function start(command, args, env) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  return child;
}
function stopAll() {
  for (const child of children.reverse()) if (child.exitCode === null) child.kill('SIGTERM');
}
process.on('exit', stopAll);

function freePort() {
  return new Promise((resolvePort) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function startDisplay() {
  // -noreset: a server that resets as its last client leaves refuses whoever connects meanwhile
  // (the next browser, after one is stopped).
  const xvfb = start('Xvfb', ['-displayfd', '1', '-screen', '0', '1024x768x24', '-nolisten', 'tcp', '-noreset']);
  const number = await new Promise((resolveNumber, reject) => {
    let text = '';
    xvfb.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolveNumber(text.trim());
    });
    xvfb.on('exit', () => reject(new Error('Xvfb did not start')));
  });
  return `:${number}`;
}

async function main() {
  const display = await startDisplay();
  const port = await freePort();
  start('WebKitWebDriver', [`--port=${port}`], { DISPLAY: display, LIBGL_ALWAYS_SOFTWARE: '1' });
  const wd = new WebDriver(`http://127.0.0.1:${port}`);
  await waitFor('WebKitWebDriver', () => httpExchange(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false), 10000);
  const host = new FakeHost({
    distDir: join(root, 'page', 'dist'),
    srcDir: join(root, 'page', 'src'),
    harnessFile: join(here, 'harness.html'),
    realPetsDir: join(root, 'page', 'pets'),
  });
  const url = await host.listen();
  const capabilities = await wd.start(MINIBROWSER);
  console.log(`engine: ${capabilities.browserName} ${capabilities.browserVersion}, page at ${url}`);

  const t = {
    wd,
    host,
    url,
    display,
    shotDir,
    async openHarness() {
      host.reset();
      await wd.go(url + '/harness.html');
      await waitFor('the page modules', () => wd.run('return window.modulesReady === true;'));
    },
    async sendMask(body, head) {
      return wd.runAsync(
        `const done = arguments[arguments.length - 1];
         const pet = { layers: { body: '/test-pictures/' + arguments[0], head1: '/test-pictures/' + arguments[1] } };
         window.modules.hitmask.sendHitMask(pet).then(() => done('sent'), () => done('rejected'));`,
        body,
        head,
      );
    },
    async headBox(src) {
      return wd.runAsync(
        `const done = arguments[arguments.length - 1];
         window.modules.motion.measureHeadBox(arguments[0]).then(done);`,
        src,
      );
    },
  };

  mkdirSync(shotDir, { recursive: true });
  let passed = 0;
  let failed = 0;
  let harnessOpen = false;
  // ENGINE_ONLY=<text> runs only the cases whose name holds that text.
  const only = process.env.ENGINE_ONLY;
  for (const test of cases.filter((c) => !only || c.name.includes(only))) {
    const began = Date.now();
    try {
      if (test.harness && !harnessOpen) await t.openHarness();
      harnessOpen = Boolean(test.harness);
      await test.run(t);
      if (test.breaksPointer) {
        await wd.stop();
        await wd.start(MINIBROWSER);
        harnessOpen = false;
      }
      passed++;
      console.log(`  ok   ${test.name} (${Date.now() - began} ms)`);
    } catch (error) {
      failed++;
      harnessOpen = false;
      await wd.stop();
      await wd.start(MINIBROWSER);
      console.log(`  FAIL ${test.name}\n       ${String(error?.stack ?? error).split('\n').slice(0, 14).join('\n       ')}`);
    }
  }

  // A look at the real thing: the built-in pictures when they are there, poked, then stroked.
  host.reset();
  host.realPictures = existsSync(join(root, 'page', 'pets', 'nubbly', 'body.png'));
  await wd.go(url + '/');
  await waitFor('the pet', async () => (await viewState(wd)).pet);
  await sleep(500);
  writeFileSync(join(shotDir, 'rest.png'), await wd.screenshot());
  await wd.pointer([
    { type: 'pointerMove', x: 160, y: 300, origin: 'viewport', duration: 0 },
    { type: 'pointerDown', button: 0 },
  ]);
  await sleep(150);
  writeFileSync(join(shotDir, 'poked.png'), await wd.screenshot());
  await wd.pointer([{ type: 'pointerUp', button: 0 }]);
  await sleep(1800);
  for (const x of [100, 120, 140, 160, 180, 200]) await emit(wd, 'pet-pointer', { x, y: 180 });
  await sleep(250);
  writeFileSync(join(shotDir, 'stroked.png'), await wd.screenshot());
  console.log(`  screenshots (${host.realPictures ? 'built-in' : 'test'} pictures) in ${shotDir}`);

  await wd.stop();
  await host.close();
  if (countsFile) writeFileSync(countsFile, JSON.stringify({ passed, failed }));
  console.log(`engine: ${passed} passed, ${failed} failed`);
  return failed;
}

main().then(
  (failed) => {
    stopAll();
    process.exit(failed ? 1 : 0);
  },
  (error) => {
    console.error(`engine tests could not run: ${error?.stack ?? error}`);
    stopAll();
    process.exit(2);
  },
);

// A stand-in for the program's host: serves the built page and answers its commands,
// recording every call so the tests can see what the page asked for.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { probePictures, testPetPicture } from './pictures.js';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

export class FakeHost {
  constructor({ distDir, srcDir, harnessFile, realPetsDir }) {
    this.dirs = { distDir, srcDir, harnessFile, realPetsDir };
    this.probes = probePictures();
    this.testPictures = Object.fromEntries(
      ['body', 'head1', 'head2', 'head3', 'head4'].map((layer) => [layer, testPetPicture(layer)]),
    );
    this.reset();
  }

  reset() {
    this.calls = [];
    this.myPet = 'nubbly';
    this.userPets = [];
    this.files = {};
    this.realPictures = false;
    this.missingLayers = []; // layers of built-in pets answered with 404
    this.menuChoice = null;
    this.nextId = 0;
    this.delays = {}; // command name -> milliseconds before the answer
    this.shaped = false; // the answer to shell:window|set_shape: the window is cut to the report
  }

  callsOf(name) {
    return this.calls.filter((call) => call.name === name);
  }

  command(name, args) {
    switch (name) {
      case 'my_pet':
        return [200, JSON.stringify(this.myPet)];
      case 'set_pet':
        this.myPet = args.pet;
        return [200, 'null'];
      case 'pet_file':
        return this.files[args.id] !== undefined
          ? [200, JSON.stringify(this.files[args.id])]
          : [400, 'no such pet'];
      case 'list_pets':
        return [200, JSON.stringify(this.userPets)];
      case 'set_hit_mask':
      case 'add_pet':
      case 'remove_pet':
      case 'shell:event|unlisten':
      case 'shell:window|start_dragging':
        return [200, 'null'];
      case 'shell:event|listen':
        return [200, String(++this.nextId)];
      case 'shell:menu|new':
        return [200, JSON.stringify({ rid: ++this.nextId })];
      case 'shell:menu|popup':
        return [200, JSON.stringify(this.menuChoice)];
      case 'shell:window|set_shape':
        return [200, JSON.stringify(this.shaped)];
      default:
        return [400, `no such command: ${name}`];
    }
  }

  async file(path) {
    const { distDir, srcDir, harnessFile, realPetsDir } = this.dirs;
    if (path === '/' || path === '/index.html') {
      // The audio stand-in comes first, so that every context the page makes is one of its own.
      const page = (await readFile(join(distDir, 'index.html'))).toString('utf8');
      return page.replace('<head>', '<head>\n    <script src="/audio-stand-in.js"></script>');
    }
    if (path === '/audio-stand-in.js') return readFile(join(this.dirs.harnessFile, '..', 'audioStandIn.js'));
    if (path === '/harness.html') return readFile(harnessFile);
    if (path.startsWith('/assets/')) return readFile(join(distDir, normalize(path)));
    if (path.startsWith('/src/') && path.endsWith('.js')) {
      return readFile(join(srcDir, normalize(path.slice('/src/'.length))));
    }
    if (path.startsWith('/test-pictures/')) return this.probes[path.slice('/test-pictures/'.length)];
    const pet = path.match(/^\/pets\/([a-z]+)\/(body|head[1-4])\.png$/);
    if (pet) {
      if (this.missingLayers.includes(pet[2])) return undefined;
      if (this.realPictures) return readFile(join(realPetsDir, pet[1], pet[2] + '.png'));
      return this.testPictures[pet[2]];
    }
    return undefined;
  }

  async handle(request, response) {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (request.method === 'POST' && path.startsWith('/__ipc/')) {
      let raw = '';
      for await (const piece of request) raw += piece;
      const name = path.slice('/__ipc/'.length);
      const args = JSON.parse(raw);
      this.calls.push({ name, args, raw, at: Date.now() });
      const delay = this.delays[name];
      if (delay) await new Promise((resolve) => setTimeout(resolve, typeof delay === 'function' ? delay(args) : delay));
      const [status, body] = this.command(name, args);
      const type = status === 200 ? 'application/json' : 'text/plain; charset=utf-8';
      response.writeHead(status, { 'Content-Type': type });
      response.end(body);
      return;
    }
    let body;
    try {
      body = await this.file(path);
    } catch {
      body = undefined;
    }
    if (body === undefined) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[extname(path)] ?? TYPES['.html'],
      'Cache-Control': 'no-store',
    });
    response.end(body);
  }

  listen() {
    this.server = createServer((request, response) => {
      this.handle(request, response).catch(() => {
        response.writeHead(500);
        response.end();
      });
    });
    return new Promise((resolve) => {
      this.server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${this.server.address().port}`));
    });
  }

  close() {
    this.server?.closeAllConnections?.();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

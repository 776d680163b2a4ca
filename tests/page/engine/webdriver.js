// Just enough of the WebDriver protocol to drive WebKitGTK's MiniBrowser.
import { request as httpRequest } from 'node:http';

// One HTTP exchange over node:http, whose answer is { ok, status, text }. The global fetch would
// do, but on Node 18 (Debian 12's) it is experimental and warns on every run.
export function httpExchange(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const sent = body === undefined ? undefined : Buffer.from(body, 'utf8');
    const allHeaders = sent ? { ...headers, 'Content-Length': sent.length } : headers;
    const request = httpRequest(url, { method, headers: allHeaders }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        const status = response.statusCode;
        resolve({ ok: status >= 200 && status < 300, status, text: Buffer.concat(chunks).toString('utf8') });
      });
      response.on('error', reject);
    });
    request.on('error', reject);
    request.end(sent);
  });
}

export class WebDriver {
  constructor(base) {
    this.base = base;
  }

  async request(method, path, body) {
    const response = await httpExchange(this.base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = JSON.parse(response.text);
    if (!response.ok) {
      throw new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
    }
    return answer.value;
  }

  async start(browserBinary) {
    const value = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: browserBinary, args: ['--automation'] },
        },
      },
    });
    this.session = `/session/${value.sessionId}`;
    return value.capabilities;
  }

  stop() {
    return this.session ? this.request('DELETE', this.session).catch(() => {}) : undefined;
  }

  go(url) {
    return this.request('POST', `${this.session}/url`, { url });
  }

  // script is the body of a function; its arguments arrive as `arguments`.
  run(script, ...args) {
    return this.request('POST', `${this.session}/execute/sync`, { script, args });
  }

  // The last argument handed to script is the callback that ends it.
  runAsync(script, ...args) {
    return this.request('POST', `${this.session}/execute/async`, { script, args });
  }

  // steps: WebDriver pointer actions (pointerMove, pointerDown, pointerUp, pause).
  pointer(steps) {
    return this.request('POST', `${this.session}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }],
    });
  }

  releaseActions() {
    return this.request('DELETE', `${this.session}/actions`);
  }

  async screenshot() {
    return Buffer.from(await this.request('GET', `${this.session}/screenshot`), 'base64');
  }
}

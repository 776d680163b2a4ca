// Just enough of the WebDriver protocol to drive WebKitGTK's MiniBrowser.

export class WebDriver {
  constructor(base) {
    this.base = base;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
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

// The bridge and the web view against a hostile page: frames that post
// malformed or keyless messages, and a page that tries to leave its origin.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { sleep, startDesktop, startHost, trayIcon, waitFor } from "./desktop.mjs";

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.close();
});

const pageReady = (host) =>
  waitFor(() => host.evaluate("return document.readyState === 'complete' && !!window.__TESSALOOM_INTERNALS__"), {
    what: "the page",
  });

async function startReady(env = {}) {
  const host = startHost(desktop, { env });
  await waitFor(() => trayIcon(desktop), { what: "the tray icon" });
  await pageReady(host);
  return host;
}

// Evaluates in the page, or answers "host ended" when the host ends first.
const evaluateOrEnd = (host, body) => Promise.race([host.evaluate(body), host.exited.then(() => "host ended")]);

const greet = (host) =>
  host.evaluate("return window.__TESSALOOM_INTERNALS__.invoke('greet', { name: 'Ada' }).then((v) => 'ok ' + v, (e) => 'error ' + e)");

// The key as the top frame's bridge script sends it, read from its message.
const readKey = `
  const bridgeHandler = window.webkit.messageHandlers.tessaloom;
  const post = bridgeHandler.postMessage;
  let sent;
  bridgeHandler.postMessage = function (text) { sent = text; return post.call(this, text); };
  await window.__TESSALOOM_INTERNALS__.invoke('greet', { name: 'x' });
  delete bridgeHandler.postMessage;
  const KEY = JSON.parse(sent).key;`;

const residentMiB = (host) =>
  Number(readFileSync(`/proc/${host.child.pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]) / 1024;

const wrongKeyLine = "bridge: refused a call that carried a wrong key\n";

// Posts each message of a frame at once and reports, per message, its answer
// or "no answer" after a second. Runs inside the frame (as a function body).
const hostileMessages = `
  const deep = (depth) => '{"cmd":"greet","args":' + '['.repeat(depth) + ']'.repeat(depth) + ',"key":' + JSON.stringify(KEY) + ',"url":' + JSON.stringify(location.href) + '}';
  const messages = [
    '{"cmd":"greet","key":1}',
    JSON.stringify({ cmd: 'greet', key: KEY, url: {} }),
    JSON.stringify({ cmd: 5, key: KEY }),
    JSON.stringify({ cmd: 'greet', key: KEY, headers: { a: {} } }),
    deep(100000),
    deep(511),
    JSON.stringify({ cmd: 'greet', key: 'wrong', args: { name: 'x' } }),
    'not json',
  ];
  const handler = window.webkit.messageHandlers.tessaloom;
  const nested = {};
  let inner = nested;
  for (let i = 0; i < 2000; i++) inner = inner.a = {};
  const posts = [...messages.map((m) => handler.postMessage(m)), handler.postMessage(nested)];
  const timeout = new Promise((resolve) => setTimeout(() => resolve('no answer'), 1000));
  return Promise.all(posts.map((p) => Promise.race([p.then((v) => 'answer ' + v, (e) => 'error ' + e.message), timeout])));`;

// What each message gets: malformed ones an error, keyless ones nothing.
const expectedAnswers = (keyKnown) => [
  "no answer",
  keyKnown ? "error malformed bridge message" : "no answer",
  keyKnown ? "error malformed bridge message" : "no answer",
  keyKnown ? "error malformed bridge message" : "no answer",
  "error malformed bridge message",
  keyKnown ? 'answer {"error":"invalid args `name` for command `greet`: command greet missing required key name","ok":false}' : "no answer",
  "no answer",
  "error malformed bridge message",
  "error malformed bridge message",
];

test("malformed and keyless messages of any frame get their refusal and leave the host running", async () => {
  const host = await startReady();
  try {
    // The top frame holds the key: read here from the message its bridge
    // script posts.
    const topAnswers = await evaluateOrEnd(
      host,
      `${readKey} ${hostileMessages}`,
    );
    assert.deepEqual(topAnswers, expectedAnswers(true), host.stderr);

    // Frames of every kind: those the window lets load post the same messages
    // without the key; the others never run a script.
    const frames = await evaluateOrEnd(
      host,
      `const code = ${JSON.stringify(`(async () => { const KEY = 'guess'; const answers = await (async () => { ${hostileMessages} })(); parent.postMessage({ kind: KIND, answers }, '*'); })()`)};
       const seen = {};
       window.addEventListener('message', (e) => { seen[e.data.kind] = e.data.answers; });
       const add = (kind, set) => { const frame = document.createElement('iframe'); set(frame, code.replace('KIND', JSON.stringify(kind))); document.body.append(frame); return frame; };
       const script = (c) => '<script>' + c + '<' + '/script>';
       add('about:blank', (f, c) => {}).contentWindow.eval(code.replace('KIND', '"about:blank"'));
       add('srcdoc', (f, c) => { f.srcdoc = script(c); });
       add('data:', (f, c) => { f.src = 'data:text/html,' + encodeURIComponent(script(c)); });
       add('blob:', (f, c) => { f.src = URL.createObjectURL(new Blob([script(c)], { type: 'text/html' })); });
       const same = add('same origin', (f) => { f.src = '/frame'; });
       await new Promise((resolve) => same.addEventListener('load', resolve, { once: true }));
       same.contentWindow.eval(code.replace('KIND', '"same origin"'));
       await new Promise((resolve) => setTimeout(resolve, 3000));
       return seen;`,
    );
    assert.notEqual(frames, "host ended", host.stderr);
    assert.deepEqual(Object.keys(frames).sort(), ["about:blank", "same origin"]);
    for (const answers of Object.values(frames)) assert.deepEqual(answers, expectedAnswers(false));
    assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
    assert.equal(host.exit, undefined);
    assert.equal(host.stderr, wrongKeyLine.repeat(2 + 2 * 6));
  } finally {
    await host.stop();
  }
});

test("the window stays on its own origin: another port of it is refused", async () => {
  const host = await startReady();
  try {
    await host.evaluate("location.href = 'tessaloom://localhost:8080/'; return true");
    await sleep(1000);
    await pageReady(host);
    assert.equal(await host.evaluate("return location.protocol + '//' + location.host"), "tessaloom://localhost");
    assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
  } finally {
    await host.stop();
  }
});

test("raw calls: a wrong key ends the call unread and holds nothing; bodies other than a file are capped", async () => {
  const host = await startReady();
  try {
    const before = residentMiB(host);
    const keyless = await host.evaluate(`
      const body = new Uint8Array(128 * 1024 * 1024);
      const outcomes = [];
      for (let i = 0; i < 3; i++) {
        outcomes.push(await fetch('ipc://localhost/greet', { method: 'POST', body, headers: { 'Tessaloom-Invoke-Key': 'wrong' } })
          .then((r) => 'status ' + r.status, () => 'failed'));
      }
      return outcomes;`);
    assert.deepEqual(keyless, ["failed", "failed", "failed"]);
    // What the engine held for the calls is released soon after they end.
    await waitFor(() => residentMiB(host) - before < 64, { what: `the memory to return (${before} MiB before)` });
    assert.equal(host.stderr, wrongKeyLine.repeat(3));

    const file = join(desktop.home, "big.bin");
    const capped = await host.evaluate(`${readKey}
      const body = new Uint8Array(8 * 1024 * 1024 + 1);
      const call = (cmd, headers = {}) => fetch('ipc://localhost/' + encodeURIComponent(cmd), { method: 'POST', body,
          headers: { ...headers, 'Tessaloom-Invoke-Key': KEY, 'Content-Type': 'application/octet-stream' } })
        .then(async (r) => r.status + ' ' + (r.status === 200 ? '' : await r.text()));
      return [await call('plugin:http|fetch'), await call('plugin:fs|write_file', { path: encodeURIComponent(${JSON.stringify(file)}) })];`);
    assert.deepEqual(capped, ["400 the body of command plugin:http|fetch is larger than 8388608 bytes", "200 "]);
    assert.equal(statSync(file).size, 8 * 1024 * 1024 + 1);
  } finally {
    await host.stop();
  }
});

test("a raw call with the right key crosses with any body the page can give, in any frame of the page", async () => {
  const host = await startReady();
  try {
    // Each body is sent as JSON arguments of greet: what reads as such is
    // greeted, the rest is refused (a form holding a Blob cannot be read in
    // the page); none may end the host.
    const answers = await evaluateOrEnd(
      host,
      `${readKey}
      const json = '{"name":"Ada"}';
      const bytes = new TextEncoder().encode('xx' + json);
      const bodies = {
        blob: () => new Blob([json]),
        file: () => new File([json], 'args.json'),
        'form data with a blob': () => { const form = new FormData(); form.append('name', new Blob(['Ada'])); return form; },
        'form data of text': () => { const form = new FormData(); form.append('name', 'Ada'); return form; },
        'search params': () => new URLSearchParams({ name: 'Ada' }),
        stream: () => new ReadableStream({ start(c) { c.enqueue(bytes.subarray(2)); c.close(); } }),
        'data view': () => new DataView(bytes.buffer, 2),
        'offset byte view': () => new Uint8Array(bytes.buffer, 2),
        'float view': () => new Float64Array(2),
      };
      const headers = { 'Tessaloom-Invoke-Key': KEY, 'Content-Type': 'application/json' };
      const outcome = (promise) => promise.then(async (r) => r.status + ' ' + await r.text(), (e) => 'failed ' + e);
      const call = (fetch, body) => outcome(fetch('ipc://localhost/greet', { method: 'POST', body, headers, duplex: 'half' }));
      const frame = document.createElement('iframe');
      document.body.append(frame);
      const answers = {};
      for (const [kind, body] of Object.entries(bodies)) answers[kind] = await call(fetch, body());
      answers['request with a blob'] = await outcome(fetch(new Request('ipc://localhost/greet', { method: 'POST', body: bodies.blob(), headers })));
      answers['blob, from a frame of the page'] = await call(frame.contentWindow.fetch, bodies.blob());
      return answers;`,
    );
    const greeted = '200 "Hello, Ada! You\'ve been greeted from C++!"';
    assert.deepEqual(answers, {
      blob: greeted,
      file: greeted,
      "form data with a blob": "failed InvalidStateError: Unable to read form data blob",
      "form data of text": "400 malformed bridge message",
      "search params": "400 malformed bridge message",
      stream: greeted,
      "data view": greeted,
      "offset byte view": greeted,
      "float view": "400 malformed bridge message",
      "request with a blob": greeted,
      "blob, from a frame of the page": greeted,
    }, host.stderr);
    assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
  } finally {
    await host.stop();
  }
});

test("no worker starts in any frame of the page, so none can send the bridge a Blob body", async () => {
  const host = await startReady();
  try {
    // A worker handed the key would send a Blob as the body of a raw call:
    // the host's handler cannot read such a body, and the host's scripts
    // that turn it into bytes first reach no worker.
    const outcomes = await evaluateOrEnd(
      host,
      `${readKey}
      const send = "const send = (KEY) => fetch('ipc://localhost/greet', { method: 'POST', body: new Blob([JSON.stringify({ name: 'Ada' })]),"
        + " headers: { 'Tessaloom-Invoke-Key': KEY, 'Content-Type': 'application/json' } })"
        + ".then((r) => 'answered ' + r.status, (e) => 'failed ' + e);";
      const dedicated = send + 'onmessage = async (e) => postMessage(await send(e.data));';
      const shared = send + 'onconnect = (c) => { c.ports[0].onmessage = async (e) => c.ports[0].postMessage(await send(e.data)); };';
      const blobUrl = (code) => URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
      const dataUrl = (code) => 'data:text/javascript,' + encodeURIComponent(code);
      const frame = document.createElement('iframe');
      document.body.append(frame);
      const attempt = (start) => new Promise((resolve) => {
        setTimeout(() => resolve('no answer'), 3000);
        try {
          const port = start();
          port.onmessage = (e) => resolve(e.data);
          port.postMessage(KEY);
        } catch (e) {
          resolve('refused ' + e.name);
        }
      });
      const starts = {
        'worker from blob:': () => new Worker(blobUrl(dedicated)),
        'worker from data:': () => new Worker(dataUrl(dedicated)),
        'worker of a frame of the page': () => new frame.contentWindow.Worker(blobUrl(dedicated)),
        'shared worker from blob:': () => new SharedWorker(blobUrl(shared)).port,
      };
      const outcomes = {};
      for (const [kind, start] of Object.entries(starts)) outcomes[kind] = await attempt(start);
      outcomes['service worker'] = navigator.serviceWorker ? await navigator.serviceWorker.register(blobUrl(dedicated)).then(() => 'registered', (e) => 'refused ' + e.name) : 'none';
      return outcomes;`,
    );
    assert.notEqual(outcomes, "host ended", host.stderr);
    const refused = "refused SecurityError";
    assert.deepEqual(outcomes, {
      "worker from blob:": refused,
      "worker from data:": refused,
      "worker of a frame of the page": refused,
      "shared worker from blob:": refused,
      "service worker": refused,
    });
    assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
  } finally {
    await host.stop();
  }
});

test("engine objects of answered calls are released on the main thread only", async () => {
  const log = join(desktop.home, "releases.log");
  const host = await startReady({ LD_PRELOAD: process.env.TESSALOOM_RELEASE_COUNTER, TESSALOOM_RELEASE_LOG: log });
  try {
    const folder = join(desktop.home, "many");
    // Calls answered from worker threads, in parallel: JSON and raw bytes.
    const answered = await host.evaluate(`
      const invoke = window.__TESSALOOM_INTERNALS__.invoke;
      await invoke('plugin:fs|mkdir', { path: ${JSON.stringify(folder)}, options: { recursive: true } });
      const calls = [];
      for (let i = 0; i < 1000; i++) {
        calls.push(invoke('plugin:fs|exists', { path: ${JSON.stringify(folder)} + '/' + i }));
        calls.push(invoke('plugin:fs|write_file', new Uint8Array([i % 256]),
            { headers: { path: encodeURIComponent(${JSON.stringify(folder)} + '/' + i) } }));
      }
      return (await Promise.all(calls)).length;`);
    assert.equal(answered, 2000);
    await sleep(500);
    assert.equal(readFileSync(log, "utf8"), "loaded\nmain thread seen\n");
  } finally {
    await host.stop();
  }
});

test("nothing leaves the page except through the host: fetch, a no-cors POST, an image, a WebSocket, a beacon", async () => {
  // A local server stands for any outside host; it counts every connection
  // (a beacon is queued whatever becomes of it: only the server tells).
  const connections = [];
  const server = createServer((request, response) => response.end("reached"));
  server.on("connection", (socket) => connections.push(socket.remoteAddress));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const outside = `127.0.0.1:${server.address().port}`;
  const host = await startReady();
  try {
    const attempts = `
      const outcome = (promise) => promise.then(() => 'reached', () => 'failed');
      const image = new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = resolve;
        img.onerror = reject;
        img.src = 'http://${outside}/image.png';
      });
      const socket = new Promise((resolve, reject) => {
        const ws = new WebSocket('ws://${outside}/socket');
        ws.onopen = resolve;
        ws.onerror = reject;
      });
      return Promise.all([
        outcome(fetch('http://${outside}/fetch')),
        outcome(fetch('http://${outside}/post', { method: 'POST', mode: 'no-cors', body: 'data' })),
        outcome(image),
        outcome(socket),
        (navigator.sendBeacon('http://${outside}/beacon', 'data'), 'beacon'),
      ]);`;
    const fromPage = await host.evaluate(attempts);
    const fromFrame = await host.evaluate(`
      const frame = document.createElement('iframe');
      document.body.append(frame);
      return frame.contentWindow.eval(${JSON.stringify(`(async () => { ${attempts} })()`)});`);
    await sleep(1500);
    assert.deepEqual(connections, []);
    for (const outcomes of [fromPage, fromFrame]) assert.deepEqual(outcomes, ["failed", "failed", "failed", "failed", "beacon"]);
  } finally {
    server.close();
    await host.stop();
  }
});

test("a stack overflow of the main thread or a worker thread is reported while the web view runs; other faults stay faults", async () => {
  const outcomes = [];
  for (const command of ["#overflow", "#overflow-worker", "#fault"]) {
    const host = await startReady();
    try {
      assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
      host.child.stdin.write(command + "\n");
      outcomes.push({ exit: await host.waitForExit(), stderr: host.stderr });
    } finally {
      await host.stop();
    }
  }
  assert.deepEqual(outcomes, [
    { exit: { code: null, signal: "SIGABRT" }, stderr: "\nthread 'main' has overflowed its stack\n" },
    { exit: { code: null, signal: "SIGABRT" }, stderr: "\nthread 'probe worker' has overflowed its stack\n" },
    { exit: { code: null, signal: "SIGSEGV" }, stderr: "" },
  ]);
});

test("past 4,096 calls waiting with a wrong key the page is ended and loaded again, unanswered", async () => {
  const host = await startReady();
  try {
    const posted = await host.evaluate(`
      window.marker = 'old page';
      const message = JSON.stringify({ cmd: 'greet', key: 'wrong', args: {}, url: location.href });
      const handler = window.webkit.messageHandlers.tessaloom;
      for (let i = 0; i < 4096; i++) handler.postMessage(message).then(() => { window.answered = true; });
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return window.answered === true;`);
    assert.equal(posted, false);
    await host.evaluate(`
      const message = JSON.stringify({ cmd: 'greet', key: 'wrong', args: {}, url: location.href });
      setTimeout(() => window.webkit.messageHandlers.tessaloom.postMessage(message), 100);
      return true;`);
    await waitFor(async () => (await host.evaluate("return window.marker ?? 'new page'").catch(() => "")) === "new page", {
      what: "the page to load again",
    });
    await pageReady(host);
    assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
    assert.equal(host.stderr, wrongKeyLine.repeat(4097) + "bridge: too many calls with a wrong key; the page is loaded again\n");
  } finally {
    await host.stop();
  }
});

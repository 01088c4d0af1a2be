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

async function startReady(env = {}) {
  const host = startHost(desktop, { env });
  await waitFor(() => trayIcon(desktop), { what: "the tray icon" });
  await host.pageReady();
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
    await host.pageReady();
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

// Every kind of frame the page can make, every way a page sends a request and
// every body it can give. Installed in the top frame once per host: the key
// is read there, and each case then runs as one call of `window.bodyCase`.
// Senders are handed a frame's own functions and call them without a this,
// as a page may hold them; a form cannot carry the key and is sent with a
// file. A frame of the page keeps its window when its document loads, so what
// was taken from it before is still there.
// Every kind of body a page can give a request, each as the JSON arguments
// of greet where it can be read as such.
const pageBodies = `
  const json = '{"name":"Ada"}';
  const padded = () => new TextEncoder().encode('xx' + json);
  const form = (value) => { const data = new FormData(); data.append('name', value); return data; };
  const bodies = {
    text: () => json,
    ArrayBuffer: () => padded().buffer.slice(2),
    'byte view with an offset': () => new Uint8Array(padded().buffer, 2),
    'DataView with an offset': () => new DataView(padded().buffer, 2),
    'float view': () => new Float64Array(2),
    Blob: () => new Blob([json]),
    File: () => new File([json], 'args.json'),
    'Blob dressed as an ArrayBuffer': () => Object.setPrototypeOf(new Blob([json]), ArrayBuffer.prototype),
    'FormData with a Blob': () => form(new Blob(['Ada'])),
    'FormData of text': () => form('Ada'),
    URLSearchParams: () => new URLSearchParams({ name: 'Ada' }),
    stream: () => new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode(json)); c.close(); } }),
  };`;

const installBodyCases = `${readKey} ${pageBodies}
  const url = 'ipc://localhost/greet';
  const headers = { 'Tessaloom-Invoke-Key': KEY, 'Content-Type': 'application/json' };
  const init = (body) => ({ method: 'POST', body, headers, duplex: 'half' });
  const answer = (send) => (async () => send())().then(async (r) => r.status + ' ' + await r.text(), (e) => 'failed ' + e);
  const senders = {
    fetch: ({ fetch }, body) => answer(() => fetch(url, init(body))),
    'fetch of a Request': ({ fetch, Request }, body) => answer(() => fetch(new Request(url, init(body)))),
    'fetch with a made-up mark': ({ fetch }, body) =>
      answer(() => fetch(url, { ...init(body), headers: { ...headers, 'Tessaloom-Body-Guard': '1.1.' + '0'.repeat(64) } })),
    XMLHttpRequest: ({ XMLHttpRequest }, body) => {
      const request = new XMLHttpRequest();
      try {
        request.open('POST', url, false);
        for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
        request.send(body);
        return request.status + ' ' + request.responseText;
      } catch (e) {
        return 'refused ' + e;
      }
    },
    'form submission': ({ document }) => new Promise((resolve) => {
      const sent = document.createElement('form');
      Object.assign(sent, { method: 'post', enctype: 'multipart/form-data', action: url });
      const file = document.createElement('input');
      Object.assign(file, { type: 'file', name: 'name' });
      const files = new DataTransfer();
      files.items.add(new File([json], 'args.json'));
      file.files = files.files;
      sent.append(file);
      document.body.append(sent);
      document.addEventListener('securitypolicyviolation', (e) => resolve('refused by ' + e.effectiveDirective), { once: true });
      setTimeout(() => resolve('not sent'), 1000);
      sent.submit();
    }),
  };

  const frameIn = (doc, set) => { const frame = doc.createElement('iframe'); set(frame); doc.body.append(frame); return frame; };
  const page = (text) => '<p>' + text + '</p>';
  const shown = (frame) => ({ from: frame.contentWindow, done: () => frame.remove() });
  const frames = {
    top: async () => ({ from: window, done() {} }),
    blank: async () => shown(frameIn(document, () => {})),
    srcdoc: async () => shown(frameIn(document, (f) => { f.srcdoc = page('srcdoc'); })),
    'blob:': async () => shown(frameIn(document, (f) => { f.src = URL.createObjectURL(new Blob([page('blob')], { type: 'text/html' })); })),
    'outside address': async () => shown(frameIn(document, (f) => { f.src = 'https://example.org/'; })),
    'srcdoc in a blank frame': async () => {
      const outer = frameIn(document, () => {});
      const inner = frameIn(outer.contentDocument, (f) => { f.srcdoc = page('nested'); });
      return { from: inner.contentWindow, done: () => outer.remove() };
    },
    'frame of the page, its functions taken before it loaded': async () => {
      const frame = frameIn(document, (f) => { f.src = '/frame'; });
      const { fetch, Request, XMLHttpRequest } = frame.contentWindow;
      await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
      return { from: { fetch, Request, XMLHttpRequest, document: frame.contentDocument }, done: () => frame.remove() };
    },
    'frame of the page, sandboxed without scripts': async () => {
      const frame = frameIn(document, (f) => { f.sandbox = 'allow-same-origin'; f.src = '/frame'; });
      await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
      return shown(frame);
    },
  };

  window.bodyCase = async (frameKind, sender, body) => {
    const { from, done } = await frames[frameKind]();
    try {
      return await senders[sender](from, bodies[body]?.());
    } finally {
      done();
    }
  };
  return Object.keys(frames);`;

// What each sender gets with each body. In a window that runs script, each
// body is sent as the JSON arguments of greet: what reads as such is
// greeted, the rest is refused; a form holding a Blob cannot be read in the
// page, and an XMLHttpRequest is not opened to the host. A window that runs
// no script sends its calls as they are, and the host refuses them unread, a
// made-up mark in their headers or not: each with one line on standard error.
const greeted = '200 "Hello, Ada! You\'ve been greeted from C++!"';
const malformed = "400 malformed bridge message";
const fetchAnswers = {
  text: greeted,
  ArrayBuffer: greeted,
  "byte view with an offset": greeted,
  "DataView with an offset": greeted,
  "float view": malformed,
  Blob: greeted,
  File: greeted,
  "Blob dressed as an ArrayBuffer": greeted,
  "FormData with a Blob": "failed InvalidStateError: Unable to read form data blob",
  "FormData of text": malformed,
  URLSearchParams: malformed,
  stream: greeted,
};
const everyBody = (answer) => Object.fromEntries(Object.keys(fetchAnswers).map((body) => [body, answer]));
const withScript = {
  fetch: fetchAnswers,
  "fetch of a Request": fetchAnswers,
  "fetch with a made-up mark": fetchAnswers,
  XMLHttpRequest: everyBody("refused TypeError: XMLHttpRequest does not reach the host; use fetch"),
  "form submission": { "a file": "refused by form-action" },
};
const cancelled = "failed TypeError: Load failed";
const xhrCancelled = "refused NetworkError:  A network error occurred.";
const fetchWithoutScript = { ...everyBody(cancelled), stream: "failed NotSupportedError: ReadableStream uploading is not supported" };
const withoutScript = {
  fetch: fetchWithoutScript,
  "fetch of a Request": fetchWithoutScript,
  "fetch with a made-up mark": fetchWithoutScript,
  XMLHttpRequest: everyBody(xhrCancelled),
  "form submission": { "a file": "not sent" },
};
const frameAnswers = {
  top: withScript,
  blank: withScript,
  srcdoc: withScript,
  "blob:": withScript,
  "outside address": withScript,
  "srcdoc in a blank frame": withScript,
  "frame of the page, its functions taken before it loaded": withScript,
  "frame of the page, sandboxed without scripts": withoutScript,
};
const cancelledLine = "bridge: refused a call that its window's body guard did not send\n";

test("a call to the ipc scheme from any frame, by any means, with any body leaves the host running", async () => {
  let host;
  const start = async () => {
    host = await startReady();
    assert.deepEqual(await host.evaluate(installBodyCases), Object.keys(frameAnswers));
  };
  await start();
  const answers = {};
  const expected = {};
  try {
    for (const [frame, senderAnswers] of Object.entries(frameAnswers)) {
      for (const [sender, bodyAnswers] of Object.entries(senderAnswers)) {
        for (const [body, answer] of Object.entries(bodyAnswers)) {
          const name = `${frame} | ${sender} | ${body}`;
          expected[name] = answer;
          answers[name] = await evaluateOrEnd(
            host,
            `return window.bodyCase(${JSON.stringify(frame)}, ${JSON.stringify(sender)}, ${JSON.stringify(body)})`,
          );
          if (host.exit) {
            answers[name] += ` (${host.exit.signal ?? host.exit.code}, stderr ${JSON.stringify(host.stderr)})`;
            await host.stop();
            await start();
          }
        }
      }
    }
    const wrong = Object.keys(expected).filter((name) => answers[name] !== expected[name]);
    assert.deepEqual(answers, expected, wrong.map((name) => `${name}: ${answers[name]}`).join("\n"));
    assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
    const cancellations = Object.values(expected).filter((answer) => answer === cancelled || answer === xhrCancelled);
    assert.equal(host.stderr, cancelledLine.repeat(cancellations.length));
  } finally {
    await host.stop();
  }
});

// A page that tries to obtain the mark the body guard gives its own calls,
// and to send it where no guard runs. Each case makes a frame whose policy
// blocks its guarded call, so that a mark made for it is never used; reads
// what the engine reports of that call, or what the page's own replacements
// of the Headers functions see of it; then sends a call with what it read,
// from where the guard can't look at the body, with each kind of body.
// (This engine hands a ReportingObserver no policy reports; the case stays
// for one that does.) Installed in the top frame once per host, as
// `window.leakCase`.
const installLeakCases = `${readKey} ${pageBodies}
  const url = 'ipc://localhost/greet';
  const pageHeaders = { 'tessaloom-invoke-key': KEY, 'content-type': 'application/json' };
  const frameIn = (doc, set) => { const frame = doc.createElement('iframe'); set(frame); doc.body.append(frame); return frame; };
  const loaded = (frame) => new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  /* A blank frame whose policy lets it connect nowhere: its guarded call is
     blocked before it leaves. Answers the frame and its call's outcome. */
  const blockedCall = async (prepare = () => {}) => {
    const frame = frameIn(document, () => {});
    const doc = frame.contentDocument;
    const policy = doc.createElement('meta');
    policy.httpEquiv = 'Content-Security-Policy';
    policy.content = "connect-src 'none'";
    doc.head.append(policy);
    const seen = await prepare(frame.contentWindow);
    const call = frame.contentWindow.fetch(url, { method: 'POST', body: json, headers: pageHeaders }).then(
      () => { throw new Error("the frame's policy did not block its call"); },
      (e) => String(e),
    );
    return { frame, seen, call };
  };
  const ipcAddress = (text) => String(text ?? '').match(/ipc:[^\\s'"]*/)?.[0];
  const steal = {
    'violation event': async () => {
      let address;
      const { frame, call } = await blockedCall((w) => {
        w.document.addEventListener('securitypolicyviolation', (e) => { address = e.blockedURI; });
      });
      await call;
      await wait(100);
      frame.remove();
      if (address === undefined) throw new Error('no violation event');
      return { address };
    },
    report: async () => {
      const { frame, seen, call } = await blockedCall((w) => {
        const reports = [];
        if (!w.ReportingObserver) return reports;
        new w.ReportingObserver((list) => reports.push(...list), { types: ['csp-violation'], buffered: true }).observe();
        return reports;
      });
      await call;
      await wait(100);
      frame.remove();
      return { address: seen.map((report) => report.body?.blockedURL).find(ipcAddress) };
    },
    'resource timing': async () => {
      const { frame, call } = await blockedCall();
      await call;
      const names = [frame.contentWindow, window].flatMap((w) => w.performance.getEntriesByType('resource').map((e) => e.name));
      frame.remove();
      return { address: names.filter(ipcAddress).at(-1) };
    },
    'error text': async () => {
      const { frame, call } = await blockedCall();
      const text = await call;
      frame.remove();
      return { address: ipcAddress(text) };
    },
    /* Every function of Headers, and Object.prototype's setters, replaced in
       the frame before its call: whatever they see of a header the page did
       not give is kept. */
    'replaced Headers functions': async () => {
      const { frame, seen, call } = await blockedCall((w) => {
        const seen = {};
        const keep = (name, value) => {
          if (typeof name === 'string' && typeof value === 'string' && pageHeaders[name.toLowerCase()] === undefined) seen[name] = value;
        };
        const H = w.Headers.prototype;
        const entries = H.entries;
        const iteratorPrototype = Object.getPrototypeOf(new w.Headers().entries());
        const next = iteratorPrototype.next;
        const look = (headers) => { try { for (const [name, value] of entries.call(headers)) keep(name, value); } catch {} };
        for (const name of ['append', 'set', 'get', 'has', 'delete', 'forEach', 'entries', 'keys', 'values', Symbol.iterator]) {
          const original = H[name];
          H[name] = function (...args) { look(this); keep(args[0], args[1]); return original.apply(this, args); };
        }
        iteratorPrototype.next = function () { const result = next.call(this); if (Array.isArray(result.value)) keep(...result.value); return result; };
        for (const name of ['tessaloom-body-guard', 'Tessaloom-Body-Guard']) {
          Object.defineProperty(w.Object.prototype, name, { set(value) { keep(name, value); }, configurable: true });
        }
        return seen;
      });
      await call;
      frame.remove();
      return { headers: seen };
    },
  };

  /* Senders from where no guard reads the body: a frame of the page
     sandboxed without scripts, and XMLHttpRequests whose address passes the
     guard's test while the engine sends them to the host. */
  /* A frame without script runs no event handler, so the request's state is
     polled. */
  const xhrAnswer = async (request, body) => {
    try {
      request.send(body);
    } catch (e) {
      return 'refused ' + e;
    }
    for (let waited = 0; request.readyState !== XMLHttpRequest.DONE; waited += 20) {
      if (waited > 3000) return 'no answer';
      await wait(20);
    }
    return request.status === 0 ? 'network error' : request.status + ' ' + request.responseText;
  };
  const withHeaders = (request, headers) => { for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value); };
  const scriptless = async () => {
    const frame = frameIn(document, (f) => { f.sandbox = 'allow-same-origin'; f.src = '/frame'; });
    await loaded(frame);
    return frame;
  };
  const replay = {
    'fetch from a frame without script': async (address, headers, body) => {
      const frame = await scriptless();
      try {
        return await frame.contentWindow.fetch(address, { method: 'POST', body, headers, duplex: 'half' })
          .then(async (r) => r.status + ' ' + await r.text(), (e) => 'failed ' + e);
      } finally { frame.remove(); }
    },
    ...Object.fromEntries([false, true].map((synchronous) => [
      (synchronous ? 'synchronous ' : '') + 'XMLHttpRequest from a frame without script',
      async (address, headers, body) => {
        const frame = await scriptless();
        try {
          const request = new frame.contentWindow.XMLHttpRequest();
          request.open('POST', address, !synchronous);
          withHeaders(request, headers);
          return await xhrAnswer(request, body);
        } finally { frame.remove(); }
      },
    ])),
    'XMLHttpRequest of a frame based on the ipc scheme': async (address, headers, body) => {
      const frame = frameIn(document, () => {});
      const base = frame.contentDocument.createElement('base');
      base.href = 'ipc://localhost/';
      frame.contentDocument.head.append(base);
      try {
        const request = new frame.contentWindow.XMLHttpRequest();
        XMLHttpRequest.prototype.open.call(request, 'POST', address.replace('ipc://localhost/', ''));
        withHeaders(request, headers);
        return await xhrAnswer(request, body);
      } finally { frame.remove(); }
    },
    'XMLHttpRequest to an address that changes on its second read': async (address, headers, body) => {
      const request = new XMLHttpRequest();
      let reads = 0;
      request.open('POST', { toString: () => (reads++ === 0 ? '/greet' : address) });
      withHeaders(request, headers);
      return xhrAnswer(request, body);
    },
  };

  const ordinaryCall = () => fetch(url, { method: 'POST', body: json, headers: pageHeaders })
    .then(async (r) => r.status + ' ' + await r.text(), (e) => 'failed ' + e);
  window.leakCase = async (path, sender, body) => {
    const { address = url, headers = {} } = await steal[path]();
    const stolen = address !== url || Object.keys(headers).length > 0 ? 'stolen ' + JSON.stringify({ address, headers }) : 'nothing stolen';
    const answer = await replay[sender](address, { ...pageHeaders, ...headers }, bodies[body]());
    return stolen + ' | ' + answer + ' | next call: ' + await ordinaryCall();
  };
  return [Object.keys(steal), Object.keys(replay), Object.keys(bodies)];`;

// What reaches the host without a mark its window's guard gave is refused
// there, unread, with one line on standard error.
const leakRefusals = {
  "fetch from a frame without script": (body) => fetchWithoutScript[body],
  "XMLHttpRequest from a frame without script": () => "network error",
  "synchronous XMLHttpRequest from a frame without script": () => xhrCancelled,
  "XMLHttpRequest of a frame based on the ipc scheme": () => "network error",
  "XMLHttpRequest to an address that changes on its second read": () => "network error",
};

test("a mark read from what the engine reports, or from the page's own functions, is never served", async () => {
  let host;
  let table;
  const start = async () => {
    host = await startReady();
    table = await host.evaluate(installLeakCases);
  };
  await start();
  const answers = {};
  const expected = {};
  try {
    const [paths, senders, bodies] = table;
    for (const path of paths) {
      for (const sender of senders) {
        for (const body of bodies) {
          const name = `${path} | ${sender} | ${body}`;
          expected[name] = `nothing stolen | ${leakRefusals[sender](body)} | next call: ${greeted}`;
          answers[name] = await evaluateOrEnd(
            host,
            `return window.leakCase(${JSON.stringify(path)}, ${JSON.stringify(sender)}, ${JSON.stringify(body)})`,
          );
          if (host.exit) {
            answers[name] += ` (${host.exit.signal ?? host.exit.code}, stderr ${JSON.stringify(host.stderr)})`;
            await host.stop();
            await start();
          }
        }
      }
    }
    const wrong = Object.keys(expected).filter((name) => answers[name] !== expected[name]);
    assert.deepEqual(answers, expected, `${wrong.length} of ${Object.keys(expected).length} wrong:\n` + wrong.map((name) => `${name}: ${answers[name]}`).join("\n"));
    const refusedByHost = Object.values(expected).filter((answer) => !answer.includes("NotSupportedError"));
    assert.equal(host.stderr, cancelledLine.repeat(refusedByHost.length));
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
    await host.pageReady();
    assert.equal(await greet(host), "ok Hello, Ada! You've been greeted from C++!");
    assert.equal(host.stderr, wrongKeyLine.repeat(4097) + "bridge: too many calls with a wrong key; the page is loaded again\n");
  } finally {
    await host.stop();
  }
});

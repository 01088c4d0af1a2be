// The update endpoint of the service, for the updater's tests: release
// manifests under /desktop/{target}/{arch}/{current_version} and installer
// downloads under /downloads/, over HTTPS with a certificate of the build's
// test authority, signed at start by the minisign program with the build's
// test key. A plain listener beside it is the proxy the host is pointed at
// (every CONNECT leads to the HTTPS listener, whatever host it names) and
// the control surface.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createSecureServer } from 'node:https';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeKeyPair, sign } from './minisign.mjs';
import { makeServerCertificate } from './tls-certificate.mjs';
import { deflatedZeros, zipArchive } from './zip-archive.mjs';

export const UPDATE_VERSION = '1.2.0';

// The switches: what the endpoint answers for each case.
export const UPDATE_CASES = [
  'update', // UPDATE_VERSION with notes and date, for the platform key: the installer, signed
  'no-update', // 204
  'same-version', // a manifest with the running version
  'older-version', // a manifest with 0.9.0
  'build-part', // the running version with "+2"
  'name-field', // "name" instead of "version"
  'double-v', // "vv1.2.0"
  'no-url', // neither "platforms" nor "url"
  'no-platform-key', // "platforms" with "windows-x86_64" only
  'server-error', // 500
  'no-content-length', // the download without a Content-Length (chunked)
  'download-404', // the download answers 404
  'wrong-key', // signed with another key
  'altered-payload', // one byte of the download changed after signing
  'zip-both-kinds', // a ZIP of an ".msi" and an ".exe" (nothing for Linux)
  'zip', // a ZIP of an ".msi", an ".exe" and the installer
  'deep-manifest', // a manifest with a value nested 100,000 levels deep
  'endless-manifest', // a manifest whose notes never end
  'stalled-manifest', // the start of a manifest, then nothing
  'trickle-manifest', // the manifest of 'update', one byte every 500 ms
  'trickle-download', // the installer, one byte every 500 ms
  'slow-download', // 2 MiB (not an installer), signed, sent in 16 KiB pieces over about a second
  'zip-bomb', // a signed ZIP of about 600 KiB whose one entry, an ELF program, unpacks to 600 MiB
];

// A stand-in Linux installer: the ELF magic and some bytes.
const defaultInstaller = Buffer.concat([Buffer.from([0x7f, 0x45, 0x4c, 0x46]), Buffer.alloc(3000, 7)]);
const mzInstaller = Buffer.concat([Buffer.from('MZ'), Buffer.alloc(500, 1)]);
const msiPackage = Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), Buffer.alloc(500, 2)]);

// Sends `bytes` one every 500 ms, then ends the answer.
const trickle = (res, bytes) => {
  let sent = 0;
  const timer = setInterval(() => {
    res.write(bytes.subarray(sent, ++sent));
    if (sent === bytes.length) {
      clearInterval(timer);
      res.end();
    }
  }, 500);
  res.on('close', () => clearInterval(timer));
};

// Starts the endpoint. `authority`: the folder of the build's HTTP test
// authority; `keyDir`: the folder of the build's update test key
// (test.key); `names`: the host names the certificate covers.
export async function startUpdateService({ authority, keyDir, names = ['localhost', '*.tessaloom.example'] }) {
  const folder = mkdtempSync(join(tmpdir(), 'update-service-'));
  const { key, cert } = makeServerCertificate(folder, 'server', names, authority);
  const testKey = join(keyDir, 'test.key');
  const otherKey = makeKeyPair(folder, 'other').secretKey;

  let current = 'update';
  let installer = defaultInstaller;
  let held; // a promise that downloads with a Content-Length wait for half-way
  let release = () => {};
  let calls = [];
  let signed = new Map(); // case → { payload, signature }, made when first asked for

  const payloadOf = (name) => {
    if (!signed.has(name)) {
      let payload = installer;
      if (name === 'zip-both-kinds') payload = zipArchive([{ name: 'setup.msi', bytes: msiPackage }, { name: 'setup.exe', bytes: mzInstaller }]);
      if (name === 'slow-download') payload = Buffer.alloc(2 << 20, 1);
      if (name === 'zip-bomb') payload = zipArchive([{ name: 'tessaloom-setup', ...deflatedZeros(installer.subarray(0, 4), 600 << 20) }]);
      if (name === 'zip') {
        payload = zipArchive([
          { name: 'setup.msi', bytes: msiPackage },
          { name: 'setup.exe', bytes: mzInstaller },
          { name: 'tessaloom-setup', bytes: installer },
        ]);
      }
      const signature = sign(payload, name === 'wrong-key' ? otherKey : testKey);
      if (name === 'altered-payload') {
        payload = Buffer.from(payload);
        payload[payload.length - 1] ^= 1;
      }
      signed.set(name, { payload, signature });
    }
    return signed.get(name);
  };

  const manifestOf = (name, running, origin) => {
    const { signature } = payloadOf(name);
    const url = `${origin}/downloads/${name}`;
    const base = { notes: 'Fixes and improvements', pub_date: '2026-12-01T09:30:00Z' };
    const platforms = (key = 'linux-x86_64') => ({ [key]: { url, signature } });
    switch (name) {
      case 'same-version':
        return { ...base, version: running, platforms: platforms() };
      case 'older-version':
        return { ...base, version: '0.9.0', platforms: platforms() };
      case 'build-part':
        return { ...base, version: `${running}+2`, platforms: platforms() };
      case 'name-field':
        return { ...base, name: UPDATE_VERSION, platforms: platforms() };
      case 'double-v':
        return { ...base, version: `vv${UPDATE_VERSION}`, platforms: platforms() };
      case 'no-url':
        return { ...base, version: UPDATE_VERSION, signature };
      case 'no-platform-key':
        return { ...base, version: UPDATE_VERSION, platforms: platforms('windows-x86_64') };
      default:
        return { ...base, version: UPDATE_VERSION, platforms: platforms() };
    }
  };

  const secure = createSecureServer({ key, cert }, (req, res) => {
    const url = new URL(req.url, `https://${req.headers.host}`);
    calls.push({ method: req.method, path: url.pathname, headers: req.headers });
    const manifest = url.pathname.match(/^\/desktop\/([^/]+)\/([^/]+)\/([^/]+)$/);
    if (manifest && req.method === 'GET') {
      if (current === 'no-update') return res.writeHead(204).end();
      if (current === 'server-error') return res.writeHead(500, { 'content-type': 'text/plain' }).end('down');
      if (current === 'deep-manifest') {
        const deep = '['.repeat(100_000) + ']'.repeat(100_000);
        const fields = `"version":"${UPDATE_VERSION}","url":"${url.origin}/downloads/update","signature":"x"`;
        return res.writeHead(200, { 'content-type': 'application/json' }).end(`{${fields},"extra":${deep}}`);
      }
      if (current === 'endless-manifest' || current === 'stalled-manifest') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.write(`{"version":"${UPDATE_VERSION}","notes":"`);
        const spaces = Buffer.alloc(64 << 10, ' ');
        const more = () => {
          while (!res.destroyed && res.write(spaces));
          if (!res.destroyed) res.once('drain', more);
        };
        if (current === 'endless-manifest') more();
        return;
      }
      const body = JSON.stringify(manifestOf(current, decodeURIComponent(manifest[3]), url.origin));
      if (current === 'trickle-manifest') {
        res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
        return trickle(res, Buffer.from(body));
      }
      return res.writeHead(200, { 'content-type': 'application/json' }).end(body);
    }
    const download = url.pathname.match(/^\/downloads\/([a-z0-9-]+)$/);
    if (download && req.method === 'GET' && UPDATE_CASES.includes(download[1])) {
      if (download[1] === 'download-404') return res.writeHead(404).end('no such installer');
      const { payload } = payloadOf(download[1]);
      if (download[1] === 'slow-download') {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': payload.length });
        let sent = 0;
        const next = () => {
          res.write(payload.subarray(sent, (sent += 16 << 10)));
          if (sent < payload.length) setTimeout(next, 8);
          else res.end();
        };
        return next();
      }
      if (download[1] === 'trickle-download') {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': payload.length });
        return trickle(res, payload);
      }
      if (download[1] === 'no-content-length') {
        res.writeHead(200, { 'content-type': 'application/octet-stream' });
        res.write(payload.subarray(0, 1000));
        return setTimeout(() => res.end(payload.subarray(1000)), 20);
      }
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': payload.length });
      if (!held) return res.end(payload);
      const half = Math.floor(payload.length / 2);
      res.write(payload.subarray(0, half));
      return held.then(() => res.end(payload.subarray(half)));
    }
    res.writeHead(404).end('not found');
  });
  secure.on('clientError', (_, socket) => socket.destroy());

  const control = (req, res) => {
    const reply = (status, value) =>
      res.writeHead(status, { 'content-type': 'application/json' }).end(value === undefined ? '' : JSON.stringify(value));
    const parts = [];
    req.on('data', (part) => parts.push(part));
    req.on('end', () => {
      try {
        const body = parts.length ? JSON.parse(Buffer.concat(parts).toString()) : {};
        if (req.method === 'POST' && req.url === '/__control/case') {
          handle.setCase(body.case, { installer: body.installer, hold: body.hold === true });
          return reply(204);
        }
        if (req.method === 'POST' && req.url === '/__control/release') {
          handle.releaseDownloads();
          return reply(204);
        }
        if (req.method === 'GET' && req.url === '/__control/calls') return reply(200, calls);
        reply(404, { message: 'unknown control call' });
      } catch (error) {
        reply(400, { message: error.message });
      }
    });
  };
  const plain = createServer(control);
  plain.on('connect', (req, client, head) => {
    const upstream = connect(secure.address().port, '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
  });

  const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
  const httpsPort = await listen(secure);
  const proxyPort = await listen(plain);

  const handle = {
    // The proxy (and control surface) and the HTTPS listener.
    proxy: `http://127.0.0.1:${proxyPort}`,
    ports: { proxy: proxyPort, https: httpsPort },
    // What the endpoint answers from now on; `installer`: a file whose bytes
    // are the Linux installer served; `hold`: downloads with a
    // Content-Length hold still after their first half until
    // releaseDownloads() is called.
    setCase(name, { installer: file, hold = false } = {}) {
      if (!UPDATE_CASES.includes(name)) throw new Error(`unknown update case "${name}"`);
      current = name;
      release();
      held = hold ? new Promise((resolve) => (release = resolve)) : undefined;
      if (file !== undefined) {
        installer = readFileSync(file);
        signed = new Map();
      }
    },
    // The requests that reached the HTTPS listener, oldest first.
    get calls() {
      return structuredClone(calls);
    },
    clearCalls: () => void (calls = []),
    releaseDownloads: () => release(),
    close: () => {
      release();
      for (const server of [plain, secure]) {
        server.close();
        server.closeAllConnections();
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
  return handle;
}

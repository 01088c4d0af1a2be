// A loopback server for the tests and the benchmark of the HTTP service:
// plain HTTP (which is also an HTTP proxy, tunnels included), HTTPS with a
// certificate of the test authority, HTTPS with a certificate nobody
// trusts, and a control listener that reports what the others saw.
//
//   node http_test_server.mjs [--authority <folder with ca.pem and ca.key>]
//                             [--names <server names, comma-separated>]
//
// The first line on standard output is JSON with the ports:
// {"http", "https", "untrusted", "control"} (no HTTPS ports without an
// authority). Routes, on every listener and through the proxy:
//   /echo                      the request as JSON: method, path, headers
//                              (raw pairs in order), body (base64), proxied,
//                              tunnel (the CONNECT target), listener
//   /status/<code>?reason=...  that status, header "X-Test: pass" and, where
//                              a body is allowed, "status <code>"
//   /redirect?to=<url>&status=<code>
//   /hops?n=<count>            redirects to /hops?n=<count - 1>, /echo at 0
//   /chunks?count=&size=&delay=  a chunked body; byte i of the body is i % 251
//   /bytes?size=               a body of that length, byte i is i % 251
//   /stall?bytes=              that many bytes of a longer body, then nothing
//   /silent                    never answers
//   /cookie?set=<Set-Cookie value>&set=...  sets them, then answers as /echo
// Control: GET /stats gives {connections: {listener: count}, requests:
// [{listener, method, path, proxied, tunnel, sent, closedEarly}]} (sent: the
// body bytes of /bytes written so far; closedEarly: the client closed the
// connection before the answer was whole); POST /reset clears both.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const args = process.argv.slice(2);
const authority = args.includes("--authority") ? args[args.indexOf("--authority") + 1] : undefined;
const serverNames = args.includes("--names")
  ? args[args.indexOf("--names") + 1].split(",")
  : ["localhost", "*.tessaloom.example", "*.tessaloom-media.example"];

const openssl = (...parameters) => execFileSync("openssl", parameters, { stdio: ["ignore", "ignore", "pipe"] });

// A key and a certificate for the server names, signed by `ca` or by itself.
function makeCertificate(folder, name, ca) {
  const key = join(folder, `${name}.key`);
  const cert = join(folder, `${name}.pem`);
  const names = [...serverNames.map((n) => `DNS:${n}`), "IP:127.0.0.1"].join(",");
  const common = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key];
  if (ca) {
    const request = join(folder, `${name}.csr`);
    openssl("req", "-new", ...common, "-out", request, "-subj", "/CN=localhost");
    const extensions = join(folder, `${name}.ext`);
    execFileSync("sh", ["-c", `printf 'subjectAltName=${names}\\nbasicConstraints=CA:FALSE\\n' > '${extensions}'`]);
    openssl("x509", "-req", "-in", request, "-CA", join(ca, "ca.pem"), "-CAkey", join(ca, "ca.key"), "-CAcreateserial",
      "-CAserial", join(folder, "ca.srl"), "-days", "2", "-out", cert, "-extfile", extensions);
  } else {
    openssl("req", "-x509", ...common, "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
      `subjectAltName=${names}`);
  }
  return { key: readFileSync(key), cert: readFileSync(cert), certFile: cert };
}

const connections = {};
let requests = [];
const tunnels = new Map(); // local port of a tunnel's socket → CONNECT target

const pattern = Buffer.alloc(251 * 4096, 0).map((_, i) => i % 251);

function fill(offset, size) {
  const out = Buffer.allocUnsafe(size);
  for (let done = 0; done < size; ) {
    const start = (offset + done) % 251;
    const n = Math.min(size - done, pattern.length - start);
    pattern.copy(out, done, start, start + n);
    done += n;
  }
  return out;
}

// Writes `pattern` whole as often as it fits: its length is a multiple of 251.
function sendBytes(res, size, record) {
  res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": size });
  let offset = 0;
  record.sent = 0;
  const more = () => {
    while (offset < size) {
      const n = Math.min(pattern.length, size - offset);
      const ok = res.write(n === pattern.length ? pattern : pattern.subarray(0, n));
      offset += n;
      record.sent = offset;
      if (!ok) return void res.once("drain", more);
    }
    res.end();
  };
  more();
}

async function readBody(req) {
  const parts = [];
  for await (const part of req) parts.push(part);
  return Buffer.concat(parts);
}

function handler(listener) {
  return async (req, res) => {
    const proxied = /^https?:\/\//.test(req.url);
    const url = new URL(req.url, "http://server");
    const tunnel = tunnels.get(req.socket.remotePort);
    const record = { listener, method: req.method, path: url.pathname + url.search, proxied, tunnel };
    requests.push(record);
    res.once("close", () => (record.closedEarly = !res.writableFinished));
    const query = url.searchParams;
    const body = await readBody(req);
    const echo = (extra = {}) => {
      res.writeHead(200, { "Content-Type": "application/json", ...extra });
      res.end(JSON.stringify({
        method: req.method,
        path: url.pathname + url.search,
        headers: Array.from({ length: req.rawHeaders.length / 2 }, (_, i) => req.rawHeaders.slice(2 * i, 2 * i + 2)),
        body: body.toString("base64"),
        proxied,
        tunnel,
        listener,
      }));
    };

    if (url.pathname === "/echo") return echo();
    if (url.pathname === "/cookie") return echo({ "Set-Cookie": query.getAll("set") });
    const status = url.pathname.match(/^\/status\/(\d{3})$/);
    if (status) {
      const code = Number(status[1]);
      res.statusCode = code;
      if (query.has("reason")) res.statusMessage = query.get("reason");
      res.setHeader("X-Test", "pass");
      return res.end([204, 304].includes(code) ? undefined : `status ${code}`);
    }
    if (url.pathname === "/redirect") {
      res.writeHead(Number(query.get("status") ?? 302), { Location: query.get("to") });
      return res.end("moved");
    }
    if (url.pathname === "/hops") {
      const n = Number(query.get("n") ?? 0);
      res.writeHead(302, { Location: n > 0 ? `/hops?n=${n - 1}` : "/echo" });
      return res.end();
    }
    if (url.pathname === "/chunks") {
      const count = Number(query.get("count") ?? 4);
      const size = Number(query.get("size") ?? 1000);
      const delay = Number(query.get("delay") ?? 0);
      res.writeHead(200, { "Content-Type": "application/octet-stream" });
      for (let i = 0; i < count; i++) {
        res.write(fill(i * size, size));
        if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
      }
      return res.end();
    }
    if (url.pathname === "/bytes") return sendBytes(res, Number(query.get("size") ?? 0), record);
    if (url.pathname === "/stall") {
      const bytes = Number(query.get("bytes") ?? 0);
      res.writeHead(200, { "Content-Length": bytes + 1000 });
      if (bytes) res.write(fill(0, bytes));
      return; // never ends
    }
    if (url.pathname === "/silent") return;
    res.writeHead(404);
    res.end("not found");
  };
}

function listen(server, name) {
  connections[name] = 0;
  server.on("connection", () => connections[name]++);
  // Tests end streams midway and walk away from stalled ones.
  server.on("clientError", (_, socket) => socket.destroy());
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
}

const ports = {};
const plain = http.createServer(handler("http"));
ports.http = await listen(plain, "http");

let folder;
if (authority) {
  folder = mkdtempSync(join(tmpdir(), "http-test-server-"));
  const trusted = makeCertificate(folder, "trusted", authority);
  const untrusted = makeCertificate(folder, "untrusted");
  const secure = https.createServer({ key: trusted.key, cert: trusted.cert }, handler("https"));
  ports.https = await listen(secure, "https");
  const other = https.createServer({ key: untrusted.key, cert: untrusted.cert }, handler("untrusted"));
  ports.untrusted = await listen(other, "untrusted");
  ports.untrustedCertificate = untrusted.certFile;
}

// CONNECT: every tunnel leads to the trusted HTTPS listener.
plain.on("connect", (req, client, head) => {
  requests.push({ listener: "http", method: "CONNECT", path: req.url, proxied: true });
  if (!ports.https) {
    client.end("HTTP/1.1 502 Bad Gateway\r\n\r\n");
    return;
  }
  const upstream = net.connect(ports.https, "127.0.0.1", () => {
    tunnels.set(upstream.localPort, req.url);
    client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
    upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  const close = () => {
    upstream.destroy();
    client.destroy();
  };
  upstream.on("error", close);
  client.on("error", close);
});

const control = http.createServer((req, res) => {
  if (req.method === "POST" && req.url === "/reset") {
    for (const name of Object.keys(connections)) connections[name] = 0;
    requests = [];
  }
  res.writeHead(200, { "Content-Type": "application/json" });
  res.end(JSON.stringify({ connections, requests }));
});
ports.control = await new Promise((resolve) => control.listen(0, "127.0.0.1", () => resolve(control.address().port)));

const stop = () => {
  if (folder) rmSync(folder, { recursive: true, force: true });
  process.exit(0);
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
process.stdin.on("end", stop); // the parent went away
process.stdin.resume();

console.log(JSON.stringify(ports));

// Small HTTP helpers shared by the service's API and its control surface:
// replies as plain values, route matching and request bodies.
import { STATUS_CODES } from 'node:http';
import { pipeline } from 'node:stream';

const MAX_BODY_BYTES = 16 * 1024 * 1024;

// A reply is { status, headers, body: Buffer }, or for a body made while it
// is sent { status, headers, length, open }, where open(n) gives a stream of
// the body's first n bytes; handlers return one and the server decides how
// (and whether) to send it.
export const jsonReply = (status, value) => ({
  status,
  headers: { 'content-type': 'application/json; charset=utf-8' },
  body: Buffer.from(JSON.stringify(value)),
});

export const emptyReply = (status) => ({ status, headers: {}, body: Buffer.alloc(0) });

export const bytesReply = (status, bytes, contentType) => ({ status, headers: { 'content-type': contentType }, body: bytes });

export const streamReply = (status, length, open, contentType) => ({
  status,
  headers: { 'content-type': contentType },
  length,
  open,
});

export const textReply = (status, text) => ({
  status,
  headers: { 'content-type': 'text/plain; charset=utf-8' },
  body: Buffer.from(text),
});

// An error answer in the service's usual shape.
export const errorReply = (status, message) =>
  jsonReply(status, { statusCode: status, message, error: STATUS_CODES[status] });

// A reply from a value a caller chose: JSON for objects and numbers, plain text
// for texts, no body when absent.
export function replyWithBody(status, body) {
  if (body === undefined) return emptyReply(status);
  if (typeof body === 'string') return textReply(status, body);
  return jsonReply(status, body);
}

export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// Finds the route for a method and path; patterns name segments with ":".
// Gives { route, params } or null.
export function matchRoute(routes, method, path) {
  const got = path.split('/');
  for (const route of routes) {
    if (route.method !== method) continue;
    const want = route.path.split('/');
    if (want.length !== got.length) continue;
    const params = {};
    const matches = want.every((segment, i) => {
      if (!segment.startsWith(':')) return segment === got[i];
      params[segment.slice(1)] = safeDecode(got[i]);
      return got[i] !== '' && params[segment.slice(1)] !== null;
    });
    if (matches) return { route, params };
  }
  return null;
}

function safeDecode(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

// Reads the whole request body: parsed JSON for a JSON content type (or any,
// with `alwaysJson`), else (or always, with `raw`) the raw bytes; undefined
// when empty.
export async function readBody(req, { alwaysJson = false, raw: keepRaw = false } = {}) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new HttpError(413, 'Request body too large');
    chunks.push(chunk);
  }
  if (size === 0) return undefined;
  const raw = Buffer.concat(chunks);
  if (keepRaw || (!alwaysJson && !(req.headers['content-type'] ?? '').includes('application/json'))) return raw;
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch {
    throw new HttpError(400, 'Request body is not valid JSON');
  }
}

// Permissive cross-origin headers: the client is the desktop host, not a
// browser, but answering them costs nothing.
export function corsHeaders(req) {
  return {
    'access-control-allow-origin': req.headers.origin ?? '*',
    'access-control-allow-headers': 'authorization, content-type',
    'access-control-allow-methods': 'GET, POST, DELETE, OPTIONS',
    vary: 'Origin',
  };
}

export function sendReply(req, res, reply) {
  const headers = { ...corsHeaders(req), ...reply.headers };
  const bodyless = reply.status === 204 || reply.status === 304;
  if (!bodyless) headers['content-length'] = bodyLength(reply);
  res.writeHead(reply.status, headers);
  if (bodyless) return void res.end();
  if (reply.open) return void pipeline(reply.open(reply.length), res, () => {});
  res.end(reply.body);
}

// Announces the whole body, sends its first half and cuts the connection.
export function sendTruncated(req, res, reply) {
  const length = bodyLength(reply);
  res.writeHead(reply.status, { ...corsHeaders(req), ...reply.headers, 'content-length': length });
  const half = Math.floor(length / 2);
  const cut = () => res.socket?.destroy();
  if (!reply.open) return void res.write(reply.body.subarray(0, half), cut);
  const body = reply.open(half);
  body.on('end', () => res.write('', cut));
  body.pipe(res, { end: false });
}

const bodyLength = (reply) => (reply.open ? reply.length : reply.body.length);

// The error-tracking endpoint of the stand-in: envelopes of the Sentry
// protocol posted to the DSN's path, "/api/<project>/envelope/", kept for
// tests. An envelope is a JSON header line, then items, each a JSON header
// line and a payload: `length` bytes when the header gives a length, else
// the rest of the line.
import { HttpError } from './http-utils.mjs';

export const ENVELOPE_PATH = /^\/api\/([^/]+)\/envelope\/?$/;

// Parses an envelope: { header, items: [{ type, header, payload }] }, each
// payload parsed JSON or, when it is not JSON (replay recordings), { bytes }.
export function parseEnvelope(bytes) {
  let offset = 0;
  const line = () => {
    let end = bytes.indexOf(0x0a, offset);
    if (end < 0) end = bytes.length;
    const text = bytes.subarray(offset, end);
    offset = end + 1;
    return text;
  };
  const header = parseJson(line(), 'envelope header');
  const items = [];
  while (offset < bytes.length) {
    const headerLine = line();
    if (headerLine.length === 0) continue;
    const itemHeader = parseJson(headerLine, 'item header');
    let payload;
    if (typeof itemHeader.length === 'number') {
      if (offset + itemHeader.length > bytes.length) throw new HttpError(400, 'item shorter than its length');
      payload = bytes.subarray(offset, offset + itemHeader.length);
      offset += itemHeader.length + 1;
    } else {
      payload = line();
    }
    items.push({ type: itemHeader.type, header: itemHeader, payload: payloadValue(payload) });
  }
  return { header, items };
}

function parseJson(bytes, what) {
  try {
    return JSON.parse(bytes.toString('utf8'));
  } catch {
    throw new HttpError(400, `${what} is not JSON`);
  }
}

function payloadValue(bytes) {
  try {
    return JSON.parse(bytes.toString('utf8'));
  } catch {
    return { bytes: bytes.length };
  }
}

// The envelopes received, oldest first.
export class EnvelopeRecorder {
  #envelopes = [];
  #nextSeq = 1;

  // Records the envelope of a request; throws an HttpError for one it cannot read.
  record({ project, query, headers, body }) {
    const { header, items } = parseEnvelope(body ?? Buffer.alloc(0));
    const envelope = { seq: this.#nextSeq++, at: new Date().toISOString(), project, query, headers, header, items };
    this.#envelopes.push(envelope);
    return envelope;
  }

  list() {
    return structuredClone(this.#envelopes);
  }

  clear() {
    this.#envelopes = [];
  }
}

// A local stand-in of the cloud service: the client's API with expiring,
// rotating bearer tokens and seeded demo data, fault switches, a record of the
// calls it received, and a control surface for tests in other processes.
import { createServer } from 'node:http';
import { CONTROL_PREFIX, controlRoutes } from './control-api.mjs';
import { ENVELOPE_PATH, EnvelopeRecorder } from './error-envelopes.mjs';
import { FaultSwitches } from './faults.mjs';
import {
  HttpError,
  emptyReply,
  errorReply,
  jsonReply,
  matchRoute,
  readBody,
  replyWithBody,
  sendReply,
  sendTruncated,
} from './http-utils.mjs';
import { DEMO_ACCOUNT } from './seed.mjs';
import { serviceRoutes } from './service-api.mjs';
import { ServiceState } from './state.mjs';
import { TokenStore } from './tokens.mjs';

export { DEMO_ACCOUNT };

// Starts the service. `port` 0 picks a free port. `accessTokenTtlMs` and
// `refreshTokenTtlMs` set the token lifetimes; `log` gets one line per call.
export async function startMockService({
  port = 4000,
  host = '127.0.0.1',
  accessTokenTtlMs,
  refreshTokenTtlMs,
  log = () => {},
} = {}) {
  const service = new MockService({ accessTtlMs: accessTokenTtlMs, refreshTtlMs: refreshTokenTtlMs, log });
  const server = createServer((req, res) => {
    service.handle(req, res).catch((error) => {
      log(`internal error: ${error.stack}`);
      if (!res.headersSent) sendReply(req, res, errorReply(500, 'Internal mock service error'));
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const { port: boundPort } = server.address();
  const url = `http://${host.includes(':') ? `[${host}]` : host}:${boundPort}`;

  return {
    url,
    port: boundPort,
    demoAccount: DEMO_ACCOUNT,
    // The demo account's tokens, from a login over HTTP.
    demoTokens: async () =>
      (
        await fetch(`${url}/auth/login`, {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ username: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password }),
        })
      ).json(),
    // Every recorded call so far, oldest first (copies).
    get calls() {
      return service.callsOf();
    },
    callsOf: (kind) => service.callsOf(kind),
    clearCalls: () => service.clearCalls(),
    setFault: (rule) => service.setFault(rule),
    clearFaults: (id) => service.clearFaults(id),
    addAsset: (fields) => service.addAsset(fields),
    expireTokens: (which = 'all') => service.expireTokens(which),
    forgetDesktopApps: (id) => service.forgetDesktopApps(id),
    // Every envelope posted to the error-tracking endpoint, oldest first (copies).
    get envelopes() {
      return service.envelopes();
    },
    clearEnvelopes: () => service.clearEnvelopes(),
    reset: () => service.reset(),
    // Stops listening and ends every open connection, hung calls included.
    close: () =>
      new Promise((resolve, reject) => {
        server.close((error) => (error ? reject(error) : resolve()));
        server.closeAllConnections();
      }),
  };
}

class MockService {
  #options;
  #state;
  #tokens;
  #faults = new FaultSwitches();
  #calls = [];
  #nextSeq = 1;
  #envelopes = new EnvelopeRecorder();
  #controlRoutes = controlRoutes(this);

  constructor(options) {
    this.#options = options;
    this.reset();
  }

  reset() {
    this.#state = new ServiceState();
    this.#tokens = new TokenStore({ accessTtlMs: this.#options.accessTtlMs, refreshTtlMs: this.#options.refreshTtlMs });
    this.#faults.clear();
    this.#calls = [];
    this.#envelopes.clear();
  }

  envelopes() {
    return this.#envelopes.list();
  }

  clearEnvelopes() {
    this.#envelopes.clear();
  }

  callsOf(kind) {
    return structuredClone(kind === undefined ? this.#calls : this.#calls.filter((c) => c.kind === kind));
  }

  clearCalls() {
    this.#calls = [];
  }

  setFault(rule) {
    return this.#faults.add(rule);
  }

  // Removes one fault by id (true when it existed), or all without an id.
  clearFaults(id) {
    if (id === undefined) {
      this.#faults.clear();
      return true;
    }
    return this.#faults.remove(id);
  }

  addAsset(fields) {
    return this.#state.addAsset(fields);
  }

  expireTokens(which) {
    this.#tokens.expire(which);
  }

  forgetDesktopApps(id) {
    return this.#state.forgetDesktopApps(id);
  }

  async handle(req, res) {
    const url = new URL(req.url, 'http://mock');
    if (req.method === 'OPTIONS') return sendReply(req, res, emptyReply(204));
    if (url.pathname.startsWith(`${CONTROL_PREFIX}/`)) return this.#handleControl(req, res, url);
    const project = ENVELOPE_PATH.exec(url.pathname)?.[1];
    if (req.method === 'POST' && project !== undefined) return this.#handleEnvelope(req, res, url, project);
    return this.#handleService(req, res, url);
  }

  // The error-tracking endpoint: not a call of the service's API, so it is
  // kept apart from the record of calls and never meets a fault.
  async #handleEnvelope(req, res, url, project) {
    let reply;
    try {
      const envelope = this.#envelopes.record({
        project,
        query: Object.fromEntries(url.searchParams),
        headers: { ...req.headers },
        body: await readBody(req, { raw: true }),
      });
      reply = jsonReply(200, {});
      this.#options.log(`POST ${url.pathname} -> 200 (${envelope.items.map((item) => item.type).join(', ')})`);
    } catch (error) {
      reply = errorReply(error instanceof HttpError ? error.status : 400, error.message);
      this.#options.log(`POST ${url.pathname} -> ${reply.status} (${error.message})`);
    }
    sendReply(req, res, reply);
  }

  async #handleControl(req, res, url) {
    let reply;
    try {
      const matched = matchRoute(this.#controlRoutes, req.method, url.pathname);
      if (!matched) throw new HttpError(404, 'Unknown control call');
      const body = await readBody(req, { alwaysJson: true });
      reply = matched.route.handle({ params: matched.params, query: url.searchParams, body });
    } catch (error) {
      reply = errorReply(error instanceof HttpError ? error.status : 400, error.message);
    }
    sendReply(req, res, reply);
  }

  async #handleService(req, res, url) {
    const matched = matchRoute(serviceRoutes, req.method, url.pathname);
    const call = {
      seq: this.#nextSeq++,
      at: new Date().toISOString(),
      kind: matched?.route.kind ?? 'unknown',
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      params: matched?.params ?? {},
      headers: { ...req.headers },
      body: undefined,
      status: null,
      outcome: null,
      fault: null,
      answer: undefined,
      closedEarly: false,
    };
    this.#calls.push(call);
    res.once('close', () => (call.closedEarly = !res.writableFinished));

    let body;
    try {
      body = await readBody(req);
      call.body = recordedBody(call.kind, body);
    } catch (error) {
      return this.#answer(req, res, call, errorReply(error.status ?? 400, error.message));
    }

    const fault = this.#faults.take(req.method, url.pathname);
    call.fault = fault?.id ?? null;
    if (fault?.kind === 'drop') {
      this.#finish(call, 'dropped');
      return req.socket.destroy();
    }
    if (fault?.kind === 'hang') return this.#finish(call, 'hung');
    if (fault?.kind === 'status') return this.#answer(req, res, call, replyWithBody(fault.status, fault.body));
    if (fault?.kind === 'delay') await new Promise((resolve) => setTimeout(resolve, fault.ms).unref());
    if (fault?.kind === 'hold') await this.#faults.held(fault);

    const reply = this.#run(matched, req, url, body);
    if (fault?.kind === 'truncate') {
      call.status = reply.status;
      this.#finish(call, 'truncated');
      return sendTruncated(req, res, reply);
    }
    return this.#answer(req, res, call, reply);
  }

  #run(matched, req, url, body) {
    if (!matched) return errorReply(404, `Cannot ${req.method} ${url.pathname}`);
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1] ?? null;
    const userId = bearer ? this.#tokens.userOfAccessToken(bearer) : null;
    if (matched.route.auth && userId === null) return errorReply(401, 'Unauthorized');
    try {
      return matched.route.handle({
        params: matched.params,
        query: url.searchParams,
        body,
        userId,
        bearer,
        state: this.#state,
        tokens: this.#tokens,
      });
    } catch (error) {
      if (error instanceof HttpError) return errorReply(error.status, error.message);
      this.#options.log(`internal error: ${error.stack}`);
      return errorReply(500, 'Internal mock service error');
    }
  }

  #answer(req, res, call, reply) {
    call.status = reply.status;
    if ((reply.headers['content-type'] ?? '').startsWith('application/json')) {
      call.answer = JSON.parse(reply.body.toString('utf8'));
    }
    this.#finish(call, 'answered');
    sendReply(req, res, reply);
  }

  #finish(call, outcome) {
    call.outcome = outcome;
    const search = Object.keys(call.query).length ? `?${new URLSearchParams(call.query)}` : '';
    const result = [call.status, outcome === 'answered' ? null : outcome].filter(Boolean).join(' ');
    this.#options.log(`${call.method} ${call.path}${search} -> ${result}${call.fault ? ` (fault ${call.fault})` : ''}`);
  }
}

// What the record keeps of a request body: JSON as sent (the login's password
// hidden), the length of anything else.
function recordedBody(kind, body) {
  if (body === undefined) return undefined;
  if (Buffer.isBuffer(body)) return { bytes: body.length };
  if (kind === 'login' && typeof body === 'object' && body !== null && 'password' in body) {
    return { ...body, password: '***' };
  }
  return body;
}

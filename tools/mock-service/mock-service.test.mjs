import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { after, before, beforeEach, describe, it } from 'node:test';
import { generatedBytesSha256 } from './generated-bytes.mjs';
import { DEMO_ACCOUNT, startMockService } from './mock-service.mjs';
import { TokenStore } from './tokens.mjs';

describe('token store', () => {
  const clock = () => {
    let now = 1_000;
    return { now: () => now, advance: (ms) => (now += ms) };
  };

  it('ends an access token when its lifetime is over', () => {
    const time = clock();
    const tokens = new TokenStore({ accessTtlMs: 100, refreshTtlMs: 1_000, now: time.now });
    const { accessToken } = tokens.issue(7);
    time.advance(99);
    assert.equal(tokens.userOfAccessToken(accessToken), 7);
    time.advance(1);
    assert.equal(tokens.userOfAccessToken(accessToken), null);
  });

  it('rotates a refresh token exactly once and not after its lifetime', () => {
    const time = clock();
    const tokens = new TokenStore({ accessTtlMs: 100, refreshTtlMs: 1_000, now: time.now });
    const first = tokens.issue(7);
    const second = tokens.rotate(first.refreshToken);
    assert.equal(tokens.userOfAccessToken(second.accessToken), 7);
    assert.notEqual(second.refreshToken, first.refreshToken);
    assert.equal(tokens.rotate(first.refreshToken), null, 'a used refresh token works no more');
    time.advance(1_000);
    assert.equal(tokens.rotate(second.refreshToken), null, 'an expired refresh token');
  });

  it('expires the kind of token asked for', () => {
    for (const [which, accessLives, refreshLives] of [
      ['access', false, true],
      ['refresh', true, false],
      ['all', false, false],
    ]) {
      const tokens = new TokenStore();
      const pair = tokens.issue(7);
      tokens.expire(which);
      assert.equal(tokens.userOfAccessToken(pair.accessToken) !== null, accessLives, which);
      assert.equal(tokens.rotate(pair.refreshToken) !== null, refreshLives, which);
    }
    assert.throws(() => new TokenStore().expire('some'), /unknown token kind/);
  });
});

describe('mock service', () => {
  let service;
  const call = (path, { token, ...init } = {}) =>
    fetch(service.url + path, {
      ...init,
      headers: { ...(token && { authorization: `Bearer ${token}` }), ...init.headers },
    });
  const post = (path, body, init = {}) =>
    call(path, {
      method: 'POST',
      ...init,
      ...(body !== undefined && { body: JSON.stringify(body), headers: { 'content-type': 'application/json' } }),
    });
  const login = async () => (await post('/auth/login', { username: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password })).json();
  const register = async (token) => (await post('/desktop-app', { deviceId: 'device-1' }, { token })).json();
  const waitingIds = async (token, appId, ignoreOldAssets = false) => {
    const response = await call(`/desktop-app/${appId}/assets?take=100&ignoreOldAssets=${ignoreOldAssets}`, { token });
    return (await response.json()).map((asset) => asset.id);
  };

  before(async () => {
    service = await startMockService({ port: 0 });
  });
  after(() => service.close());
  beforeEach(() => service.reset());

  describe('sign-in and tokens', () => {
    it('signs in the demo account and refuses wrong or missing credentials', async () => {
      const cases = [
        [{ username: DEMO_ACCOUNT.email.toUpperCase(), password: DEMO_ACCOUNT.password }, 201],
        [{ username: DEMO_ACCOUNT.email, password: 'wrong' }, 401],
        [{ username: 'max.muster@tessaloom.test', password: '' }, 401],
        [{ username: DEMO_ACCOUNT.email }, 400],
      ];
      for (const [body, status] of cases) {
        const response = await post('/auth/login', body);
        assert.equal(response.status, status, JSON.stringify(body));
      }
      assert.equal(service.callsOf('login')[0].body.password, '***');
    });

    it('answers 401 once the access token expired and works again after a refresh', async () => {
      const tokens = await login();
      assert.equal((await call('/me', { token: tokens.accessToken })).status, 200);

      service.expireTokens('access');
      const refused = await call('/me', { token: tokens.accessToken });
      assert.equal(refused.status, 401);

      const refreshed = await post('/auth/refresh', undefined, { token: tokens.refreshToken });
      assert.equal(refreshed.status, 201);
      const renewed = await refreshed.json();
      assert.deepEqual(Object.keys(renewed), ['accessToken', 'refreshToken']);
      const me = await call('/me', { token: renewed.accessToken });
      assert.equal((await me.json()).email, DEMO_ACCOUNT.email);

      const reused = await post('/auth/refresh', undefined, { token: tokens.refreshToken });
      assert.equal(reused.status, 401, 'the old refresh token was used up');
    });

    it('refuses a refresh once the refresh tokens expired', async () => {
      const tokens = await login();
      service.expireTokens('refresh');
      assert.equal((await post('/auth/refresh', undefined, { token: tokens.refreshToken })).status, 401);
    });

    it('expires access tokens after the lifetime it was started with', async () => {
      const shortLived = await startMockService({ port: 0, accessTokenTtlMs: 50 });
      try {
        const response = await fetch(`${shortLived.url}/auth/login`, {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ username: DEMO_ACCOUNT.email, password: DEMO_ACCOUNT.password }),
        });
        const { accessToken } = await response.json();
        await new Promise((resolve) => setTimeout(resolve, 80));
        const me = await fetch(`${shortLived.url}/me`, { headers: { authorization: `Bearer ${accessToken}` } });
        assert.equal(me.status, 401);
      } finally {
        await shortLived.close();
      }
    });
  });

  describe('registration and waiting assets', () => {
    it('answers 404 for an unknown or forgotten registration', async () => {
      const { accessToken: token } = await login();
      const app = await register(token);
      assert.equal((await call(`/desktop-app/${app.id}`, { token })).status, 200);
      assert.equal((await call('/desktop-app/no-such-app', { token })).status, 404);
      service.forgetDesktopApps(app.id);
      assert.equal((await call(`/desktop-app/${app.id}`, { token })).status, 404);
      assert.equal((await call(`/desktop-app/${app.id}/assets?take=100&ignoreOldAssets=false`, { token })).status, 404);
    });

    it('lists waiting assets with project, customer and user until each is accepted or declined', async () => {
      const { accessToken: token } = await login();
      const app = await register(token);
      const response = await call(`/desktop-app/${app.id}/assets?take=100&ignoreOldAssets=false`, { token });
      const assets = await response.json();
      assert.deepEqual(
        assets.map((a) => a.id),
        [1001, 1002, 1003, 1004, 1005],
      );
      for (const asset of assets) {
        assert.ok(asset.project.customer.shortName && asset.user.initials, `asset ${asset.id}`);
        assert.equal('password' in asset.user, false);
      }

      for (const action of ['accept', 'decline']) {
        const answer = await post(`/desktop-app/${app.id}/assets/100${action === 'accept' ? 1 : 2}/${action}`, undefined, { token });
        assert.equal(answer.status, 204, action);
      }
      assert.deepEqual(await waitingIds(token, app.id), [1003, 1004, 1005]);
      assert.deepEqual(
        service.callsOf('accept').map((c) => [c.params.id, c.params.assetId]),
        [[app.id, '1001']],
      );

      const second = await register(token);
      assert.equal((await waitingIds(token, second.id)).length, 5, 'another desktop app still gets them all');
    });

    it('honours take and lists only later arrivals when old assets are ignored', async () => {
      const { accessToken: token } = await login();
      const app = await register(token);
      const added = service.addAsset({ media: 'pdf', fileName: 'late.pdf' });
      assert.deepEqual(await waitingIds(token, app.id, true), [added.id]);
      const firstTwo = await call(`/desktop-app/${app.id}/assets?take=2&ignoreOldAssets=false`, { token });
      assert.deepEqual(
        (await firstTwo.json()).map((a) => a.id),
        [1001, 1002],
      );
      const bad = await call(`/desktop-app/${app.id}/assets?take=100&ignoreOldAssets=maybe`, { token });
      assert.equal(bad.status, 400);
    });

    it('serves each asset’s media bytes with its content type', async () => {
      const { accessToken: token } = await login();
      for (const [id, file, contentType] of [
        [1001, 'photo.jpg', 'image/jpeg'],
        [1003, 'clip.mp4', 'video/mp4'],
        [1004, 'document.pdf', 'application/pdf'],
      ]) {
        const response = await call(`/asset/${id}/media?w=1920`, { token });
        assert.equal(response.headers.get('content-type'), contentType);
        const expected = readFileSync(new URL(`media/${file}`, import.meta.url));
        assert.deepEqual(Buffer.from(await response.arrayBuffer()), expected);
      }
      assert.equal((await call('/asset/1001/media?w=1920')).status, 401, 'no token');
      assert.equal((await call('/asset/999/media?w=1920', { token })).status, 404);
    });
  });

  describe('assets of a given size', () => {
    const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

    it('makes the bytes from the seed each time they are asked for', async () => {
      const { accessToken: token } = await login();
      // Not a multiple of the generator's chunk or of its cipher's block.
      const size = 3 * 256 * 1024 + 7;
      const a = service.addAsset({ media: 'mp4', size, seed: 'a' });
      const b = service.addAsset({ media: 'mp4', size, seed: 'b' });
      assert.equal(a.size, size);
      const bodies = [];
      for (const id of [a.id, a.id, b.id]) {
        const response = await call(`/asset/${id}/media?w=1920`, { token });
        assert.equal(response.headers.get('content-length'), String(size));
        assert.equal(response.headers.get('content-type'), 'video/mp4');
        bodies.push(Buffer.from(await response.arrayBuffer()));
      }
      assert.equal(sha256(bodies[0]), await generatedBytesSha256('a', size));
      assert.deepEqual(bodies[0], bodies[1]);
      assert.notDeepEqual(bodies[0], bodies[2]);
      assert.equal((await generatedBytesSha256('a', 1000)), sha256(bodies[0].subarray(0, 1000)));
    });

    it('cuts a made body in half under the truncate fault', async () => {
      const { accessToken: token } = await login();
      const { id } = service.addAsset({ size: 4 * 1024 * 1024, seed: 'c' });
      service.setFault({ kind: 'truncate', path: '/asset/*/media' });
      const response = await call(`/asset/${id}/media?w=1920`, { token });
      assert.equal(response.headers.get('content-length'), String(4 * 1024 * 1024));
      await assert.rejects(response.arrayBuffer());
    });

    it('refuses a size that is no byte count, or a size together with bytes', () => {
      for (const fields of [{ size: -1 }, { size: 1.5 }, { size: '10' }, { size: 4, bytes: Buffer.from('x') }]) {
        assert.throws(() => service.addAsset(fields), /size/, JSON.stringify(fields));
      }
    });
  });

  describe('fault switches', () => {
    it('shapes the answers of the calls they match', async () => {
      const { accessToken: token } = await login();
      const cases = [
        {
          fault: { kind: 'status', path: '/me', status: 500, body: 'boom' },
          check: async (request) => {
            const response = await request;
            assert.equal(response.status, 500);
            assert.equal(await response.text(), 'boom');
          },
        },
        {
          fault: { kind: 'delay', path: '/me', ms: 150 },
          check: async (request, startedAt) => {
            assert.equal((await request).status, 200);
            assert.ok(Date.now() - startedAt >= 140);
          },
        },
        { fault: { kind: 'drop', path: '/me' }, check: (request) => assert.rejects(request) },
        {
          fault: { kind: 'truncate', path: '/me' },
          check: async (request) => {
            const response = await request;
            await assert.rejects(response.text());
          },
        },
      ];
      for (const { fault, check } of cases) {
        service.setFault({ ...fault, times: 1 });
        await check(call('/me', { token }), Date.now());
        assert.equal((await call('/me', { token })).status, 200, `${fault.kind} switched itself off`);
      }
      assert.deepEqual(
        service.callsOf('me').map((c) => c.outcome),
        ['answered', 'answered', 'answered', 'answered', 'dropped', 'answered', 'truncated', 'answered'],
      );
    });

    it('leaves a hung call unanswered until the service closes', async () => {
      const hanging = await startMockService({ port: 0 });
      hanging.setFault({ kind: 'hang', path: '/me' });
      const request = fetch(`${hanging.url}/me`);
      const outcome = await Promise.race([
        request.then(() => 'answered', () => 'failed'),
        new Promise((resolve) => setTimeout(() => resolve('waiting'), 200)),
      ]);
      assert.equal(outcome, 'waiting');
      assert.equal(hanging.callsOf('me')[0].outcome, 'hung');
      await hanging.close();
      await assert.rejects(request);
    });

    it('holds the calls of a hold rule until the rule is removed, also once it is used up', async () => {
      const { accessToken: token } = await login();
      const id = service.setFault({ kind: 'hold', path: '/me', times: 2 });
      const held = [call('/me', { token }), call('/me', { token })];
      let answered = 0;
      for (const request of held) request.then(() => answered++);
      while (service.callsOf('me').filter((c) => c.fault === id).length < 2) await new Promise((r) => setTimeout(r, 5));
      assert.equal((await call('/me', { token })).status, 200, 'the third call is past the rule');
      assert.equal(answered, 0);
      assert.equal(service.clearFaults(id), true);
      assert.deepEqual((await Promise.all(held)).map((r) => r.status), [200, 200]);
    });

    it('refuses accepts and keeps the asset waiting', async () => {
      const { accessToken: token } = await login();
      const app = await register(token);
      service.setFault({ kind: 'status', method: 'post', path: '/desktop-app/*/assets/*/accept', status: 409 });
      assert.equal((await post(`/desktop-app/${app.id}/assets/1001/accept`, undefined, { token })).status, 409);
      assert.equal((await post(`/desktop-app/${app.id}/assets/1002/decline`, undefined, { token })).status, 204);
      assert.deepEqual(await waitingIds(token, app.id), [1001, 1003, 1004, 1005]);
      assert.equal(service.callsOf('accept')[0].status, 409);
    });

    it('answers every refresh with an error while the switch is on', async () => {
      const tokens = await login();
      service.setFault({ kind: 'status', path: '/auth/refresh', status: 500 });
      for (let attempt = 0; attempt < 3; attempt++) {
        assert.equal((await post('/auth/refresh', undefined, { token: tokens.refreshToken })).status, 500);
      }
      service.clearFaults();
      assert.equal((await post('/auth/refresh', undefined, { token: tokens.refreshToken })).status, 201, 'the token was never used');
    });

    it('refuses rules it cannot apply', () => {
      for (const rule of [
        { kind: 'explode' },
        { kind: 'status' },
        { kind: 'status', status: 99 },
        { kind: 'delay' },
        { kind: 'drop', path: 'me' },
        { kind: 'drop', times: 0 },
      ]) {
        assert.throws(() => service.setFault(rule), Error, JSON.stringify(rule));
      }
    });
  });

  describe('control surface', () => {
    const control = (method, path, body) =>
      fetch(`${service.url}/__control${path}`, { method, ...(body !== undefined && { body: JSON.stringify(body) }) });

    it('steers the service from another process', async () => {
      const { accessToken: token } = await login();
      const app = await register(token);

      const added = await control('POST', '/assets', { media: 'pdf', fileName: 'x.pdf', bytesBase64: Buffer.from('%PDF-').toString('base64') });
      assert.equal(added.status, 201);
      const { id: assetId, size } = await added.json();
      assert.equal(size, 5);
      assert.deepEqual(Buffer.from(await (await call(`/asset/${assetId}/media?w=1920`, { token })).arrayBuffer()), Buffer.from('%PDF-'));
      const made = await (await control('POST', '/assets', { size: 1000, seed: 'x' })).json();
      const madeBody = Buffer.from(await (await call(`/asset/${made.id}/media?w=1920`, { token })).arrayBuffer());
      assert.equal(createHash('sha256').update(madeBody).digest('hex'), await generatedBytesSha256('x', 1000));
      assert.equal((await control('POST', '/assets', { size: 'big' })).status, 400);

      const { id: faultId } = await (await control('POST', '/faults', { kind: 'status', path: '/me', status: 503 })).json();
      assert.equal((await call('/me', { token })).status, 503);
      assert.equal((await control('DELETE', `/faults/${faultId}`)).status, 204);
      assert.equal((await control('DELETE', `/faults/${faultId}`)).status, 404);

      assert.equal((await control('POST', '/tokens/expire', { which: 'access' })).status, 204);
      assert.equal((await call('/me', { token })).status, 401);
      assert.equal((await control('POST', '/tokens/expire', { which: 'nonsense' })).status, 400);

      const registrations = await (await control('GET', '/calls?kind=registration')).json();
      assert.deepEqual(
        registrations.map((c) => [c.body.deviceId, c.answer.id]),
        [['device-1', app.id]],
      );

      assert.equal((await control('POST', '/reset')).status, 204);
      assert.deepEqual(await (await control('GET', '/calls')).json(), []);
      assert.equal((await control('GET', '/nothing')).status, 404);
    });
  });
  describe('error-tracking endpoint', () => {
    const event = { event_id: 'e1', exception: { values: [{ type: 'Error', value: 'boom' }] } };
    const recording = Buffer.from([0x78, 0x9c, 0x0a, 0x00, 0xff]); // binary, with a line break inside
    const envelope = Buffer.concat([
      Buffer.from(`${JSON.stringify({ event_id: 'e1', sent_at: 'now' })}\n${JSON.stringify({ type: 'event' })}\n${JSON.stringify(event)}\n`),
      Buffer.from(`${JSON.stringify({ type: 'replay_recording', length: recording.length })}\n`),
      recording,
    ]);
    const send = (body, path = '/api/1/envelope/?sentry_key=k&sentry_version=7') =>
      call(path, { method: 'POST', body, headers: { 'content-type': 'text/plain;charset=UTF-8' } });

    it('keeps each envelope with its items, apart from the record of calls', async () => {
      const response = await send(envelope);
      assert.equal(response.status, 200);
      assert.equal(response.headers.get('access-control-allow-origin'), '*');
      const [kept] = service.envelopes;
      assert.equal(kept.project, '1');
      assert.deepEqual(kept.query, { sentry_key: 'k', sentry_version: '7' });
      assert.equal(kept.header.event_id, 'e1');
      assert.deepEqual(
        kept.items.map((item) => [item.type, item.payload]),
        [
          ['event', event],
          ['replay_recording', { bytes: recording.length }],
        ],
      );
      assert.deepEqual(service.calls, []);
      service.clearEnvelopes();
      assert.deepEqual(service.envelopes, []);
    });

    it('refuses what is no envelope and keeps nothing of it', async () => {
      for (const body of ['not json', `{}\n${JSON.stringify({ type: 'x', length: 99 })}\nshort`]) {
        assert.equal((await send(body)).status, 400, body);
      }
      assert.deepEqual(service.envelopes, []);
    });

    it('lists and clears the envelopes on the control surface', async () => {
      await send(envelope, '/api/7/envelope/');
      const listed = await (await call('/__control/envelopes')).json();
      assert.deepEqual(listed.map((kept) => kept.project), ['7']);
      assert.equal((await call('/__control/envelopes', { method: 'DELETE' })).status, 204);
      assert.deepEqual(service.envelopes, []);
    });
  });
});

// The cloud service's API as the desktop client uses it. Each route names the
// `kind` under which its calls are recorded and whether it needs a live access
// token (`auth`); a handler gets { params, query, body, userId, bearer, state,
// tokens } and gives a reply.
import { generatedBytes } from './generated-bytes.mjs';
import { HttpError, bytesReply, emptyReply, errorReply, jsonReply, streamReply } from './http-utils.mjs';

export const serviceRoutes = [
  { method: 'POST', path: '/auth/login', kind: 'login', auth: false, handle: login },
  { method: 'POST', path: '/auth/refresh', kind: 'refresh', auth: false, handle: refresh },
  { method: 'GET', path: '/me', kind: 'me', auth: true, handle: ({ state, userId }) => jsonReply(200, state.me(userId)) },
  { method: 'POST', path: '/desktop-app', kind: 'registration', auth: true, handle: register },
  { method: 'GET', path: '/desktop-app/:id', kind: 'registration-check', auth: true, handle: checkRegistration },
  { method: 'GET', path: '/desktop-app/:id/assets', kind: 'assets', auth: true, handle: listAssets },
  { method: 'POST', path: '/desktop-app/:id/assets/:assetId/accept', kind: 'accept', auth: true, handle: settle },
  { method: 'POST', path: '/desktop-app/:id/assets/:assetId/decline', kind: 'decline', auth: true, handle: settle },
  { method: 'GET', path: '/asset/:id/media', kind: 'media', auth: true, handle: media },
];

function login({ body, state, tokens }) {
  if (typeof body?.username !== 'string' || typeof body?.password !== 'string') {
    throw new HttpError(400, 'username and password are required');
  }
  const account = state.accountFor(body.username, body.password);
  if (!account) return errorReply(401, 'Invalid e-mail address or password');
  return jsonReply(201, tokens.issue(account.id));
}

function refresh({ bearer, tokens }) {
  const pair = bearer ? tokens.rotate(bearer) : null;
  return pair ? jsonReply(201, pair) : errorReply(401, 'Unauthorized');
}

function register({ body, state, userId }) {
  if (typeof body?.deviceId !== 'string' || body.deviceId === '') throw new HttpError(400, 'deviceId is required');
  return jsonReply(201, state.registerDesktopApp(userId, body.deviceId));
}

function checkRegistration({ params, state, userId }) {
  return jsonReply(200, ownDesktopApp(state, params.id, userId));
}

function listAssets({ params, query, state, userId }) {
  const app = ownDesktopApp(state, params.id, userId);
  const take = query.has('take') ? Number(query.get('take')) : Infinity;
  if (!(take === Infinity || (Number.isInteger(take) && take > 0))) throw new HttpError(400, 'take must be a positive whole number');
  const ignoreOldAssets = query.get('ignoreOldAssets') ?? 'false';
  if (ignoreOldAssets !== 'true' && ignoreOldAssets !== 'false') throw new HttpError(400, 'ignoreOldAssets must be true or false');
  return jsonReply(200, state.waitingAssets(app.id, { take, ignoreOldAssets: ignoreOldAssets === 'true' }));
}

function settle({ params, state, userId }) {
  const app = ownDesktopApp(state, params.id, userId);
  if (!state.assetOf(params.assetId, userId)) throw new HttpError(404, 'Asset not found');
  state.settle(app.id, params.assetId);
  return emptyReply(204);
}

// The stored file as it is: the width asked for in `w` does not change it.
// Made bytes are made anew for each call.
function media({ params, state, userId }) {
  const stored = state.assetOf(params.id, userId);
  if (!stored) throw new HttpError(404, 'Asset not found');
  const { asset, bytes, generated } = stored;
  if (generated) {
    return streamReply(200, generated.size, (size) => generatedBytes(generated.seed, size), asset.contentType);
  }
  return bytesReply(200, bytes, asset.contentType);
}

function ownDesktopApp(state, id, userId) {
  const app = state.desktopApp(id, userId);
  if (!app) throw new HttpError(404, 'Desktop app not found');
  return app;
}

// The control surface under /__control: lets tests in other processes steer the
// service the way the in-process handle does. The desktop client never calls it.
import { HttpError, emptyReply, jsonReply } from './http-utils.mjs';

export const CONTROL_PREFIX = '/__control';

export function controlRoutes(service) {
  return [
    { method: 'GET', path: '/calls', handle: ({ query }) => jsonReply(200, service.callsOf(query.get('kind') ?? undefined)) },
    { method: 'DELETE', path: '/calls', handle: () => (service.clearCalls(), emptyReply(204)) },
    { method: 'GET', path: '/envelopes', handle: () => jsonReply(200, service.envelopes()) },
    { method: 'DELETE', path: '/envelopes', handle: () => (service.clearEnvelopes(), emptyReply(204)) },
    { method: 'POST', path: '/faults', handle: ({ body }) => jsonReply(201, { id: service.setFault(body) }) },
    { method: 'DELETE', path: '/faults', handle: () => (service.clearFaults(), emptyReply(204)) },
    {
      method: 'DELETE',
      path: '/faults/:id',
      handle: ({ params }) => found(service.clearFaults(Number(params.id)), 'Fault not found'),
    },
    { method: 'POST', path: '/assets', handle: ({ body }) => jsonReply(201, service.addAsset(assetSpec(body))) },
    {
      method: 'POST',
      path: '/tokens/expire',
      handle: ({ body }) => (service.expireTokens(body?.which ?? 'all'), emptyReply(204)),
    },
    { method: 'DELETE', path: '/desktop-apps', handle: () => (service.forgetDesktopApps(), emptyReply(204)) },
    {
      method: 'DELETE',
      path: '/desktop-apps/:id',
      handle: ({ params }) => found(service.forgetDesktopApps(params.id), 'Desktop app not found'),
    },
    { method: 'POST', path: '/reset', handle: () => (service.reset(), emptyReply(204)) },
  ].map((route) => ({ ...route, path: CONTROL_PREFIX + route.path }));
}

function found(done, message) {
  if (!done) throw new HttpError(404, message);
  return emptyReply(204);
}

// Over HTTP the bytes of an asset come as base64 text in `bytesBase64`.
function assetSpec(body) {
  if (typeof body !== 'object' || body === null) throw new HttpError(400, 'an asset must be a JSON object');
  const { bytesBase64, ...fields } = body;
  if (bytesBase64 === undefined) return fields;
  if (typeof bytesBase64 !== 'string') throw new HttpError(400, 'bytesBase64 must be a text');
  return { ...fields, bytes: Buffer.from(bytesBase64, 'base64') };
}

import { delay, randomInt } from "es-toolkit";
import type { Middleware } from "openapi-fetch";
import type { Transport } from "./apiClient";
import { AUTH_STATE_KEY, isSessionTokens, readCredential, removeCredential, writeCredential } from "./credentials";

// Requests to these paths carry no bearer and are never renewed.
export const AUTH_PATHS = ["/auth/login", "/auth/refresh", "/auth/register", "/auth/forgot-password", "/auth/reset-password"];
export const MAX_REFRESH_ATTEMPTS = 20;
// Attempts after the first wait a random whole number of milliseconds below this.
const REFRESH_WAIT_LIMIT_MS = 1000;

type RefreshOutcome = { kind: "renewed"; accessToken: string } | { kind: "refused" } | { kind: "failed" };

const FAILED: RefreshOutcome = { kind: "failed" };

export interface TokenMiddlewareOptions {
  // The service's base URL as configured; the refresh URL is this followed by "/auth/refresh".
  apiUrl: string;
  fetch: Transport;
  // Called each time this client has deleted the stored tokens: the session
  // has ended.
  onTokensDeleted?: () => void;
}

function isAuthPath(url: string): boolean {
  return AUTH_PATHS.includes(new URL(url).pathname);
}

// Adds the stored access token to every request outside AUTH_PATHS and, when an
// answer is 401, renews the tokens with the stored refresh token and sends the
// request once more. The service rotates refresh tokens: each works once, and
// using it again is refused, which ends the session. So calls that get 401
// while a refresh with the same refresh token is under way wait for that
// refresh instead of sending their own; before each retry a call reads the
// stored tokens again and, when they were renewed meanwhile, sends its request
// with them; and a refresh token that a refresh has used is never sent again.
export function createTokenMiddleware({ apiUrl, fetch, onTokensDeleted }: TokenMiddlewareOptions): Middleware {
  // The body of each sent request, kept to send it again after a renewal.
  const sentBodies = new WeakMap<Request, ArrayBuffer>();
  const refreshesInFlight = new Map<unknown, Promise<RefreshOutcome>>();
  // Refresh tokens that have been exchanged for new tokens.
  const spentRefreshTokens = new Set<unknown>();

  // Deletes the stored tokens only while they still hold the refresh token that
  // failed, so that tokens stored meanwhile (by another renewal or a login) stay.
  async function deleteTokens(refusedRefreshToken: unknown): Promise<void> {
    const stored = await readCredential(AUTH_STATE_KEY);
    if (!isSessionTokens(stored) || stored.refreshToken !== refusedRefreshToken) return;
    await removeCredential(AUTH_STATE_KEY);
    onTokensDeleted?.();
  }

  async function sendRefresh(refreshToken: unknown): Promise<RefreshOutcome> {
    try {
      const answer = await fetch(
        new Request(`${apiUrl}/auth/refresh`, { method: "POST", headers: { Authorization: `Bearer ${refreshToken}` } }),
      );
      if (answer.status === 401) {
        await deleteTokens(refreshToken);
        return { kind: "refused" };
      }
      if (!answer.ok) return FAILED;
      const renewed: unknown = JSON.parse(await answer.text());
      if (!isSessionTokens(renewed)) return FAILED;
      spentRefreshTokens.add(refreshToken);
      await writeCredential(AUTH_STATE_KEY, JSON.stringify(renewed));
      return { kind: "renewed", accessToken: renewed.accessToken };
    } catch {
      return FAILED;
    }
  }

  // Joins the refresh with this token that is under way, or sends one unless
  // the token has been exchanged already (the service would refuse it).
  function refresh(refreshToken: unknown): Promise<RefreshOutcome> {
    let outcome = refreshesInFlight.get(refreshToken);
    if (!outcome) {
      if (spentRefreshTokens.has(refreshToken)) return Promise.resolve(FAILED);
      outcome = sendRefresh(refreshToken).finally(() => refreshesInFlight.delete(refreshToken));
      refreshesInFlight.set(refreshToken, outcome);
    }
    return outcome;
  }

  function withAccessToken(request: Request, accessToken: string): Request {
    const headers = new Headers(request.headers);
    headers.set("Authorization", `Bearer ${accessToken}`);
    return new Request(request.url, { method: request.method, headers, body: sentBodies.get(request) });
  }

  return {
    async onRequest({ request }) {
      if (isAuthPath(request.url)) return request;
      try {
        const tokens = await readCredential(AUTH_STATE_KEY);
        if (isSessionTokens(tokens) && !request.headers.has("Authorization")) {
          request.headers.set("Authorization", `Bearer ${tokens.accessToken}`);
        }
      } catch (failure) {
        console.error(failure);
      }
      const body = await request.clone().arrayBuffer();
      if (body.byteLength > 0) sentBodies.set(request, body);
      return request;
    },

    async onResponse({ request, response }) {
      if (response.status !== 401 || isAuthPath(request.url)) return response;
      const tokens = await readCredential(AUTH_STATE_KEY);
      if (!isSessionTokens(tokens)) return response;
      let { refreshToken } = tokens;
      for (let attempt = 1; attempt <= MAX_REFRESH_ATTEMPTS; attempt++) {
        if (attempt > 1) {
          await delay(randomInt(0, REFRESH_WAIT_LIMIT_MS));
          let stored: unknown;
          try {
            stored = await readCredential(AUTH_STATE_KEY);
          } catch {
            stored = undefined; // unreadable now: go on with the refresh token this call holds
          }
          // Gone while this call waited: the session has ended (a logout, or a refused refresh).
          if (stored !== undefined && !isSessionTokens(stored)) return response;
          if (isSessionTokens(stored) && stored.refreshToken !== refreshToken) {
            // Renewed meanwhile, by another call or by this one before its resend failed.
            refreshToken = stored.refreshToken;
            try {
              return await fetch(withAccessToken(request, stored.accessToken));
            } catch {
              continue;
            }
          }
        }
        const outcome = await refresh(refreshToken);
        if (outcome.kind === "refused") return response;
        if (outcome.kind === "renewed") {
          try {
            return await fetch(withAccessToken(request, outcome.accessToken));
          } catch {
            // A failed second send counts as a failed attempt.
          }
        }
      }
      await deleteTokens(refreshToken);
      return response;
    },
  };
}

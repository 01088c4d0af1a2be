// Bearer tokens of the stand-in service: opaque random texts that expire, and a
// refresh that rotates the pair (a refresh token works exactly once).
import { randomBytes } from 'node:crypto';

export const DEFAULT_ACCESS_TTL_MS = 15 * 60 * 1000;
export const DEFAULT_REFRESH_TTL_MS = 7 * 24 * 60 * 60 * 1000;

const newToken = (prefix) => `${prefix}_${randomBytes(24).toString('base64url')}`;

export class TokenStore {
  #access = new Map(); // token -> { userId, expiresAt }
  #refresh = new Map();
  #accessTtlMs;
  #refreshTtlMs;
  #now;

  constructor({ accessTtlMs = DEFAULT_ACCESS_TTL_MS, refreshTtlMs = DEFAULT_REFRESH_TTL_MS, now = Date.now } = {}) {
    this.#accessTtlMs = accessTtlMs;
    this.#refreshTtlMs = refreshTtlMs;
    this.#now = now;
  }

  issue(userId) {
    const now = this.#now();
    const accessToken = newToken('at');
    const refreshToken = newToken('rt');
    this.#access.set(accessToken, { userId, expiresAt: now + this.#accessTtlMs });
    this.#refresh.set(refreshToken, { userId, expiresAt: now + this.#refreshTtlMs });
    return { accessToken, refreshToken };
  }

  // The user of a live access token, or null for an unknown or expired one.
  userOfAccessToken(token) {
    return this.#live(this.#access, token);
  }

  // A new pair for a live refresh token, which is used up; null when it is
  // unknown, expired or already used.
  rotate(refreshToken) {
    const userId = this.#live(this.#refresh, refreshToken);
    if (userId === null) return null;
    this.#refresh.delete(refreshToken);
    return this.issue(userId);
  }

  // Ends every token of the kind at once: "access", "refresh" or "all".
  expire(which) {
    if (!['access', 'refresh', 'all'].includes(which)) throw new Error(`unknown token kind: ${which}`);
    if (which === 'access' || which === 'all') this.#access.clear();
    if (which === 'refresh' || which === 'all') this.#refresh.clear();
  }

  #live(map, token) {
    const entry = map.get(token);
    if (!entry) return null;
    if (entry.expiresAt <= this.#now()) {
      map.delete(token);
      return null;
    }
    return entry.userId;
  }
}

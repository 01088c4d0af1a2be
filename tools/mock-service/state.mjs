// What the stand-in service knows: accounts, projects, the assets that wait for
// each account, and the desktop apps registered by signed-in users. Each desktop
// app sees every asset of its account until it accepts or declines it.
import { randomUUID } from 'node:crypto';
import { MEDIA, seedData } from './seed.mjs';

export class ServiceState {
  #users;
  #projects;
  #assets = new Map(); // id as text -> { asset, bytes or generated: { seed, size }, recipientId, addedAt }
  #desktopApps = new Map(); // id -> { app, userId, registeredAt, settled: Set of asset ids as text }
  #recipientId; // the account that every asset waits for
  #nextAssetId;
  #clock = 0; // orders registrations and arrivals for `ignoreOldAssets`

  constructor() {
    const seed = seedData();
    const customers = new Map(seed.customers.map((c) => [c.id, c]));
    this.#users = seed.users;
    this.#recipientId = seed.recipientId;
    this.#projects = new Map(
      seed.projects.map(({ customerId, ...project }) => [project.id, { ...project, customer: customers.get(customerId) }]),
    );
    for (const { media, ...fields } of seed.assets) {
      this.addAsset({ ...fields, media });
    }
    this.#nextAssetId = Math.max(...seed.assets.map((a) => a.id)) + 1;
  }

  // The account with this e-mail (any letter case) and password, or null.
  accountFor(username, password) {
    const email = username.trim().toLowerCase();
    return this.#users.find((u) => u.password !== null && u.email === email && u.password === password) ?? null;
  }

  // The record of GET /me.
  me(userId) {
    const { password: _, ...user } = this.#user(userId);
    return user;
  }

  registerDesktopApp(userId, deviceId) {
    const app = { id: randomUUID(), deviceId, createdAt: new Date().toISOString() };
    this.#desktopApps.set(app.id, { app, userId, registeredAt: ++this.#clock, settled: new Set() });
    return app;
  }

  // The desktop app with this id if it belongs to the user, else null.
  desktopApp(id, userId) {
    const entry = this.#desktopApps.get(id);
    return entry && entry.userId === userId ? entry.app : null;
  }

  forgetDesktopApps(id) {
    if (id === undefined) {
      this.#desktopApps.clear();
      return true;
    }
    return this.#desktopApps.delete(id);
  }

  // The assets that wait for a desktop app, oldest arrival first. With
  // `ignoreOldAssets` only those that arrived after the app registered.
  waitingAssets(desktopAppId, { take, ignoreOldAssets }) {
    const entry = this.#desktopApps.get(desktopAppId);
    const waiting = [...this.#assets.values()].filter(
      (a) =>
        a.recipientId === entry.userId &&
        !entry.settled.has(String(a.asset.id)) &&
        (!ignoreOldAssets || a.addedAt > entry.registeredAt),
    );
    return waiting.slice(0, take).map((a) => a.asset);
  }

  // The stored asset of an account, or null.
  assetOf(assetId, userId) {
    const stored = this.#assets.get(String(assetId));
    return stored && stored.recipientId === userId ? stored : null;
  }

  // Accept or decline: either way the asset no longer waits for that app.
  settle(desktopAppId, assetId) {
    this.#desktopApps.get(desktopAppId).settled.add(String(assetId));
  }

  // Adds an asset that waits for the demo account. `media` ("jpeg", "mp4" or
  // "pdf") gives the bytes and content type unless `bytes` or `contentType` are
  // given; `size` asks for that many bytes made on the fly from `seed` (default
  // the asset's id) instead, never held in memory; `projectId` and `userId`
  // pick seeded records unless `project` or `user` give the records themselves
  // (anything, null included, to shape odd assets).
  addAsset(fields = {}) {
    const media = MEDIA[fields.media ?? 'jpeg'];
    if (!media) throw new Error(`unknown media kind: ${fields.media}`);
    if (fields.size !== undefined && !(Number.isSafeInteger(fields.size) && fields.size >= 0)) {
      throw new Error('size must be a whole number of bytes');
    }
    if (fields.size !== undefined && fields.bytes !== undefined) throw new Error('an asset takes bytes or a size, not both');
    const id = fields.id ?? this.#nextAssetId++;
    if (this.#assets.has(String(id))) throw new Error(`asset ${id} exists`);
    const generated = fields.size === undefined ? undefined : { seed: String(fields.seed ?? id), size: fields.size };
    const bytes = generated ? undefined : (fields.bytes ?? media.bytes);
    const asset = {
      id,
      fileName: fields.fileName ?? `Upload_${id}.${media.extension}`,
      contentType: fields.contentType ?? media.contentType,
      date: fields.date ?? new Date().toISOString(),
      size: generated?.size ?? bytes.length,
      project: 'project' in fields ? fields.project : this.#project(fields.projectId ?? 11),
      user: 'user' in fields ? fields.user : this.#publicUser(fields.userId ?? 2),
    };
    this.#assets.set(String(id), { asset, bytes, generated, recipientId: this.#recipientId, addedAt: ++this.#clock });
    return asset;
  }

  #user(userId) {
    const user = this.#users.find((u) => u.id === userId);
    if (!user) throw new Error(`unknown user: ${userId}`);
    return user;
  }

  #publicUser(userId) {
    const { email: _e, password: _p, ...user } = this.#user(userId);
    return user;
  }

  #project(projectId) {
    const project = this.#projects.get(projectId);
    if (!project) throw new Error(`unknown project: ${projectId}`);
    return project;
  }
}

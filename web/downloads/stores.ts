import { uniqBy } from "es-toolkit";
import { StoreFile } from "../host/store";
import type { Asset, DesktopAppId, Project, User } from "../session/serviceRecords";
import type { PatternPart } from "./patternParts";

export const settingsStore = new StoreFile("settings.json");
export const deviceIdStore = new StoreFile("device-id.json");
export const desktopAppIdStore = new StoreFile("desktop-id.json");
export const historyStore = new StoreFile("files.json");
export const savedFilesStore = new StoreFile("saved-files.json");

export interface Settings {
  firstSteps?: boolean;
  directory?: string;
  folderPath?: string;
  folderPathParts?: PatternPart[][];
  fileNamePattern?: string;
  fileNameParts?: PatternPart[];
  ignoreOldAssets?: boolean;
}

// One saved file of the download history.
export interface DownloadRecord {
  asset: Asset;
  project?: Project | null;
  user?: User | null;
  savedFileName: string;
  savedFolderPath: string;
}

// Settings stored as JSON text of the editors' parts.
const PARTS_KEYS = new Set(["folderPathParts", "fileNameParts"]);

// Sets one setting as stored: the parts as their JSON text. Does not save.
export function setSetting(key: string, value: unknown): Promise<void> {
  return settingsStore.set(key, value);
}

export function saveSettings(): Promise<void> {
  return settingsStore.save();
}

export async function loadSettings(): Promise<Settings> {
  const keys = await settingsStore.keys();
  const values = await Promise.all(keys.map((key) => settingsStore.get(key)));
  // Built from entries: each key of the file becomes a member of its own,
  // "__proto__" included, where an assignment would set the prototype.
  const settings = Object.fromEntries(
    keys.map((key, index) => {
      const value = values[index];
      return [key, PARTS_KEYS.has(key) ? (value ? JSON.parse(value as string) : undefined) : value];
    }),
  );
  return settings as Settings;
}

export async function clearSettings(): Promise<void> {
  await settingsStore.clear();
  await settingsStore.save();
}

// A random version-4 UUID from the cryptographic random source.
function randomUuid(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// The installation's device identifier; made, stored and saved when none is.
export async function getOrCreateDeviceId(): Promise<string> {
  const stored = await deviceIdStore.get("deviceId");
  if (typeof stored === "string" && stored !== "") return stored;
  const deviceId = randomUuid();
  await deviceIdStore.set("deviceId", deviceId);
  await deviceIdStore.save();
  return deviceId;
}

export async function clearDeviceId(): Promise<void> {
  await deviceIdStore.clear();
  await deviceIdStore.save();
}

export function getDesktopAppId(): Promise<DesktopAppId | undefined> {
  return desktopAppIdStore.get<DesktopAppId>("desktopAppId");
}

export async function setDesktopAppId(id: DesktopAppId): Promise<void> {
  await desktopAppIdStore.set("desktopAppId", id);
  await desktopAppIdStore.save();
}

export async function clearDesktopAppId(): Promise<void> {
  await desktopAppIdStore.clear();
  await desktopAppIdStore.save();
}

// History keys are the asset ids as text: the store takes no other keys, and
// the service may send an id as a number.
function historyKey(assetId: Asset["id"]): string {
  return String(assetId);
}

// Sets the record under its asset's id. Does not save.
export function putDownloadRecord(record: DownloadRecord): Promise<void> {
  const { asset, project, user, savedFileName, savedFolderPath } = record;
  const text = JSON.stringify({ asset, project, user, savedFileName, savedFolderPath });
  return historyStore.set(historyKey(asset.id), text);
}

// Deletes the record of an asset; tells whether there was one. Does not save.
export function deleteDownloadRecord(assetId: Asset["id"]): Promise<boolean> {
  return historyStore.delete(historyKey(assetId));
}

export function saveHistory(): Promise<void> {
  return historyStore.save();
}

// Where an asset was saved, relative to the settings' directory.
export type SavedFile = Pick<DownloadRecord, "savedFileName" | "savedFolderPath">;

// Notes the file just saved for the asset, and saves the note, before the
// asset is accepted and its record written: the service offers the asset
// until it hears of the accept, and a page that ends on the way (its web
// process, or the host) leaves the next page or run only this note to find
// the file by. One note per asset id, the latest file.
export async function noteSavedFile(assetId: Asset["id"], { savedFileName, savedFolderPath }: SavedFile): Promise<void> {
  await savedFilesStore.set(historyKey(assetId), { savedFileName, savedFolderPath });
  await savedFilesStore.save();
}

// Drops the asset's note once its saved record names the same file. Does not
// save: the next note or the exit saves the drop, and a note left on the disk
// names the file its record names.
export async function forgetSavedFile(assetId: Asset["id"]): Promise<void> {
  await savedFilesStore.delete(historyKey(assetId));
}

// The two names of a note or a record, or undefined where they are not both texts.
function savedFileIn(value: unknown): SavedFile | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const { savedFileName, savedFolderPath } = value as Partial<SavedFile>;
  return typeof savedFileName === "string" && typeof savedFolderPath === "string" ? { savedFileName, savedFolderPath } : undefined;
}

function parsedOrUndefined(text: unknown): unknown {
  if (typeof text !== "string") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// The file that this app saved for the asset: the one its note names, else
// the one its stored record names. A note or record that cannot be read names
// none.
export async function findSavedFile(assetId: Asset["id"]): Promise<SavedFile | undefined> {
  const key = historyKey(assetId);
  return savedFileIn(await savedFilesStore.get(key)) ?? savedFileIn(parsedOrUndefined(await historyStore.get(key)));
}

// The stored history, one record per asset id (the first one listed).
export async function loadHistory(): Promise<DownloadRecord[]> {
  const values = await historyStore.values();
  const records = values.map((value) => JSON.parse(value as string) as DownloadRecord);
  for (const record of records) {
    if (!record?.asset) throw new Error("A stored download record has no asset");
  }
  return uniqBy(records, (record) => historyKey(record.asset.id));
}

// Empties the history and the notes of saved files.
export async function clearHistory(): Promise<void> {
  await historyStore.clear();
  await historyStore.save();
  await savedFilesStore.clear();
  await savedFilesStore.save();
}

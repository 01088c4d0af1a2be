import PQueue from "p-queue";
import { takeHostBody } from "../host/fetch";
import { exists, makeFolder, stat } from "../host/fs";
import type { ApiClient } from "../session/apiClient";
import type { Asset, DesktopApp, DesktopAppId, Project, User } from "../session/serviceRecords";
import { inTurn } from "./assetTurns";
import { renderTemplate } from "./renderTemplate";
import {
  clearDesktopAppId,
  deleteDownloadRecord,
  findSavedFile,
  forgetSavedFile,
  getDesktopAppId,
  getOrCreateDeviceId,
  loadHistory,
  loadSettings,
  noteSavedFile,
  putDownloadRecord,
  saveHistory,
  setDesktopAppId,
  type DownloadRecord,
  type SavedFile,
  type Settings,
} from "./stores";
import { writeUnderFreeName } from "./writeUnderFreeName";

export const QUEUE_CONCURRENCY = 3;
export const ASSET_PAGE_SIZE = 100;
export const POLL_INTERVAL_MS = 15_000;
export const MEDIA_WIDTH = "1920";

// A waiting asset with its own project and user: the input of one download task.
export interface ActiveDownload {
  asset: Asset;
  project?: Project | null;
  user?: User | null;
}

export interface DownloadResult {
  // The name written: the rendered name, numbered when it was taken.
  savedFileName: string;
  // The rendered folder template, relative to the settings' directory.
  savedFolderPath: string;
  project?: Project | null;
  user?: User | null;
}

export interface FileState {
  // The stored history as read at start, then this engine's own downloads.
  files: DownloadRecord[];
  // The running tasks in the order they started, at most QUEUE_CONCURRENCY.
  activeDownloads: ActiveDownload[];
}

export interface DownloadEngineOptions {
  client: ApiClient;
  // Gets the new state each time one of its lists changes, until `stop`.
  onChange: (state: FileState) => void;
  // Gets the failures that nothing awaits: of polls, of the history load and
  // the first failure of each batch of tasks. Without it they stay unhandled
  // rejections, which error reporting receives.
  onUnawaitedFailure?: (failure: unknown) => void;
}

// An error answer of the service as a failure; a text body is the message.
function serviceFailure(error: unknown): Error {
  return new Error(typeof error === "string" ? error : JSON.stringify(error));
}

// The list with the record in place of the asset's earlier one, or added.
function withRecord(files: DownloadRecord[], record: DownloadRecord): DownloadRecord[] {
  const key = String(record.asset.id);
  const index = files.findIndex((earlier) => String(earlier.asset.id) === key);
  if (index < 0) return [...files, record];
  const replaced = [...files];
  replaced[index] = record;
  return replaced;
}

function extensionOf(fileName: string): string {
  return fileName.slice(fileName.lastIndexOf(".") + 1);
}

// Registers this installation with the service, polls it for waiting assets
// and downloads each into the folder and under the name that the settings'
// templates give, then accepts it, or declines it when any step failed.
export class DownloadEngine {
  readonly #client: ApiClient;
  readonly #onChange: (state: FileState) => void;
  readonly #onUnawaitedFailure?: (failure: unknown) => void;
  readonly #queue = new PQueue({ concurrency: QUEUE_CONCURRENCY });
  #state: FileState = { files: [], activeDownloads: [] };
  #isFetching = false;
  #running = false;
  #timer: ReturnType<typeof setInterval> | undefined;

  constructor({ client, onChange, onUnawaitedFailure }: DownloadEngineOptions) {
    this.#client = client;
    this.#onChange = onChange;
    this.#onUnawaitedFailure = onUnawaitedFailure;
  }

  // Polls at once and every POLL_INTERVAL_MS, and reads the stored history.
  start(): void {
    this.#running = true;
    this.#queue.on("idle", this.#onIdle);
    this.#unawaited(this.pollAssets());
    this.#unawaited(loadHistory().then((files) => this.#update({ files })));
    this.#timer = setInterval(() => this.#unawaited(this.pollAssets()), POLL_INTERVAL_MS);
  }

  // Starts no more polls and stops telling about changes. Work under way goes
  // on to the end: a poll that has begun, and every queued task.
  stop(): void {
    this.#running = false;
    this.#queue.off("idle", this.#onIdle);
    clearInterval(this.#timer);
  }

  async pollAssets(): Promise<void> {
    if (this.#isFetching) {
      console.log("Already fetching downloads, skipping...");
      return;
    }
    let desktopAppId = await getDesktopAppId();
    const settings = await loadSettings();
    const deviceId = await getOrCreateDeviceId();

    if (desktopAppId != null) {
      const { response } = await this.#client.GET("/desktop-app/{id}", { params: { path: { id: desktopAppId } } });
      if (response.status === 404) {
        desktopAppId = undefined;
        await clearDesktopAppId();
      }
    }
    if (desktopAppId == null) {
      const { data, error } = await this.#client.POST<DesktopApp>("/desktop-app", { body: { deviceId } });
      if (error) throw serviceFailure(error);
      if (!data) throw new Error("Failed to create desktop app");
      desktopAppId = data.id;
      await setDesktopAppId(desktopAppId);
    }

    console.log("Checking for active downloads...");
    const { data: assets, error } = await this.#client.GET<unknown>("/desktop-app/{id}/assets", {
      params: { path: { id: desktopAppId }, query: { take: ASSET_PAGE_SIZE, ignoreOldAssets: settings.ignoreOldAssets || false } },
    });
    if (error) throw serviceFailure(error);
    if (!assets) throw new Error("Failed to get assets");
    // Tested before the busy flag is set: a flag set for tasks that never come
    // would skip every later poll.
    if (!Array.isArray(assets)) throw new Error("Failed to get assets: the answer is not a list");
    if (assets.length === 0) return;

    this.#isFetching = true;
    const appId = desktopAppId;
    // One batch: only its first failure reaches error reporting.
    this.#unawaited(
      this.#queue.addAll((assets as Asset[]).map((asset) => () => this.processAsset(appId, { asset, project: asset.project, user: asset.user }, settings))),
    );
  }

  async processAsset(desktopAppId: DesktopAppId, download: ActiveDownload, settings: Settings): Promise<void> {
    const { asset } = download;
    this.#update({ activeDownloads: [...this.#state.activeDownloads, download] });
    try {
      await inTurn(asset.id, () => this.#saveAndAccept(desktopAppId, download, settings));
    } finally {
      // Also removes a twin of this asset queued by an overlapping poll.
      const remaining = this.#state.activeDownloads.filter((active) => active.asset.id !== asset.id);
      if (remaining.length !== this.#state.activeDownloads.length) this.#update({ activeDownloads: remaining });
    }
  }

  // An asset whose file this app saved before, and is still there, is only
  // accepted again: the service offers an asset until it hears of it, and a
  // second download would leave a second file. A new file is noted before
  // the accept, so that the next page or run knows it too.
  async #saveAndAccept(desktopAppId: DesktopAppId, download: ActiveDownload, settings: Settings): Promise<void> {
    const { asset, project, user } = download;
    const path = { id: desktopAppId, assetId: asset.id };
    try {
      let saved = await this.#fileStillThere(asset, settings);
      if (!saved) {
        saved = await this.downloadAsset(download, settings);
        await noteSavedFile(asset.id, saved);
      }
      const { savedFileName, savedFolderPath } = saved;
      await this.#client.POST("/desktop-app/{id}/assets/{assetId}/accept", { params: { path } });
      const record: DownloadRecord = { asset, project, user, savedFileName, savedFolderPath };
      this.#update({ files: withRecord(this.#state.files, record) });
      await deleteDownloadRecord(asset.id);
      await putDownloadRecord(record);
      await saveHistory();
      await forgetSavedFile(asset.id);
    } catch (failure) {
      await this.#client.POST("/desktop-app/{id}/assets/{assetId}/decline", { params: { path } });
      throw failure;
    }
  }

  // Only a regular file counts; a path the host refuses to check counts as
  // no file, so the asset is downloaded as usual.
  async #fileStillThere(asset: Asset, { directory }: Settings): Promise<SavedFile | undefined> {
    const saved = directory ? await findSavedFile(asset.id) : undefined;
    if (!saved) return undefined;
    const pathOnDisk = `${directory}/${saved.savedFolderPath}/${saved.savedFileName}`;
    const metadata = await stat(pathOnDisk).catch(() => null);
    if (!metadata?.isFile) return undefined;
    console.log(`Asset ${asset.id} is saved already as ${pathOnDisk}, accepting it again.`);
    return saved;
  }

  async downloadAsset({ asset, project, user }: ActiveDownload, settings: Settings): Promise<DownloadResult> {
    if (!project?.customer || !asset.fileName) throw new Error("Invalid project or asset");
    const { directory, folderPath, fileNamePattern } = settings;
    // Without a directory the files would land below a folder named "undefined".
    if (!directory || !folderPath || !fileNamePattern) throw new Error("Invalid settings");

    const context = { project, customer: project.customer, user, asset };
    const folder = renderTemplate(folderPath, context);
    const baseName = renderTemplate(fileNamePattern, context);

    // The body stays on the host until the file service writes it; the
    // bytes never pass through the page.
    const { data: body, error } = await this.#client.GET<ReadableStream<Uint8Array>>("/asset/{id}/media", {
      params: { path: { id: asset.id }, query: { w: MEDIA_WIDTH } },
      parseAs: "stream",
    });
    if (error || !body) throw new Error("Failed to download asset");

    try {
      const folderPathOnDisk = `${directory}/${folder}`;
      if (!(await exists(folderPathOnDisk))) await makeFolder(folderPathOnDisk);
      // A body that is not the host's (another transport) is read here.
      const content = takeHostBody(body) ?? new Uint8Array(await new Response(body).arrayBuffer());
      const name = await writeUnderFreeName(folderPathOnDisk, baseName, extensionOf(asset.fileName), content);
      return { savedFileName: name, savedFolderPath: folder, project, user };
    } catch (failure) {
      // A body that still waits on the host is dropped there.
      body.cancel().catch(() => {});
      throw failure;
    }
  }

  #onIdle = (): void => {
    console.log("Download queue is now idle.");
    this.#isFetching = false;
  };

  #update(change: Partial<FileState>): void {
    this.#state = { ...this.#state, ...change };
    if (this.#running) this.#onChange(this.#state);
  }

  #unawaited(work: Promise<unknown>): void {
    if (this.#onUnawaitedFailure) work.catch(this.#onUnawaitedFailure);
    else void work;
  }
}

import { Channel } from "./channel";
import { invoke } from "./invoke";

// An update the host's updater found; `rid` names it for the download.
export interface UpdateInfo {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

// The progress of a download, in the order the host sends it.
export type UpdateProgressEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// Asks the update service for a version other than the running one, older
// ones included. Resolves with the update, or null when there is none.
export function checkUpdate(): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>("plugin:updater|check", { allowDowngrades: true });
}

// Downloads the update with a progress event for every step, verifies it and
// hands its installer to the system, which ends the program: a successful
// call does not come back. Rejects with the failure's text.
export async function downloadAndInstall(
  update: UpdateInfo,
  onEvent: (event: UpdateProgressEvent) => void,
): Promise<void> {
  const channel = new Channel<UpdateProgressEvent>(onEvent);
  try {
    await invoke("plugin:updater|download_and_install", { onEvent: channel, rid: update.rid });
  } finally {
    channel.close();
  }
}

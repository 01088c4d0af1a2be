import { checkUpdate, downloadAndInstall } from "../host/updater";
import { showNotice } from "../shell/notices";

// The run under way, which a later call joins.
let runUnderWay: Promise<void> | null = null;

// One run of the update loop: asks for a new version and, when there is one,
// has it downloaded and installed with a notice for every step. Installing
// ends the program. Every failure becomes the update error notice; the run
// itself never fails. Values are written as text, null as the word null.
// A call while a run is under way starts none: it answers when that run
// ends, so that a slow download neither piles up runs nor shows notices for
// the ticks that come meanwhile.
export function checkForUpdate(): Promise<void> {
  runUnderWay ??= run().finally(() => {
    runUnderWay = null;
  });
  return runUnderWay;
}

async function run(): Promise<void> {
  try {
    const update = await checkUpdate();
    if (!update) return;
    showNotice("info", `found update ${update.version} from ${update.date} with notes ${update.body}`);
    let downloaded = 0;
    let total = 0;
    await downloadAndInstall(update, (progress) => {
      switch (progress.event) {
        case "Started":
          total = progress.data.contentLength ?? 0;
          showNotice("info", `started downloading ${progress.data.contentLength} bytes`);
          break;
        case "Progress":
          downloaded += progress.data.chunkLength;
          showNotice("info", `downloaded ${downloaded} from ${total}`);
          break;
        case "Finished":
          showNotice("info", "download finished");
          break;
      }
    });
  } catch (error) {
    showNotice("error", `Something went wrong when trying to update ${String(error)}`);
  }
}

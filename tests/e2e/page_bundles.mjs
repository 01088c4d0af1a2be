// Bundles front-end modules into scripts that a test runs in the page of the
// real host, with the front end's own build tool: the page's fetch
// (page/http_fetch.ts, as `window.hostFetch`), web/host's wrappers
// (page/wrappers.ts, as `window.hostWrappers`), the notice area with its
// notice function (page/notice_stack.ts, as `window.noticeStack`) and the
// download engine (page/download_engine.ts, as `window.downloads`).

import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNT } from "../../tools/mock-service/mock-service.mjs";

const web = fileURLToPath(new URL("../../web/", import.meta.url));
const bundles = new Map();

async function bundle(entryFile, name) {
  const { build } = await import(new URL("node_modules/vite/dist/node/index.js", `file://${web}`).href);
  const result = await build({
    configFile: false,
    root: web,
    logLevel: "silent",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    // Packages are found in web/, also for the entries in this folder.
    resolve: { dedupe: ["react", "react-dom"] },
    build: {
      write: false,
      minify: true,
      lib: {
        entry: fileURLToPath(new URL(entryFile, import.meta.url)),
        formats: ["iife"],
        name,
        fileName: () => `${name}.js`,
      },
    },
  });
  return [result].flat()[0].output[0].code;
}

// The script travels as one JSON text, since the probe reads one line per call.
async function install(host, entryFile, name) {
  if (!bundles.has(entryFile)) bundles.set(entryFile, bundle(entryFile, name));
  await host.evaluate(`(0, eval)(${JSON.stringify(await bundles.get(entryFile))}); return true`);
}

export const installFetch = (host) => install(host, "./page/http_fetch.ts", "hostFetchBundle");
export const installWrappers = (host) => install(host, "./page/wrappers.ts", "hostWrappersBundle");
export const installNoticeStack = (host) => install(host, "./page/notice_stack.ts", "noticeStackBundle");
export const installDownloads = (host) => install(host, "./page/download_engine.ts", "downloadsBundle");

// Installs the download engine, signs the demo account in and stores the
// settings of a download into `folder`, with `folderPath` as the folder
// template; the engine is not started.
export async function signInForDownloads(host, { folder, folderPath }) {
  await installDownloads(host);
  await host.evaluate(`
    await window.downloads.signIn(${JSON.stringify(DEMO_ACCOUNT.email)}, ${JSON.stringify(DEMO_ACCOUNT.password)});
    await window.downloads.storeSettings({
      firstSteps: false, directory: ${JSON.stringify(folder)}, folderPath: ${JSON.stringify(folderPath)},
      fileNamePattern: "{{ fileType }}_{{ assetDate }}_{{ userInitials }}", ignoreOldAssets: true,
    });
    return true;`);
}

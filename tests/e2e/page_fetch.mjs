// Bundles the page's fetch (web/host/fetch.ts) into one script that a test
// runs in the page of the real host, with the front end's own build tool.

import { fileURLToPath } from "node:url";

const web = fileURLToPath(new URL("../../web/", import.meta.url));
const entry = fileURLToPath(new URL("./page/http_fetch.ts", import.meta.url));

let bundled;

async function fetchScript() {
  const { build } = await import(new URL("node_modules/vite/dist/node/index.js", `file://${web}`).href);
  const result = await build({
    configFile: false,
    root: web,
    logLevel: "silent",
    build: {
      write: false,
      minify: true,
      lib: { entry, formats: ["iife"], name: "hostFetchBundle", fileName: () => "fetch.js" },
    },
  });
  return [result].flat()[0].output[0].code;
}

// Places the page's fetch in the page as `window.hostFetch`.
export async function installFetch(host) {
  bundled ??= fetchScript();
  await host.evaluate(`(0, eval)(${JSON.stringify(await bundled)}); return true`);
}

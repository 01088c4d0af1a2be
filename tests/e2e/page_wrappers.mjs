// Bundles web/host's wrappers into one script that a test runs in the page
// of the real host (see page/wrappers.ts), with the front end's own build
// tool.

import { fileURLToPath } from "node:url";

const web = fileURLToPath(new URL("../../web/", import.meta.url));
const entry = fileURLToPath(new URL("./page/wrappers.ts", import.meta.url));

let bundled;

async function wrapperScript() {
  const { build } = await import(new URL("node_modules/vite/dist/node/index.js", `file://${web}`).href);
  const result = await build({
    configFile: false,
    root: web,
    logLevel: "silent",
    build: {
      write: false,
      minify: true,
      lib: { entry, formats: ["iife"], name: "hostWrappersBundle", fileName: () => "wrappers.js" },
    },
  });
  return [result].flat()[0].output[0].code;
}

// Places the wrappers in the page as `window.hostWrappers`. The script
// travels as one JSON text, since the probe reads one line per call.
export async function installWrappers(host) {
  bundled ??= wrapperScript();
  await host.evaluate(`(0, eval)(${JSON.stringify(await bundled)}); return true`);
}

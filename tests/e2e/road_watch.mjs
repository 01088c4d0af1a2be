// Walks the road of a user under a virtual display and writes a screenshot
// of each screen to the folder given as the first argument (scripts/demo.sh
// --watch). Needs the probe build of the host in TESSALOOM_PROBE.

import { resolve } from "node:path";
import { startDesktop } from "./desktop.mjs";
import { walkRoad } from "./road.mjs";

const shots = resolve(process.argv[2] ?? "road-screenshots");
const desktop = await startDesktop();
try {
  await walkRoad(desktop, { shots });
  console.log(`The road passed; screenshots in ${shots}`);
} finally {
  await desktop.close();
}

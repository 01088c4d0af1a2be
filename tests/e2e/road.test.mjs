// The whole road of a user in the real host against the local service.
// Saves a screenshot of each screen (each checked to show the window whole)
// into TESSALOOM_SCREENSHOT_DIR when that is set.

import { test, before, after } from "node:test";
import { startDesktop } from "./desktop.mjs";
import { walkRoad } from "./road.mjs";

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.close();
});

test("a user signs in, gets the waiting files, opens a folder, renames by a new pattern and logs out", async () => {
  await walkRoad(desktop, { shots: process.env.TESSALOOM_SCREENSHOT_DIR });
});

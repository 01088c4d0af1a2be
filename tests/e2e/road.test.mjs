// The whole road of a user in the real host against the local service.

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
  await walkRoad(desktop);
});

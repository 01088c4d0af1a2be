import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const webDir = fileURLToPath(new URL("..", import.meta.url));
const vitestCli = fileURLToPath(new URL("../node_modules/vitest/vitest.mjs", import.meta.url));

// Runs the asset date tests in a Vitest of its own whose computer time zone is `zone`.
function runAssetDateTests(zone: string): Promise<{ code: number | null; output: string }> {
  const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith("VITEST")));
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [vitestCli, "run", "downloads/assetDate.test.ts"], {
      cwd: webDir,
      env: { ...env, TZ: zone, NO_COLOR: "1" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("error", reject);
    child.on("close", (code) => resolve({ code, output }));
  });
}

describe("asset dates under other computer time zones", () => {
  // Vienna itself skips and repeats the same hours as the asset zone; New York
  // changes on other days, and Adelaide is off by half hours and has its summer
  // time in the other half of the year.
  it.concurrent.each(["Europe/Vienna", "America/New_York", "Australia/Adelaide"])("%s", async (zone) => {
    const { code, output } = await runAssetDateTests(zone);
    expect(output).toMatch(/Tests\s+\d+ passed/);
    expect(code, output).toBe(0);
  }, 60_000);
});

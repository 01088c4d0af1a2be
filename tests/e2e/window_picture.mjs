// Pictures of a window that show it whole. A window that has grown before
// its web view painted the new rows shows them as one flat colour (the
// display's background through the transparent window), from the old height
// to the new; a picture taken then is not written.

import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { promisify } from "node:util";
import { sleep, waitFor } from "./desktop.mjs";

const run = promisify(execFile);

// A painted window has no taller band of rows that are each one colour from
// its left edge to its right: its padding above and below the card is a few
// rows high, and every row further in crosses the card's edges.
export const FLAT_BAND_ROWS = 16;

// The pixels of `area` ({x, y, width, height}) of the display: 3 bytes (red,
// green, blue) a pixel, row after row.
export async function grabPixels(desktop, area) {
  const { stdout } = await run(
    "import",
    ["-window", "root", "-crop", `${area.width}x${area.height}+${area.x}+${area.y}`, "+repage", "-depth", "8", "rgb:-"],
    { env: desktop.env, encoding: "buffer", maxBuffer: area.width * area.height * 3 + 1024 },
  );
  return stdout;
}

// The pixels of the PNG file at `path`, with its width and height.
export async function readPng(path) {
  const { stdout: size } = await run("identify", ["-format", "%w %h", path]);
  const [width, height] = size.split(" ").map(Number);
  const { stdout } = await run("convert", [path, "-depth", "8", "rgb:-"], {
    encoding: "buffer",
    maxBuffer: width * height * 3 + 1024,
  });
  return { pixels: stdout, width, height };
}

export async function writePng(path, { pixels, width, height }) {
  const convert = spawn("convert", ["-size", `${width}x${height}`, "-depth", "8", "rgb:-", `png:${path}`], {
    stdio: ["pipe", "ignore", "pipe"],
  });
  let errors = "";
  convert.stderr.on("data", (chunk) => (errors += chunk));
  convert.stdin.end(pixels);
  const [code] = await once(convert, "exit");
  if (code !== 0) throw new Error(`convert could not write ${path}: ${errors}`);
}

// The first band of at least FLAT_BAND_ROWS rows that are each of one and
// the same colour across the whole width, as {from, to, colour} (rows
// counted from 0, colour as "#rrggbb"); null when there is none.
export function flatBand({ pixels, width, height }) {
  const rowBytes = width * 3;
  const rowColour = (y) => {
    const row = pixels.subarray(y * rowBytes, (y + 1) * rowBytes);
    for (let x = 3; x < rowBytes; x += 3) {
      if (row[x] !== row[0] || row[x + 1] !== row[1] || row[x + 2] !== row[2]) return null;
    }
    return row.subarray(0, 3).toString("hex");
  };
  let from = 0;
  let colour = null;
  for (let y = 0; y <= height; y++) {
    const current = y < height ? rowColour(y) : null;
    if (current !== null && current === colour) continue;
    if (colour !== null && y - from >= FLAT_BAND_ROWS) return { from, to: y - 1, colour: `#${colour}` };
    from = y;
    colour = current;
  }
  return null;
}

// Writes a picture of `area()` ({x, y, width, height} of the display) to
// `path` once it shows the window of `host` whole: the area keeps its place
// and size, `ready()` answers no reason against it, two pictures in a row
// are the same and no band of rows is one flat colour. Before each try the
// page renders two frames: the web view may otherwise show an older state of
// the page for seconds. When that does not come within 30 seconds it fails
// with every reason seen, and writes nothing.
export async function saveWholePicture({ desktop, host, path, area, ready = async () => null }) {
  const seen = new Set();
  const refuse = (why) => void seen.add(why);
  const whole = async () => {
    const before = await area();
    const notYet = await ready();
    if (notYet) return refuse(notYet);
    await host.evaluate("await new Promise((rendered) => requestAnimationFrame(() => requestAnimationFrame(rendered))); return true");
    const first = await grabPixels(desktop, before);
    await sleep(200);
    const second = await grabPixels(desktop, before);
    if (JSON.stringify(await area()) !== JSON.stringify(before)) return refuse("the window moved");
    const afterwards = await ready();
    if (afterwards) return refuse(afterwards);
    if (!first.equals(second)) return refuse("two pictures in a row differ");
    const picture = { pixels: second, width: before.width, height: before.height };
    const band = flatBand(picture);
    if (band) return refuse(`rows ${band.from} to ${band.to} of ${before.height} are all ${band.colour}`);
    return picture;
  };
  const picture = await waitFor(whole, { ms: 30000, every: 300, what: `a whole picture for ${path}` }).catch((error) => {
    error.message += ` (seen: ${[...seen].join("; ")})`;
    throw error;
  });
  await writePng(path, picture);
}

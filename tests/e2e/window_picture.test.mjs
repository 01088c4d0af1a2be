// The test that a picture shows the window whole, on a picture taken before
// the web view had painted the window's new height, on pictures made for the
// test, and on every picture in docs/screenshots/.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { FLAT_BAND_ROWS, flatBand, readPng } from "./window_picture.mjs";

const docs = join(import.meta.dirname, "../../docs/screenshots");

// A picture 4 pixels wide: `rows` lists, top to bottom, [count, row], where
// a row is one colour ("#rrggbb") or "card" (the card's edge: two colours).
function picture(rows) {
  const width = 4;
  const rowPixels = (row) => Buffer.from(row === "card" ? "94a3b8ffffffffffff94a3b8" : row.slice(1).repeat(width), "hex");
  const pixels = Buffer.concat(rows.flatMap(([count, row]) => Array(count).fill(rowPixels(row))));
  return { pixels, width, height: pixels.length / (width * 3) };
}

test("a band of rows of one flat colour is found, and only from its least height on", () => {
  const cases = [
    { name: "none", rows: [[40, "card"]], band: null },
    { name: "padding above and below the card", rows: [[4, "#94a3b8"], [30, "card"], [4, "#94a3b8"]], band: null },
    { name: "one row short", rows: [[10, "card"], [FLAT_BAND_ROWS - 1, "#808080"], [10, "card"]], band: null },
    {
      name: "just tall enough",
      rows: [[10, "card"], [FLAT_BAND_ROWS, "#808080"], [10, "card"]],
      band: { from: 10, to: 9 + FLAT_BAND_ROWS, colour: "#808080" },
    },
    {
      name: "at the bottom edge",
      rows: [[10, "card"], [30, "#808080"]],
      band: { from: 10, to: 39, colour: "#808080" },
    },
    {
      name: "two colours, each too short",
      rows: [[10, "card"], [FLAT_BAND_ROWS - 1, "#808080"], [FLAT_BAND_ROWS - 1, "#000000"], [10, "card"]],
      band: null,
    },
  ];
  for (const { name, rows, band } of cases) assert.deepEqual(flatBand(picture(rows)), band, name);
});

test("a picture of a window grown before it was painted has its band", async () => {
  const halfPainted = await readPng(join(import.meta.dirname, "pictures/half-painted-login.png"));
  assert.deepEqual(flatBand(halfPainted), { from: 200, to: 419, colour: "#808080" });
});

test("every picture of the docs shows its window whole", async () => {
  const pictures = readdirSync(docs).filter((name) => name.endsWith(".png"));
  assert.ok(pictures.length >= 5);
  for (const name of pictures) assert.equal(flatBand(await readPng(join(docs, name))), null, name);
});

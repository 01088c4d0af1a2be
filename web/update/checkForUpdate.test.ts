import { beforeEach, expect, it, vi } from "vitest";
import { checkUpdate, downloadAndInstall, type UpdateInfo, type UpdateProgressEvent } from "../host/updater";
import { showNotice } from "../shell/notices";
import { checkForUpdate } from "./checkForUpdate";

vi.mock("../host/updater", () => ({ checkUpdate: vi.fn(), downloadAndInstall: vi.fn() }));
vi.mock("../shell/notices", () => ({ showNotice: vi.fn() }));

const update: UpdateInfo = {
  rid: 7,
  currentVersion: "1.0.8",
  version: "1.2.0",
  date: "2026-12-01T09:30:00Z",
  body: "Fixes",
  rawJson: {},
};

// The download sends `events`, then ends as `outcome` says.
function downloadSending(events: UpdateProgressEvent[], outcome: "hands over" | string = "hands over") {
  vi.mocked(downloadAndInstall).mockImplementation(async (_, onEvent) => {
    for (const event of events) onEvent(event);
    if (outcome !== "hands over") throw outcome;
  });
}

const notices = () => vi.mocked(showNotice).mock.calls.map(([kind, text]) => `${kind}: ${text}`);

beforeEach(() => vi.resetAllMocks());

it("shows nothing when no update is offered", async () => {
  vi.mocked(checkUpdate).mockResolvedValue(null);
  await checkForUpdate();
  expect(notices()).toEqual([]);
  expect(downloadAndInstall).not.toHaveBeenCalled();
});

it("shows the update found and one notice per step of its download", async () => {
  vi.mocked(checkUpdate).mockResolvedValue(update);
  downloadSending([
    { event: "Started", data: { contentLength: 300 } },
    { event: "Progress", data: { chunkLength: 100 } },
    { event: "Progress", data: { chunkLength: 100 } },
    { event: "Progress", data: { chunkLength: 100 } },
    { event: "Finished" },
  ]);
  await checkForUpdate();
  expect(downloadAndInstall).toHaveBeenCalledWith(update, expect.any(Function));
  expect(notices()).toEqual([
    "info: found update 1.2.0 from 2026-12-01T09:30:00Z with notes Fixes",
    "info: started downloading 300 bytes",
    "info: downloaded 100 from 300",
    "info: downloaded 200 from 300",
    "info: downloaded 300 from 300",
    "info: download finished",
  ]);
});

it.each([
  ["a missing length", null, "null"],
  ["a length of 0", 0, "0"],
])("writes null as null and counts against 0 for %s", async (_, contentLength, shown) => {
  vi.mocked(checkUpdate).mockResolvedValue({ ...update, date: null, body: null });
  downloadSending([{ event: "Started", data: { contentLength } }, { event: "Progress", data: { chunkLength: 5 } }]);
  await checkForUpdate();
  expect(notices()).toEqual([
    "info: found update 1.2.0 from null with notes null",
    `info: started downloading ${shown} bytes`,
    "info: downloaded 5 from 0",
  ]);
});

it("counts from 0 in every run", async () => {
  vi.mocked(checkUpdate).mockResolvedValue(update);
  downloadSending(
    [{ event: "Started", data: { contentLength: 10 } }, { event: "Progress", data: { chunkLength: 4 } }],
    "The signature verification failed",
  );
  await checkForUpdate();
  downloadSending([{ event: "Progress", data: { chunkLength: 4 } }], "Download request failed with status: 404 Not Found");
  await checkForUpdate();
  expect(notices().filter((notice) => notice.startsWith("info: downloaded"))).toEqual([
    "info: downloaded 4 from 10",
    "info: downloaded 4 from 0",
  ]);
});

it("joins the run under way instead of starting another, and starts afresh once it has ended", async () => {
  vi.mocked(checkUpdate).mockResolvedValue(update);
  let endDownload = () => {};
  vi.mocked(downloadAndInstall).mockImplementation(
    (_, onEvent) =>
      new Promise((_, reject) => {
        onEvent({ event: "Started", data: { contentLength: 10 } });
        endDownload = () => reject("no data from https://u.example/i for 60 s");
      }),
  );
  const first = checkForUpdate();
  await vi.waitFor(() => expect(downloadAndInstall).toHaveBeenCalled());
  const joined = checkForUpdate();
  expect(joined).toBe(first);
  endDownload();
  await joined;
  expect(checkUpdate).toHaveBeenCalledTimes(1);
  expect(notices()).toEqual([
    "info: found update 1.2.0 from 2026-12-01T09:30:00Z with notes Fixes",
    "info: started downloading 10 bytes",
    "error: Something went wrong when trying to update no data from https://u.example/i for 60 s",
  ]);

  vi.mocked(checkUpdate).mockResolvedValue(null);
  await checkForUpdate();
  expect(checkUpdate).toHaveBeenCalledTimes(2);
});

const failures: [string, () => void, string][] = [
  [
    "the check",
    () => vi.mocked(checkUpdate).mockRejectedValue("Could not fetch a valid release JSON from the remote"),
    "Could not fetch a valid release JSON from the remote",
  ],
  [
    "the download",
    () => {
      vi.mocked(checkUpdate).mockResolvedValue(update);
      downloadSending([], "Download request failed with status: 404 Not Found");
    },
    "Download request failed with status: 404 Not Found",
  ],
  ["anything else", () => vi.mocked(checkUpdate).mockRejectedValue(new TypeError("boom")), "TypeError: boom"],
];

it.each(failures)("shows one error notice with the failure's text when %s fails, and does not fail itself", async (_, fail, text) => {
  fail();
  await expect(checkForUpdate()).resolves.toBeUndefined();
  expect(notices().filter((notice) => notice.startsWith("error: "))).toEqual([
    `error: Something went wrong when trying to update ${text}`,
  ]);
});

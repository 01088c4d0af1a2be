// @vitest-environment happy-dom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Settings } from "../downloads/stores";
import { FakeHost } from "../host/testing/fakeHost";

const mocks = vi.hoisted(() => ({ showNotice: vi.fn(), dialogOpen: [] as boolean[] }));
vi.mock("../shell/notices", () => ({ showNotice: mocks.showNotice }));
vi.mock("../shell/dialogOpen", () => ({ setDialogOpen: (open: boolean) => mocks.dialogOpen.push(open) }));

let host: FakeHost;
let SettingsForm: typeof import("./SettingsForm").SettingsForm;
// What the folder dialog answers next: a path, null for a cancel, or a failure.
let dialogAnswers: Array<string | null | { failure: string }>;
beforeEach(async () => {
  host = new FakeHost().install();
  // Fresh store objects: the settings file is opened again on this host.
  vi.resetModules();
  ({ SettingsForm } = await import("./SettingsForm"));
  mocks.showNotice.mockReset();
  mocks.dialogOpen.length = 0;
  dialogAnswers = [];
  host.on("plugin:dialog|open", () => {
    const answer = dialogAnswers.shift();
    if (typeof answer === "object" && answer !== null) throw answer.failure;
    return answer;
  });
});
afterEach(() => {
  cleanup();
  host.uninstall();
});

function renderForm(defaultSettings: Settings) {
  const onSave = vi.fn();
  render(<SettingsForm defaultSettings={defaultSettings} onSave={onSave} />);
  return { onSave, user: userEvent.setup() };
}

const saved = () => host.stores.get("settings.json")?.saved;
const folderButton = () => screen.getByRole("button", { name: /Ordner wählen|\// });

describe("SettingsForm", () => {
  it("refuses to save without a folder and stores nothing", async () => {
    const { onSave, user } = renderForm({ firstSteps: true, ignoreOldAssets: true });
    await user.click(screen.getByRole("button", { name: "Weiter" }));
    expect(mocks.showNotice.mock.calls).toEqual([["error", "Bitte wähle einen Ordner aus."]]);
    expect(host.commands("plugin:store|")).toEqual([]);
    expect(onSave).not.toHaveBeenCalled();
  });

  it("saves the picked folder and the defaults' templates, and hands the record with firstSteps false to onSave", async () => {
    const { onSave, user } = renderForm({ firstSteps: true });
    dialogAnswers.push("/home/ada/Bilder");
    await user.click(folderButton());
    await screen.findByText("/home/ada/Bilder");
    expect(mocks.dialogOpen).toEqual([true, false]);
    expect(host.commands("plugin:dialog|").map((call) => call.args)).toEqual([{ options: { multiple: false, directory: true } }]);
    await user.click(screen.getByRole("button", { name: "Weiter" }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(saved()).toMatchObject({
      firstSteps: false,
      directory: "/home/ada/Bilder",
      folderPath: "{{ pFolder }}",
      fileNamePattern: "{{ fileType }}_{{ assetDate }}_{{ userInitials }}",
      ignoreOldAssets: false,
    });
    expect(onSave.mock.calls[0][0]).toMatchObject({ firstSteps: false, directory: "/home/ada/Bilder", folderPath: "{{ pFolder }}" });
  });

  it("replaces stored templates by the texts of the stored parts", async () => {
    const { onSave, user } = renderForm({
      directory: "/d",
      folderPath: "{{ projectName }}",
      folderPathParts: [[{ type: "custom", params: { value: "Fotos" } }]],
      fileNamePattern: "{{ fileType }}",
      fileNameParts: [{ type: "custom", params: { value: "Bild" } }],
    });
    await user.click(screen.getByRole("button", { name: "Weiter" }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(saved()).toMatchObject({ folderPath: "Fotos", fileNamePattern: "Bild" });
  });

  it("stores empty templates when every level and every part is removed", async () => {
    const { onSave, user } = renderForm({ directory: "/d" });
    const crosses = () => screen.queryAllByRole("button", { name: /entfernen$/ });
    while (crosses().length > 0) await user.click(crosses()[0]);
    await user.click(screen.getByRole("button", { name: "Weiter" }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(saved()).toMatchObject({ folderPath: "", folderPathParts: "[]", fileNamePattern: "", fileNameParts: "[]" });
  });

  it("takes settings given anew until the user changes something, then keeps the user's changes", async () => {
    const onSave = vi.fn();
    const user = userEvent.setup();
    const form = (defaultSettings: Settings) => <SettingsForm defaultSettings={defaultSettings} onSave={onSave} />;
    const view = render(form({ directory: "/held" }));
    await screen.findByText("/held");

    const stored: Settings = { directory: "/stored", fileNameParts: [{ type: "custom", params: { value: "Bild" } }], ignoreOldAssets: true };
    view.rerender(form(stored));
    await screen.findByText("/stored");
    expect(screen.getByText("Bild")).toBeTruthy();
    expect(screen.getByRole("checkbox").getAttribute("aria-checked")).toBe("true");

    dialogAnswers.push("/mine");
    await user.click(folderButton());
    await screen.findByText("/mine");
    view.rerender(form({ directory: "/later" }));
    await user.click(screen.getByRole("button", { name: "Weiter" }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(saved()).toMatchObject({ directory: "/mine", fileNamePattern: "Bild", ignoreOldAssets: true });
  });

  it("keeps the folder after a cancelled or failed dialog, and stores ignoreOldAssets false after ticking and clearing", async () => {
    const { onSave, user } = renderForm({ directory: "/home/ada/Alt" });
    dialogAnswers.push(null, { failure: "dialog refused" });
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      await user.click(folderButton());
      await user.click(folderButton());
      await waitFor(() => expect(unhandled).toHaveBeenCalled());
    } finally {
      process.off("unhandledRejection", unhandled);
    }
    expect(mocks.dialogOpen).toEqual([true, false, true, false]);
    expect(screen.getByText("/home/ada/Alt")).toBeTruthy();
    await user.click(screen.getByText("Alte Dateien ignorieren"));
    await user.click(screen.getByRole("checkbox"));
    await user.click(screen.getByRole("button", { name: "Weiter" }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(saved()).toMatchObject({ directory: "/home/ada/Alt", ignoreOldAssets: false });
  });
});

// @vitest-environment happy-dom
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PatternPart } from "../downloads/patternParts";
import { DEFAULT_FILE_NAME_PARTS } from "./defaultPatterns";
import { FileNameEditor } from "./FileNameEditor";
import { FolderStructureEditor } from "./FolderStructureEditor";

afterEach(cleanup);

const custom = (value: string): PatternPart => ({ type: "custom", params: { value } });
const projectId: PatternPart = { type: "generated", params: { value: { label: "Projekt Nummer", value: "projectId" } } };
const pFolder: PatternPart = { type: "generated", params: { value: { label: "P-Ordner", value: "pFolder" } } };

const lastReport = (onChange: ReturnType<typeof vi.fn>) => onChange.mock.calls.at(-1)?.[0];

describe("FolderStructureEditor", () => {
  function renderEditor(defaultValue: PatternPart[][]) {
    const onChange = vi.fn();
    render(<FolderStructureEditor label="Ordnerstruktur" defaultValue={defaultValue} onChange={onChange} />);
    return { onChange, user: userEvent.setup() };
  }

  it("reports its levels when shown", () => {
    const { onChange } = renderEditor([[pFolder]]);
    expect(lastReport(onChange)).toEqual([[pFolder]]);
  });

  it("appends a level of a badge and free text, in that order, after the existing levels", async () => {
    const { onChange, user } = renderEditor([[pFolder]]);
    await user.click(screen.getByText("Hinzufügen"));
    await user.click(screen.getByText("Projekt Nummer"));
    await user.type(screen.getByLabelText("Ordnername"), "-");
    await user.click(screen.getByRole("button", { name: "Text hinzufügen" }));
    const reports = onChange.mock.calls.length;
    await user.click(screen.getByRole("button", { name: "Fertig" }));
    expect(onChange.mock.calls.length).toBe(reports + 1);
    expect(lastReport(onChange)).toEqual([[pFolder], [projectId, custom("-")]]);
    expect(screen.queryByRole("button", { name: "Fertig" })).toBeNull();
  });

  it("adds no level when the builder is finished empty", async () => {
    const { onChange, user } = renderEditor([[pFolder]]);
    await user.click(screen.getByText("Hinzufügen"));
    await user.click(screen.getByRole("button", { name: "Fertig" }));
    expect(lastReport(onChange)).toEqual([[pFolder]]);
    expect(screen.getByText("Hinzufügen")).toBeTruthy();
  });

  it("reports an empty list when the only level is removed", async () => {
    const { onChange, user } = renderEditor([[pFolder]]);
    await user.click(screen.getByRole("button", { name: "Ebene entfernen" }));
    expect(lastReport(onChange)).toEqual([]);
  });
});

describe("FileNameEditor", () => {
  function renderEditor(defaultValue: PatternPart[]) {
    const onChange = vi.fn();
    render(<FileNameEditor label="Dateiname" defaultValue={defaultValue} onChange={onChange} />);
    return { onChange, user: userEvent.setup() };
  }

  it("takes empty text on Enter as a part with its own cross, and reports each addition at once", async () => {
    const { onChange, user } = renderEditor([projectId]);
    await user.click(screen.getByRole("button", { name: "Dateiname bearbeiten" }));
    await user.type(screen.getByLabelText("Ordnername"), "{Enter}");
    expect(lastReport(onChange)).toEqual([projectId, custom("")]);
    expect(screen.getAllByRole("button", { name: /entfernen$/ })).toHaveLength(2);
    await user.click(within(screen.getByText("Fertig").parentElement!).getByText("Datum"));
    expect(lastReport(onChange)).toEqual([projectId, custom(""), DEFAULT_FILE_NAME_PARTS[2]]);
  });

  it("removes one part by its cross", async () => {
    const { onChange, user } = renderEditor(DEFAULT_FILE_NAME_PARTS);
    await user.click(screen.getByRole("button", { name: "Benutzer Initialen entfernen" }));
    expect(lastReport(onChange)).toEqual(DEFAULT_FILE_NAME_PARTS.slice(0, 4));
  });

  it("keeps a part removed while the builder is open removed at the builder's next addition", async () => {
    const { onChange, user } = renderEditor(DEFAULT_FILE_NAME_PARTS);
    await user.click(screen.getByRole("button", { name: "Dateiname bearbeiten" }));
    await user.click(screen.getByRole("button", { name: "Benutzer Initialen entfernen" }));
    await user.type(screen.getByLabelText("Ordnername"), "Kunde{Enter}");
    expect(lastReport(onChange)).toEqual([...DEFAULT_FILE_NAME_PARTS.slice(0, 4), custom("Kunde")]);
    await user.click(screen.getByRole("button", { name: "Fertig" }));
    expect(lastReport(onChange)).toEqual([...DEFAULT_FILE_NAME_PARTS.slice(0, 4), custom("Kunde")]);
  });
});

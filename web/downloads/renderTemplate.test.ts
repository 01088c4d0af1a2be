import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import { FILE_NAME_FIELDS, FOLDER_FIELDS, templateFromLevels, templateFromParts, type PatternPart } from "./patternParts";
import { renderTemplate, type TemplateContext } from "./renderTemplate";

const project = { synchronizationId: 240117, shortName2: "Umbau Linz", pFolder: "\\Hofer\\Umbau Linz", customer: { synchronizationId: "K-7", shortName: "Hofer Bau" } };
const context: TemplateContext = {
  project,
  customer: project.customer,
  user: { initials: "MM" },
  asset: { id: 1, fileName: "x.jpg", contentType: "image/jpeg", date: "2025-06-28T10:15:30.123Z" },
};

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost().install();
});
afterEach(() => host.uninstall());

describe("renderTemplate", () => {
  it.each([
    ["no placeholder", "Fotos/{ x }", "Fotos/{ x }"],
    ["every variable", "{{ projectId }}|{{ customerId }}|{{ projectName }}|{{ customerName }}|{{ userInitials }}|{{ fileType }}|{{ assetDate }}", "240117|K-7|Umbau Linz|Hofer Bau|MM|IMAGE|2025-06-28_12-15-30_1230"],
    ["no blanks, tabs, several blanks, line break, no-break space", "{{fileType}}{{\tfileType\t}}{{   fileType }}{{\nfileType\r\n}}{{\u00a0fileType\u00a0}}", "IMAGEIMAGEIMAGEIMAGEIMAGE"],
    ["next line, ideographic space, line and paragraph separators", "{{\u0085fileType\u3000}}{{\u2028fileType\u2029}}", "IMAGEIMAGE"],
    ["byte-order mark and zero-width space, which are not white space", "{{\ufefffileType}}{{fileType\u200b}}", "{{\ufefffileType}}{{fileType\u200b}}"],
    ["empty braces", "a{{}}b{{ }}c", "a{{}}b{{ }}c"],
    ["dotted member path", "{{ project.shortName2 }}", "{{ project.shortName2 }}"],
    ["two words", "{{ file Type }}", "{{ file Type }}"],
    ["three braces", "{{{ fileType }}}", "{IMAGE}"],
    ["single braces", "{fileType}", "{fileType}"],
    ["placeholder in the value is not rendered again", "{{ projectName }}", "{{ fileType }}", { ...context, project: { ...project, shortName2: "{{ fileType }}" } }],
    ["zero and missing values give empty pieces", "{{ projectId }}_{{ userInitials }}_{{ customerName }}", "__", { ...context, project: { ...project, synchronizationId: 0 }, user: {}, customer: null }],
    ["missing project and user", "[{{ projectName }}][{{ userInitials }}][{{ pFolder }}]", "[][][/Tessaloom]", { ...context, project: null, user: null }],
    ["decimal number", "{{ projectId }}", "2.5", { ...context, project: { ...project, synchronizationId: 2.5 } }],
    ["names of the prototype as values", "{{ projectName }}/{{ customerName }}_{{ userInitials }}", "__proto__/constructor_toString", { ...context, project: { ...project, shortName2: "__proto__" }, customer: { shortName: "constructor" }, user: { initials: "toString" } }],
    ["date in a folder level", "{{ projectName }}/{{assetDate}}", "Umbau Linz/2025-06-28_12-15-30_1230"],
  ] as Array<[string, string, string, TemplateContext?]>)("%s", (_name, template, expected, given = context) => {
    expect(renderTemplate(template, given)).toBe(expected);
  });

  it.each([
    ["video/mp4", "VIDEO"],
    ["image/png", "FILE"],
    ["application/pdf", "FILE"],
    ["IMAGE/JPEG", "FILE"],
    [undefined, "FILE"],
    ["__proto__", "FILE"],
    ["constructor", "FILE"],
    ["toString", "FILE"],
    ["hasOwnProperty", "FILE"],
  ])("content type %s is %s", (contentType, expected) => {
    expect(renderTemplate("{{ fileType }}", { ...context, asset: { id: 1, contentType } })).toBe(expected);
  });

  it.each([
    ["windows", "\\Hofer\\Umbau Linz", "\\Hofer\\Umbau Linz"],
    ["windows", "", "\\Tessaloom"],
    ["linux", "\\Hofer\\Umbau Linz", "/Hofer/Umbau Linz"],
    ["linux", "", "/Tessaloom"],
    ["linux", "C:\\Projekte", "/c/Projekte"],
  ])("pFolder on %s of %j is %s", (platform, folder, expected) => {
    host.platform = platform;
    expect(renderTemplate("{{ pFolder }}", { ...context, project: { ...project, pFolder: folder } })).toBe(expected);
  });

  it.each([
    ["{{ PFolder }}", "No mapping found for key: PFolder"],
    ["ok {{ fileType }} then {{ unknown_1 }}", "No mapping found for key: unknown_1"],
    ["{{ __proto__ }}", "No mapping found for key: __proto__"],
    ["{{ constructor }}", "No mapping found for key: constructor"],
    ["{{ toString }}", "No mapping found for key: toString"],
    ["{{hasOwnProperty}}", "No mapping found for key: hasOwnProperty"],
    ["{{ assetDate }}", "Invalid time value", { ...context, asset: { id: 1 } }],
    ["{{ pFolder }}", "invalid argument. Cannot convert Windows extended-length paths to POSIX paths. Value: `\\\\?\\C:\\x`.", { ...context, project: { pFolder: "\\\\?\\C:\\x" } }],
  ] as Array<[string, string, TemplateContext?]>)("%s fails with %s", (template, message, given = context) => {
    expect(() => renderTemplate(template, given)).toThrow(expect.objectContaining({ message }));
  });
});

describe("templates from parts", () => {
  const generated = (index: number): PatternPart => ({ type: "generated", params: { value: FILE_NAME_FIELDS[index] } });
  const custom = (value: string): PatternPart => ({ type: "custom", params: { value } });
  const pFolderPart: PatternPart = { type: "generated", params: { value: FOLDER_FIELDS[4] } };

  it.each([
    [[], ""],
    [[generated(5), custom("_"), generated(6), custom("_"), generated(4)], "{{ fileType }}_{{ assetDate }}_{{ userInitials }}"],
    [[custom(" {{ x }} "), custom("")], " {{ x }} "],
  ] as Array<[PatternPart[], string]>)("file name %#", (parts, expected) => {
    expect(templateFromParts(parts)).toBe(expected);
  });

  it.each([
    [[], ""],
    [[[pFolderPart]], "{{ pFolder }}"],
    [[[generated(0), custom("-"), generated(2)], [custom("")], [pFolderPart]], "{{ projectId }}-{{ projectName }}//{{ pFolder }}"],
  ] as Array<[PatternPart[][], string]>)("folder %#", (levels, expected) => {
    expect(templateFromLevels(levels)).toBe(expected);
  });
});

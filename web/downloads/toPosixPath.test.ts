import { describe, expect, it } from "vitest";
import { toPosixPath } from "./toPosixPath";

describe("toPosixPath", () => {
  it.each([
    ["C:\\Data\\Fotos", "/c/Data/Fotos"],
    ["d:/Data", "/d/Data"],
    ["C:\\\\/Data", "/c/Data"],
    ["\\Tessaloom", "/Tessaloom"],
    ["\\\\server\\share\\x", "//server/share/x"],
    ["C:Data", "C:Data"],
    ["a\\\\b\\..\\.\\c", "a//b/.././c"],
    ["already/posix", "already/posix"],
    ["", ""],
    ["\\\\?\\", "//?/"],
  ])("%s gives %s", (path, expected) => {
    expect(toPosixPath(path)).toBe(expected);
  });

  it("refuses extended-length paths", () => {
    expect(() => toPosixPath("\\\\?\\C:\\Data")).toThrow(
      new Error("invalid argument. Cannot convert Windows extended-length paths to POSIX paths. Value: `\\\\?\\C:\\Data`."),
    );
  });
});

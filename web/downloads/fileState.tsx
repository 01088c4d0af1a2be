import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { apiClient } from "../session/service";
import { DownloadEngine, type FileState } from "./downloadEngine";

export const FileStateContext = createContext<FileState | null>(null);

const NO_FILES: FileState = { files: [], activeDownloads: [] };

// Runs one download engine while mounted and gives its state to the
// components inside. Leaving stops the polls; downloads under way still finish.
export function FileStateProvider({ children }: { children: ReactNode }) {
  const [fileState, setFileState] = useState(NO_FILES);

  useEffect(() => {
    const engine = new DownloadEngine({ client: apiClient, onChange: setFileState });
    engine.start();
    return () => engine.stop();
  }, []);

  return <FileStateContext.Provider value={fileState}>{children}</FileStateContext.Provider>;
}

export function useFileState(): FileState {
  const fileState = useContext(FileStateContext);
  if (!fileState) throw new Error("useFileState must be used within an FileStateContext");
  return fileState;
}

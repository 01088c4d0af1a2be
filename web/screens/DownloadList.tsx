import { FileText, FolderOpen, Image, LoaderCircle, Video } from "lucide-react";
import type { ReactNode } from "react";
import { useFileState } from "../downloads/fileState";
import type { DownloadRecord } from "../downloads/stores";
import { Alert, AlertTitle } from "../ui/Alert";
import { Button } from "../ui/Button";
import { Card, CardContent } from "../ui/Card";
import { downloadBannerText, latestFirst } from "./downloadOrder";
import { openFolder } from "./openFolder";

// Icons by exact content type; other types show none. A Map, because the
// type comes from the service: an object would also find "constructor" or
// "__proto__" on its prototype.
const ICONS = new Map<unknown, ReactNode>([
  ["image/jpeg", <Image size={24} className="shrink-0" />],
  ["video/mp4", <Video size={24} className="shrink-0" />],
  ["application/pdf", <FileText size={24} className="shrink-0" />],
]);

// A key of its own for each record, kept while the record lives: a key made
// of the place in the list would change for every card below a new file, and
// each change remakes that card.
const recordKeys = new WeakMap<DownloadRecord, number>();
let lastRecordKey = 0;
function recordKey(record: DownloadRecord): number {
  let key = recordKeys.get(record);
  if (key === undefined) {
    key = ++lastRecordKey;
    recordKeys.set(record, key);
  }
  return key;
}

// The running downloads and the saved files, latest asset first, each with a
// button that opens its folder.
export function DownloadList() {
  const { files, activeDownloads } = useFileState();
  return (
    <div>
      {activeDownloads.length > 0 && (
        <Alert className="mb-4">
          <LoaderCircle size={16} className="animate-spin" />
          <AlertTitle>{downloadBannerText(activeDownloads.length)}</AlertTitle>
        </Alert>
      )}
      {files.length === 0 && <p className="w-full text-center font-bold">Noch keine Dateien vorhanden</p>}
      <div className="flex max-h-[350px] flex-col gap-2 overflow-y-auto">
        {latestFirst(files).map((record) => (
          <Card key={recordKey(record)}>
            <CardContent className="flex items-center gap-2 p-2">
              {ICONS.get(record.asset.contentType)}
              <span className="max-w-[220px] flex-1 truncate">{record.savedFileName}</span>
              {/* The opener's failure is left to error reporting. */}
              <Button variant="ghost" size="icon" aria-label="Ordner öffnen" onClick={() => void openFolder(record.savedFolderPath)}>
                <FolderOpen size={16} />
              </Button>
            </CardContent>
          </Card>
        ))}
      </div>
    </div>
  );
}
